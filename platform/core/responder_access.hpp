#pragma once

#include "platform/invocation.hpp"

namespace platform::detail {

// The bridge's side of a responder: while a handler runs, a dropped responder leaves the answer
// to the bridge, which knows whether the name was recognised.
struct ResponderAccess {
  // A second handle on the same answer channel, held by the bridge while a handler runs.
  static Responder hold(Responder& responder);
  // Ends the hold. If nobody answered and the handler kept no handle, answers with `unanswered`
  // and returns true.
  static bool release(Responder& held, const nlohmann::json& unanswered);
};

}  // namespace platform::detail
