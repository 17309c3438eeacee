#pragma once

// The seam between the portable application and one desktop backend. Portable code talks to the
// backend only through Backend; the backend calls back only through Host.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets.hpp"
#include "platform/config.hpp"
#include "platform/error.hpp"
#include "platform/invocation.hpp"
#include "platform/window.hpp"

namespace platform::detail {

class Host {
 public:
  virtual ~Host() = default;
  // The event loop has started: create the windows, then run the setup step.
  virtual void ready() = 0;
  // A bridge message from the top-level document of `webview`, whose origin the backend has
  // read on the engine side. The payload is page data and is not trusted.
  virtual void invoke(WebView& webview, std::string origin, std::string payload,
                      Responder responder) = 0;
  virtual AssetResponse serve_asset(std::string_view url) = 0;
  virtual void window_destroyed(Window& window) = 0;
};

// Script that every top-level document of a window gets at document start, in page order.
struct PageScripts {
  std::vector<std::string> scripts;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Result<Window*> create_window(const WindowDefinition& definition,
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
