#pragma once

// The portable half of the script-to-native bridge: decoding what page script sent, the access
// check, and routing to a plugin's group or to the application's command handler.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.hpp"

namespace platform::detail {

// Qualified names join a group and one of its commands with this separator, e.g.
// "window.title"; a name without it is one of the application's own commands.
inline constexpr char kGroupSeparator = '.';

// Arguments nested deeper than this are refused before they are built, so no later step can
// run out of stack on them.
inline constexpr int kMaxArgumentDepth = 512;

struct DecodedCall {
  std::string name;
  InvokeBody body;
};

// The bridge's wire format, as the page's bridge object writes it:
//   {"cmd": <name>, "args": <JSON value>}   or   {"cmd": <name>, "bytes": "<base64>"}
// A missing "args" is an empty argument record.
Result<DecodedCall> decode_call(std::string_view payload);

class Bridge {
 public:
  Bridge(const Context& context, std::vector<Plugin>& plugins, InvokeHandler& handler,
         std::string local_origin);

  void invoke(WebView& webview, std::string_view origin, std::string_view payload,
              Responder responder);

 private:
  InvokeOrigin classify(std::string_view origin) const;
  // Calls a handler with the bridge holding the answer channel; returns whether it took the call.
  template <class Call>
  void run_handler(Invocation invocation, Call&& call);

  const Context& context_;
  std::vector<Plugin>& plugins_;
  InvokeHandler& handler_;
  std::string local_origin_;
  std::mutex policy_lock_;  // checks take turns; no command ever runs under it
};

}  // namespace platform::detail
