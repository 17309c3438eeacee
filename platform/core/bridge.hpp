#pragma once

// The portable half of the script-to-native bridge: what arrives from the backend's script half,
// whether it really comes from the document the engine shows, decoding what page script sent,
// the access check, and routing to a plugin's group or to the application's command handler.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge_wire.hpp"
#include "local_origin.hpp"
#include "platform/context.hpp"
#include "platform/invocation.hpp"
#include "platform/plugin.hpp"
#include "platform/window.hpp"

namespace platform::detail {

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

// Driven from the main thread alone, where every backend delivers the engine's messages and
// every command runs: it takes no lock.
class Bridge {
 public:
  Bridge(const Context& context, std::vector<Plugin>& plugins, InvokeHandler& handler,
         std::string local_origin);

  // A message as the backend's script half posted it (bridge_wire.hpp) from the top-level
  // document of `webview`, whose URL the engine reports as `document_url`. The origin that the
  // script half read must be that document's. The one answer goes back through `reply`.
  void receive(WebView& webview, std::string_view document_url, std::string_view message,
               BridgeReply reply);

  // A call from a document of `origin`, verified, with the payload as page script wrote it.
  void invoke(WebView& webview, std::string_view origin, std::string_view payload,
              Responder responder);

 private:
  InvokeOrigin classify(std::string_view origin) const;
  // Whether the document at `document_url` has `origin`. Every message of a document names the
  // same URL, so the origin of the last one is kept rather than parsed again.
  bool shows_origin(std::string_view document_url, std::string_view origin);
  // Calls a handler with the bridge holding the answer channel. A call the handler did not take
  // is answered "not found" for it, and one it took but left unanswered is answered for it too.
  template <class Call>
  void run_handler(Invocation invocation, Call&& call);

  const Context& context_;
  std::vector<Plugin>& plugins_;
  InvokeHandler& handler_;
  LocalOrigin local_origin_;
  std::string last_document_url_;
  std::optional<std::string> last_document_origin_;  // nothing: not parsed yet, or no origin
};

}  // namespace platform::detail
