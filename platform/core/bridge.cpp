/*
 * Turns a framed message from the bridge's script half into a routed command call. receive splits
 * the message, checks the origin the script half read against the document the engine shows, and
 * checks the call id. invoke then decodes the JSON payload under a depth limit, asks the access
 * policy for grants, and hands the Invocation to the application's handler or to the plugin named
 * before the group separator. Every path answers through the one Responder built in receive, and
 * run_handler makes sure a handler that leaves the call unanswered still produces an answer.
 */
#include "bridge.hpp"

#include <array>

#include "platform/command_groups.hpp"
#include "responder_access.hpp"

namespace platform::detail {
namespace {

using nlohmann::json;

// Builds the value as the parser reads it, and stops at the first level nested too deep: one
// pass over the payload, and nothing too deep is ever built.
class DepthLimitedBuilder {
 public:
  // The second argument turns off exceptions in the DOM builder, so a malformed payload makes
  // sax_parse return false instead of throwing.
  explicit DepthLimitedBuilder(json& out) : dom_(out, false) {}

  bool too_deep() const { return too_deep_; }

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(json::number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(json::number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(json::number_float_t value, const json::string_t& text) {
    return dom_.number_float(value, text);
  }
  bool string(json::string_t& value) { return dom_.string(value); }
  bool binary(json::binary_t& value) { return dom_.binary(value); }
  // Depth counts the payload's outer object too. With a limit of 512, args may nest 511 levels,
  // and a 512th nested array inside args reaches depth 513 and stops the parse.
  bool start_object(std::size_t size) { return enter() && dom_.start_object(size); }
  bool key(json::string_t& name) { return dom_.key(name); }
  bool end_object() { return --depth_, dom_.end_object(); }
  bool start_array(std::size_t size) { return enter() && dom_.start_array(size); }
  bool end_array() { return --depth_, dom_.end_array(); }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& error) {
    return dom_.parse_error(position, token, error);
  }

 private:
  bool enter() {
    // Once set, too_deep_ stays set, and returning false stops sax_parse at this bracket before
    // dom_ opens the value.
    if (++depth_ > kMaxArgumentDepth) too_deep_ = true;
    return !too_deep_;
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  int depth_ = 0;
  bool too_deep_ = false;
};

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Maps each byte to its 6-bit value, or to -1 for anything outside the standard alphabet. '=' is
  // -1 too, so padding is accepted only at the end, where the loop below strips it.
  static constexpr auto table = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
      t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
  }();
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int count = 0;
  // Bits gather six at a time, and a byte leaves whenever eight are waiting. For "TWE" (from
  // "TWE="): T=19; W gives 19<<6|22 = 1238, and 1238>>4 = 77; E gives 1238<<6|4 = 79236, and
  // 79236>>2 cut to 8 bits is 97; the result is "Ma". High bits that overflow the 32-bit word are
  // never read, and fewer than eight leftover bits are dropped.
  for (char c : text) {
    int value = table[static_cast<unsigned char>(c)];
    if (value < 0) return fail("invalid invocation: bytes are not base64");
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if ((count += 6) >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

}  // namespace

Result<DecodedCall> decode_call(std::string_view payload) {
  json message;
  DepthLimitedBuilder builder(message);
  // The last argument makes the parse strict, so any text after the value also fails it.
  const bool well_formed = json::sax_parse(payload, &builder, json::input_format_t::json, true);
  // This is tested before well_formed because a parse stopped for depth also reports failure, and
  // the depth message is the more precise one.
  if (builder.too_deep()) {
    return fail("invalid invocation: arguments nested deeper than " +
                std::to_string(kMaxArgumentDepth) + " levels");
  }
  if (!well_formed) return fail("invalid invocation: the payload is not valid JSON");
  if (!message.is_object()) return fail("invalid invocation: the payload is not an object");

  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    return fail("invalid invocation: the command name is not a string");
  }
  // The body starts as an empty JSON object, which is what a call without args or bytes carries.
  DecodedCall call{cmd->get<std::string>(), json::object()};
  // When both are present, bytes wins and args is ignored; a bytes string that fails to decode
  // refuses the whole call.
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_string()) return fail("invalid invocation: bytes are not base64");
    auto decoded = decode_base64(bytes->get_ref<const std::string&>());
    if (!decoded) return std::unexpected(decoded.error());
    call.body = std::move(*decoded);
  } else if (auto args = message.find("args"); args != message.end()) {
    call.body = std::move(*args);
  }
  return call;
}

Bridge::Bridge(const Context& context, std::vector<Plugin>& plugins, InvokeHandler& handler,
               std::string local_origin)
    : context_(context),
      plugins_(plugins),
      handler_(handler),
      local_origin_(std::move(local_origin)) {}

InvokeOrigin Bridge::classify(std::string_view origin) const {
  // Only the backend's own spelling of the local origin is local. An http(s) page whose host
  // merely looks like ours is remote: nothing stops a local server from answering for that host.
  return InvokeOrigin{local_origin_.contains(origin), std::string(origin)};
}

bool Bridge::shows_origin(std::string_view document_url, std::string_view origin) {
  // The cached origin is reused only when the URL is unchanged and a parse gave one; after a
  // failed parse nothing is cached, so the same URL is parsed again.
  if (!last_document_origin_ || document_url != last_document_url_) {
    last_document_url_ = document_url;
    last_document_origin_ = document_origin(document_url);
    // A URL without an origin is parsed again next time: it is no reason to keep anything.
    if (!last_document_origin_) return false;
  }
  return origin == *last_document_origin_;
}

template <class Call>
void Bridge::run_handler(Invocation invocation, Call&& call) {
  // The name is copied first because the invocation is moved into the handler and cannot be read
  // afterwards.
  std::string name = invocation.name;
  Responder held = ResponderAccess::hold(invocation.responder);
  bool recognised = call(std::move(invocation));
  ResponderAccess::release(held, recognised
                                     ? json("command " + name + " returned without answering")
                                     : json("Command " + name + " not found"));
}

void Bridge::receive(WebView& webview, std::string_view document_url, std::string_view message,
                     BridgeReply reply) {
  const BridgeMessage parts = parse_message(message);
  // The responder is built before any check, so every rejection below still reaches the page
  // framed with the call's id.
  Responder responder([id = std::string(parts.id), reply = std::move(reply)](
                          Answer answer) mutable { reply(encode_answer(id, answer)); });
  // The script half reads the origin where page script cannot change it; the engine knows
  // which document the view shows. A message on which they disagree is not acted on.
  if (parts.origin.empty() || !shows_origin(document_url, parts.origin)) {
    responder.reject("invalid invocation: the calling document's origin could not be verified");
    return;
  }
  if (parts.id.empty()) {
    responder.reject("invalid invocation: the call has no id");
    return;
  }
  invoke(webview, parts.origin, parts.call, std::move(responder));
}

void Bridge::invoke(WebView& webview, std::string_view origin, std::string_view payload,
                    Responder responder) {
  auto call = decode_call(payload);
  if (!call) {
    responder.reject(call.error().message);
    return;
  }
  const InvokeOrigin from = classify(origin);
  // Only the first separator splits the name: everything before it is the group, and everything
  // after it is the command within that group.
  const std::size_t separator = call->name.find(kGroupSeparator);
  const bool group_command = separator != std::string::npos;

  std::optional<std::vector<const GrantEntry*>> grants;
  const std::string& window = webview.window().label();
  // Group commands and application commands go through different policy checks; no grants means
  // the call is refused here, before any handler sees it.
  grants = group_command
               ? context_.policy.check(call->name, window, webview.label(), from)
               : context_.policy.check_app_command(call->name, window, webview.label(), from);
  if (!grants) {
    responder.reject("Command " + call->name + " not allowed by ACL");
    return;
  }

  Invocation invocation{std::move(call->name), std::move(call->body), webview, std::move(responder),
                        std::move(*grants)};
  if (!group_command) {
    run_handler(std::move(invocation),
                [&](Invocation inv) { return handler_ ? handler_(std::move(inv)) : false; });
    return;
  }
  std::string group = invocation.name.substr(0, separator);
  std::string command = invocation.name.substr(separator + 1);
  // The first plugin with this name and a handler takes the call; a plugin with the name but no
  // handler is passed over.
  for (Plugin& plugin : plugins_) {
    if (plugin.name == group && plugin.handler) {
      run_handler(std::move(invocation),
                  [&](Invocation inv) { return plugin.handler(command, inv, context_); });
      return;
    }
  }
  invocation.responder.reject("Command " + invocation.name + " not found");
}

}  // namespace platform::detail
