#pragma once

#include <span>
#include <string>

#include "platform/error.hpp"

namespace platform {

class Window;

// A web view inside a window. Backends implement it; portable code only sees this interface.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual const std::string& label() const = 0;
  virtual Window& window() = 0;
  // Evaluates the script once in the current top-level document. Success means the request was
  // handed to the engine; the script's own outcome is not reported.
  virtual Result<> evaluate_script(std::string script) = 0;
  virtual std::string url() const = 0;
};

// A native window. Every operation acts at once when called on the main thread, except
// request_close, which is always queued to the event loop.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual std::span<WebView* const> web_views() const = 0;

  virtual Result<> request_close() = 0;
  virtual Result<> set_minimized(bool minimized) = 0;
  virtual Result<> set_visible(bool visible) = 0;
  // Starts the system's interactive move from the pointer's current press.
  virtual Result<> begin_move_drag() = 0;
};

}  // namespace platform
