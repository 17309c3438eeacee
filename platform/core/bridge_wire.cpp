/*
 * Splits an incoming bridge message into its parts and frames an outgoing answer.
 */
#include "bridge_wire.hpp"


namespace platform::detail {

// Splits at the first newline and then at the first colon, so the call may contain colons:
// "o\n7:{"a":1}" gives origin "o", id "7" and call {"a":1}.
BridgeMessage parse_message(std::string_view message) {
  BridgeMessage parts;
  const std::size_t newline = message.find('\n');
  if (newline == std::string_view::npos) return parts;
  parts.origin = message.substr(0, newline);
  std::string_view rest = message.substr(newline + 1);
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return parts;
  parts.id = rest.substr(0, colon);
  parts.call = rest.substr(colon + 1);
  return parts;
}

std::string encode_answer(std::string_view id, const Answer& answer) {
  std::string text;
  text.reserve(id.size() + 3 + answer.json.size());
  text.append(id);
  text += answer.ok ? ":1:" : ":0:";
  text += answer.json;
  return text;
}

}  // namespace platform::detail
