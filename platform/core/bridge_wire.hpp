#pragma once

// How a bridge call travels between a page and the native side, the same for every backend.
// The page's bridge object (page_scripts.hpp) numbers each call and hands "<id>:<call>" to the
// bridge's script half, which runs where page script cannot reach it. The script half puts the
// origin of its document in front, as it reads it there, and posts the one string to the native
// side through the engine; the native answer goes back to the page unchanged:
//   message   "<origin>\n<id>:<call>"    <call> is the JSON text that decode_call() reads
//   answer    "<id>:1:<JSON text>"       success
//             "<id>:0:<JSON value>"      failure
// A serialised origin never holds a line break, and an id never holds a colon.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/invocation.hpp"

namespace platform::detail {

// Carries one answer, framed for the page, back to the script half that sent the message.
using BridgeReply = std::move_only_function<void(std::string answer)>;

struct BridgeMessage {
  std::string_view origin;  // as the script half read it
  std::string_view id;
  std::string_view call;
};

// Splits a message; the parts point into `message`, and a part that is missing is empty.
BridgeMessage parse_message(std::string_view message);

std::string encode_answer(std::string_view id, const Answer& answer);

}  // namespace platform::detail
