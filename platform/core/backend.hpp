#pragma once

// The seam between the portable application and one desktop backend. Portable code talks to the
// backend only through Backend; the backend calls back only through Host. Everything a backend
// does not have to know stays on the Host's side: the bridge's framing and origin check
// (bridge_wire.hpp), the access policy, routing, the list of windows and when the loop ends.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge_wire.hpp"
#include "platform/assets.hpp"
#include "platform/config.hpp"
#include "platform/error.hpp"
#include "platform/window.hpp"

namespace platform::detail {

// Implemented by the application (App::Impl in app.cpp); test probes implement it too.
class Host {
 public:
  virtual ~Host() = default;
  // The event loop has started: create the windows, then run the setup step.
  virtual void ready() = 0;
  // A message from the bridge's script half in the top-level document of `webview`, exactly as
  // the script half posted it, with the URL of that document as the engine reports it. Both are
  // page data and are not trusted. The one answer, framed for the page, goes back through
  // `reply`, now or later, on the main thread.
  virtual void bridge_message(WebView& webview, std::string_view document_url,
                              std::string_view message, BridgeReply reply) = 0;
  virtual AssetResponse serve_asset(std::string_view url) = 0;
  // The next two have defaults for hosts that only drive a backend (test probes): nothing is
  // reported and nothing leaves. The application overrides both.
  //
  // The document of a frame inside the top-level document of `webview` could not be loaded at
  // all: the name did not resolve, no connection could be had or kept, or the certificate was
  // refused. `url` is the address the frame asked for. A cancelled load is no failure, and an
  // answer with an HTTP error status is a load like any other: neither is reported.
  virtual void frame_load_failed(WebView&, std::string_view /*url*/) {}
  // The top-level frame of `webview` turned `url` away (its TopLevelDocuments did not admit it,
  // navigation.hpp), or a frame of it asked for `url` in a new window, which the backend never
  // opens: the host hands it to the desktop when the rule lets it out.
  virtual void turned_away(WebView&, std::string_view /*url*/) {}
  // The window is gone: it is no longer among the application's windows. The application frees
  // it only when it ends, before the backend: the backend may still be inside its teardown.
  virtual void window_destroyed(Window& window) = 0;
  // Every window of the application that has not gone, oldest first.
  virtual std::vector<Window*> windows() = 0;
};

struct PageScripts;  // page_scripts.hpp

class Backend {
 public:
  virtual ~Backend() = default;
  // The application owns the window; the backend reports its end through the Host.
  virtual Result<std::unique_ptr<Window>> create_window(const WindowDefinition& definition,
                                                        const AppConfiguration& config,
                                                        const PageScripts& scripts) = 0;
  // Runs the event loop; the host's ready() comes first. Returns once the loop has ended.
  virtual int run() = 0;
  // Ends the event loop with the given status.
  virtual void quit(int status) = 0;
  // The origin under which the asset scheme serves the embedded assets.
  virtual std::string local_origin() const = 0;
};

// Fails when the desktop cannot be reached (no display, for example).
Result<std::unique_ptr<Backend>> make_backend(Host& host, const AppConfiguration& config);

}  // namespace platform::detail
