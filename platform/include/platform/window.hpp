#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/config.hpp"
#include "platform/error.hpp"

namespace platform {

class Window;

// Positions and sizes that pages read are physical pixels: logical pixels times the scale factor.
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct Monitor {
  std::optional<std::string> name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_area_position;
  PhysicalSize work_area_size;
  double scale_factor = 1;
};

// Every monitor of the window's display; the primary one and the one the window is on are
// indices into `all`, when the desktop names them.
struct Monitors {
  std::vector<Monitor> all;
  std::optional<std::size_t> primary;
  std::optional<std::size_t> current;
};

// The inner rectangle is the window's client area, the outer one includes any frame.
struct WindowGeometry {
  double scale_factor = 1;
  PhysicalPosition inner_position;
  PhysicalPosition outer_position;
  PhysicalSize inner_size;
  PhysicalSize outer_size;
};

struct WindowFlags {
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = false;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = false;
  bool closable = false;
  bool visible = false;
  bool enabled = false;
  bool always_on_top = false;
};

// Where a web view sits inside its window.
struct WebViewBounds {
  PhysicalPosition position;
  PhysicalSize size;
};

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

  virtual Result<WebViewBounds> bounds() const = 0;
  // Opens the developer tools, or closes them when open. Does nothing unless the window's
  // definition turned them on.
  virtual Result<> toggle_devtools() = 0;
};

// What the window command group lets pages read about their window. The program's own
// commands never need it, so a new backend may start without it (Window::queries() stays null
// and the group refuses these commands); both backends here answer every query.
class WindowQueries {
 public:
  virtual Result<WindowGeometry> geometry() const = 0;
  virtual WindowFlags flags() const = 0;
  virtual std::string title() const = 0;
  virtual Theme theme() const = 0;
  virtual Result<Monitors> monitors() const = 0;
  virtual Result<PhysicalPosition> cursor_position() const = 0;

 protected:
  ~WindowQueries() = default;
};

// A native window: what every backend must have. Every operation acts at once when called on
// the main thread, except request_close, which is always queued to the event loop.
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
  // Maximises the window, or restores it when maximised. A window that cannot be maximised
  // stays as it is.
  virtual Result<> toggle_maximize() = 0;
  // Every window of the application this one belongs to, this one included, oldest first.
  virtual std::vector<Window*> application_windows() = 0;

  // The read-only queries, or null where this backend has none.
  virtual const WindowQueries* queries() const { return nullptr; }
};

}  // namespace platform
