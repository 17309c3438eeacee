// window_probe: Halvorine's own window definition on the Win32 window shell, with nothing in
// its client area, taking orders from window_remote.exe (probe_orders.hpp) and printing one
// line for each event on standard output. Its exit status is the event loop's.

#include <cstdint>
#include <cstdio>
#include <string>

#include "backend_win32.hpp"
#include "configuration.hpp"
#include "probe_orders.hpp"
#include "window_win32.hpp"

namespace {

// Flushes after every line so that a reader of the pipe sees each event as it happens, not when
// the buffer fills or the program ends.
void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Gives "ok" or "failed: " followed by the error's message, so a refused close prints as "close:
// failed: " and then the message.
std::string outcome(const platform::Result<>& result) {
  return result ? "ok" : "failed: " + result.error().message;
}

// Host whose callbacks the backend calls. It creates the single window shell once the backend
// reports ready, and it clears `window` when that shell is destroyed, so later orders print "no
// window".
struct ProbeHost final : platform::detail::Host {
  platform::win32::Win32Backend* backend = nullptr;
  platform::AppConfiguration config = halvorine::make_configuration();
  // Keeps the shell alive. `window` is the only pointer that is set to null on destruction, so
  // `gone` in window_destroyed still refers to a live object.
  std::unique_ptr<platform::win32::Win32WindowShell> owned;
  platform::win32::Win32WindowShell* window = nullptr;

  void ready() override {
    // Only the first configured window is used. Calling front() on an empty list is undefined, so
    // the configuration must name at least one window.
    auto made = backend->create_window_shell(config.windows.front(), config);
    if (!made) platform::fatal(made.error().message);
    owned = std::move(*made);
    window = owned.get();
    say("ready");
  }
  void bridge_message(platform::WebView&, std::string_view, std::string_view,
                      platform::detail::BridgeReply) override {}
  platform::AssetResponse serve_asset(std::string_view) override { return {}; }
  std::vector<platform::Window*> windows() override {
    return window ? std::vector<platform::Window*>{window} : std::vector<platform::Window*>{};
  }
  // Clears `window` before anything else, so any order handled before the quit takes effect finds
  // no window.
  void window_destroyed(platform::Window& gone) override {
    window = nullptr;
    say("destroyed");
    // A request for a window that is gone fails and changes nothing.
    say("close after destroyed: " + outcome(gone.request_close()));
    backend->quit(0);
  }
};

ProbeHost host;

// Each flag prints as 0 or 1, because std::to_string turns a bool into an int. The geometry line
// is printed only when geometry() has a value.
void report(const platform::WindowQueries& window) {
  const platform::WindowFlags flags = window.flags();
  std::string line = "flags";
  line += " minimized=" + std::to_string(flags.minimized);
  line += " maximized=" + std::to_string(flags.maximized);
  line += " visible=" + std::to_string(flags.visible);
  line += " focused=" + std::to_string(flags.focused);
  line += " decorated=" + std::to_string(flags.decorated);
  line += " resizable=" + std::to_string(flags.resizable);
  line += " minimizable=" + std::to_string(flags.minimizable);
  line += " closable=" + std::to_string(flags.closable);
  say(line);
  if (auto geometry = window.geometry()) {
    say("geometry inner=" + std::to_string(geometry->inner_position.x) + "," +
        std::to_string(geometry->inner_position.y) + "," +
        std::to_string(geometry->inner_size.width) + "x" +
        std::to_string(geometry->inner_size.height) +
        " outer=" + std::to_string(geometry->outer_size.width) + "x" +
        std::to_string(geometry->outer_size.height) +
        " scale=" + std::to_string(geometry->scale_factor));
  }
  say("title " + window.title());
}

// The window's styles as the system has them, and its handle, which Wine's trace of the calls
// made for it names.
void report_styles(const platform::win32::Win32WindowShell& window) {
  // Reads the style bits straight from the system rather than from the shell. This lets the output
  // be compared with the flags that report() prints.
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window.hwnd(), GWL_STYLE));
  RECT outer{};
  RECT client{};
  GetWindowRect(window.hwnd(), &outer);
  GetClientRect(window.hwnd(), &client);
  char handle[32];
  // Prints the handle as 16 upper-case hex digits with leading zeros, so a handle of 0x1A2B prints
  // as 0000000000001A2B.
  std::snprintf(handle, sizeof handle, "%016llX",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window.hwnd())));
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Both must be set for caption=1, so
  // a border alone prints caption=0. The client size uses right and bottom alone because
  // GetClientRect always sets left and top to 0.
  say(std::string("styles") + " popup=" + std::to_string((style & WS_POPUP) != 0) +
      " caption=" + std::to_string((style & WS_CAPTION) == WS_CAPTION) +
      " sizing=" + std::to_string((style & WS_THICKFRAME) != 0) +
      " minimizebox=" + std::to_string((style & WS_MINIMIZEBOX) != 0) +
      " outer=" + std::to_string(outer.right - outer.left) + "x" +
      std::to_string(outer.bottom - outer.top) + " client=" + std::to_string(client.right) + "x" +
      std::to_string(client.bottom) + " hwnd=" + handle);
}

// The codes are the ones window_remote posts from probe::kOrders as wparam. Any other value prints
// "unknown order".
void carry_out(WPARAM order) {
  platform::win32::Win32WindowShell* window = host.window;
  if (!window) return say("no window");
  switch (order) {
    case 1:
      return say("close: " + outcome(window->request_close()));
    case 2: {
      // The first result is stored before the second call is made. The operands of + are not
      // sequenced, so this is what guarantees that the first outcome printed belongs to the first
      // call.
      const std::string first = outcome(window->request_close());
      return say("close twice: " + first + ", " + outcome(window->request_close()));
    }
    case 3:
      return say("minimize: " + outcome(window->set_minimized(true)));
    case 4:
      return say("show: " + outcome(window->set_visible(true)));
    case 5:
      return say("hide: " + outcome(window->set_visible(false)));
    case 6:
      return say("drag: " + outcome(window->begin_move_drag()));
    case 7:
      return report(*window);
    case 8:
      return report_styles(*window);
    default:
      return say("unknown order");
  }
}

// Messages are dispatched on the thread that created this window, so orders reach the shell on the
// same thread as the backend's own events.
LRESULT CALLBACK control(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == probe::kOrder) {
    carry_out(wparam);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

int main() {
  auto backend = platform::detail::make_backend(host, host.config);
  if (!backend) platform::fatal(backend.error().message);
  // The cast assumes that make_backend built a Win32Backend on this platform.
  host.backend = static_cast<platform::win32::Win32Backend*>(backend->get());

  WNDCLASSEXW control_class{};
  control_class.cbSize = sizeof control_class;
  control_class.lpfnWndProc = &control;
  control_class.hInstance = GetModuleHandleW(nullptr);
  control_class.lpszClassName = probe::kControlClass;
  RegisterClassExW(&control_class);
  // HWND_MESSAGE makes a message-only window that is never shown. window_remote finds it by its
  // class name with FindWindowExW(HWND_MESSAGE, ...). If the class registration above failed, this
  // call fails and the program stops.
  if (!CreateWindowExW(0, probe::kControlClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                       control_class.hInstance, nullptr))
    platform::fatal("cannot create the control window");

  const int status = (*backend)->run();
  say("exit " + std::to_string(status));
  return status;
}
