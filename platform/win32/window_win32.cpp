#include "window_win32.hpp"

#include <dwmapi.h>

#include "dpi_win32.hpp"
#include "text_win32.hpp"

namespace platform::win32 {
namespace {

struct Styles {
  DWORD style;
  DWORD ex_style;
};

// An undecorated window that casts the system's shadow: the system gives its shadow (and the
// minimise and restore animations) to windows with a caption, so this one has a caption style
// whose frame is calculated away (WM_NCCALCSIZE), and the composited frame reaches into the
// client area by one pixel, the least that keeps the shadow.
bool frame_calculated_away(const WindowDefinition& definition) {
  return !definition.decorations && definition.shadow;
}
constexpr MARGINS kShadowMargins{0, 0, 1, 0};

Styles styles_for(const WindowDefinition& definition) {
  // The system menu gives the taskbar button its Close; minimise and maximise stay the system's
  // to offer even without caption buttons.
  DWORD style = WS_CLIPCHILDREN | WS_SYSMENU;
  if (definition.decorations) {
    style |= WS_CAPTION;
  } else {
    style |= WS_POPUP;
    if (frame_calculated_away(definition)) style |= WS_CAPTION;
  }
  if (definition.resizable) style |= WS_THICKFRAME;
  if (definition.minimizable) style |= WS_MINIMIZEBOX;
  if (definition.maximizable) style |= WS_MAXIMIZEBOX;
  DWORD ex_style = definition.skip_taskbar ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
  if (definition.always_on_top) ex_style |= WS_EX_TOPMOST;
  if (!definition.focusable) ex_style |= WS_EX_NOACTIVATE;
  return {style, ex_style};
}

// A 32-bit icon from straight RGBA pixels: the colour bitmap carries the alpha, the mask is
// only there because an icon must have one.
HICON make_icon(const RgbaImage& image) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  if (pixels == 0 || image.pixels.size() < pixels * 4) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(image.width);
  info.bmiHeader.biHeight = -static_cast<LONG>(image.height);  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!colour) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* in = &image.pixels[i * 4];
    out[i * 4 + 0] = in[2];
    out[i * 4 + 1] = in[1];
    out[i * 4 + 2] = in[0];
    out[i * 4 + 3] = in[3];
  }
  const std::size_t mask_stride = (image.width + 15) / 16 * 2;
  std::vector<std::uint8_t> mask_bits(mask_stride * image.height, 0);
  HBITMAP mask = CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1,
                              mask_bits.data());
  HICON icon = nullptr;
  if (mask) {
    ICONINFO parts{TRUE, 0, 0, mask, colour};
    icon = CreateIconIndirect(&parts);
    DeleteObject(mask);
  }
  DeleteObject(colour);
  return icon;
}

}  // namespace

Win32WindowShell::Win32WindowShell(Win32Backend& backend, unsigned id,
                                   const WindowDefinition& definition)
    : backend_(backend),
      id_(id),
      label_(definition.label),
      width_(definition.width),
      height_(definition.height),
      limits_{definition.min_width, definition.min_height, definition.max_width,
              definition.max_height},
      resizable_(definition.resizable),
      closable_(definition.closable),
      visible_at_start_(definition.visible),
      focus_at_start_(definition.focus && definition.focusable),
      maximized_at_start_(definition.maximized),
      centred_(definition.center),
      frameless_(frame_calculated_away(definition)),
      theme_(definition.theme) {}

SIZE Win32WindowShell::outer_for(double width, double height, UINT dpi) const {
  const int client_width = to_physical(width, dpi);
  const int client_height = to_physical(height, dpi);
  // Its frame calculated away, the window is its client area.
  if (frameless_) return SIZE{client_width, client_height};
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
  const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  return outer_size(client_width, client_height, style, ex_style, dpi);
}

Result<std::unique_ptr<Win32WindowShell>> Win32WindowShell::create(
    Win32Backend& backend, unsigned id, const WindowDefinition& definition,
    const AppConfiguration& config) {
  auto title = to_utf16(definition.title);
  if (!title) return fail("the window title is not valid UTF-8");
  auto window_class = backend.window_class(definition);
  if (!window_class) return std::unexpected(window_class.error());

  std::unique_ptr<Win32WindowShell> window(new Win32WindowShell(backend, id, definition));
  if (const auto& colour = definition.background_color)
    window->background_ = CreateSolidBrush(RGB(colour->red, colour->green, colour->blue));

  const Styles styles = styles_for(definition);
  // The system places only overlapped windows; a pop-up asking for the default position lands
  // in the corner of the screen. A window without a place of its own is therefore made
  // overlapped and takes its real style before it is ever shown.
  const bool placed_by_system = !definition.position && !definition.center;
  const UINT dpi = system_dpi();
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  if (definition.position) {
    x = to_physical(definition.position->x, dpi);
    y = to_physical(definition.position->y, dpi);
  } else if (!placed_by_system) {
    x = y = 0;  // centred below, once the window knows its monitor
  }
  const SIZE outer =
      frame_calculated_away(definition)
          ? SIZE{to_physical(definition.width, dpi), to_physical(definition.height, dpi)}
          : outer_size(to_physical(definition.width, dpi), to_physical(definition.height, dpi),
                       styles.style, styles.ex_style, dpi);
  HWND hwnd = CreateWindowExW(styles.ex_style, *window_class, title->c_str(),
                              placed_by_system ? WS_OVERLAPPED : styles.style, x, y, outer.cx,
                              outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), window.get());
  if (!hwnd) return fail("cannot create the window: " + describe_last_error());
  if (placed_by_system) SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(styles.style));
  window->fit_to_definition();
  window->extend_frame();

  window->icon_ = make_icon(config.default_window_icon);
  if (window->icon_)
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window->icon_));
  if (!definition.closable)
    EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  return window;
}

Win32WindowShell::~Win32WindowShell() {
  if (hwnd_) {
    announced_ = false;
    DestroyWindow(hwnd_);
  }
  if (icon_) DestroyIcon(icon_);
  if (background_) DeleteObject(background_);
}

void Win32WindowShell::fit_to_definition() {
  // Sized for the DPI of the monitor the window is on, which is known only now.
  const SIZE outer = outer_for(width_, height_, dpi_of(hwnd_));
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;
  int x = 0;
  int y = 0;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (centred_ && GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    const RECT& work = monitor.rcWork;
    x = work.left + (work.right - work.left - outer.cx) / 2;
    y = work.top + (work.bottom - work.top - outer.cy) / 2;
  } else {
    flags |= SWP_NOMOVE;
  }
  SetWindowPos(hwnd_, nullptr, x, y, outer.cx, outer.cy, flags);
}

void Win32WindowShell::limit_tracking(MINMAXINFO& info) const {
  const UINT dpi = dpi_of(hwnd_);
  auto outer = [&](double width, double height) { return outer_for(width, height, dpi); };
  // A window that is not resizable keeps its size, maximised or not.
  Limits limits = limits_;
  if (!resizable_) limits = {width_, height_, width_, height_};
  const SIZE smallest = outer(limits.min_width.value_or(0), limits.min_height.value_or(0));
  if (limits.min_width) info.ptMinTrackSize.x = smallest.cx;
  if (limits.min_height) info.ptMinTrackSize.y = smallest.cy;
  const SIZE largest = outer(limits.max_width.value_or(0), limits.max_height.value_or(0));
  if (limits.max_width) info.ptMaxTrackSize.x = info.ptMaxSize.x = largest.cx;
  if (limits.max_height) info.ptMaxTrackSize.y = info.ptMaxSize.y = largest.cy;
}

void Win32WindowShell::extend_frame() {
  // The call fails where the desktop composes no frames (then there is no shadow to have);
  // nothing else changes.
  if (frameless_) (void)DwmExtendFrameIntoClientArea(hwnd_, &kShadowMargins);
}

RECT Win32WindowShell::client_bounds() const {
  RECT client{};
  if (hwnd_) GetClientRect(hwnd_, &client);
  return client;
}

void Win32WindowShell::attach(std::unique_ptr<ClientContent> content, WebView* view) {
  content_ = std::move(content);
  views_.assign(1, view);
  if (content_) content_->resize(client_bounds());
}

void Win32WindowShell::show() {
  announced_ = true;
  if (!visible_at_start_) return;
  int command = focus_at_start_ ? SW_SHOW : SW_SHOWNOACTIVATE;
  if (maximized_at_start_) command = SW_SHOWMAXIMIZED;
  ShowWindow(hwnd_, command);
  // Painted now, so the first frame on the screen is the background, whatever comes next.
  UpdateWindow(hwnd_);
  if (focus_at_start_) SetForegroundWindow(hwnd_);
}

void Win32WindowShell::discard() {
  announced_ = false;
  if (hwnd_) DestroyWindow(hwnd_);
}

Result<> Win32WindowShell::on_loop(std::function<Result<>(Win32WindowShell&)> action) {
  if (backend_.on_loop_thread()) {
    if (!alive_) return fail("the window is gone");
    return action(*this);
  }
  // The window object outlives the loop, so the task may name it; it acts only on a live one.
  const bool queued = backend_.post([this, action = std::move(action)] {
    if (alive_) (void)action(*this);
  });
  if (!queued) return fail("the event loop has ended");
  return {};
}

Result<> Win32WindowShell::request_close() {
  if (!backend_.running()) return fail("the event loop has ended");
  if (!alive_) return fail("the window is gone");
  // Queued even on the loop's own thread; the system drops it if the window is gone by then.
  if (!PostMessageW(hwnd_, WM_CLOSE, 0, 0))
    return fail("cannot queue the close request: " + describe_last_error());
  return {};
}

Result<> Win32WindowShell::set_minimized(bool minimized) {
  return on_loop([minimized](Win32WindowShell& window) -> Result<> {
    const bool iconic = IsIconic(window.hwnd_);
    if (minimized && !iconic) ShowWindow(window.hwnd_, SW_MINIMIZE);
    if (!minimized && iconic) ShowWindow(window.hwnd_, SW_RESTORE);
    return {};
  });
}

Result<> Win32WindowShell::set_visible(bool visible) {
  return on_loop([visible](Win32WindowShell& window) -> Result<> {
    // A minimised window counts as visible, so showing it leaves it minimised.
    const bool shown = IsWindowVisible(window.hwnd_);
    if (visible && !shown) ShowWindow(window.hwnd_, SW_SHOW);
    if (!visible && shown) ShowWindow(window.hwnd_, SW_HIDE);
    return {};
  });
}

Result<> Win32WindowShell::begin_move_drag() {
  return on_loop([](Win32WindowShell& window) -> Result<> {
    const int primary = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    if (!(GetAsyncKeyState(primary) & 0x8000)) return fail("the primary mouse button is not held");
    POINT at{};
    if (!GetCursorPos(&at)) return fail("cannot read the pointer: " + describe_last_error());
    // The press belongs to whatever holds the capture (the web view): let it go, and hand the
    // press to the system as one on a title bar. Posted, so the move runs once the caller has
    // returned rather than inside it.
    ReleaseCapture();
    const LPARAM where = MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
    if (!PostMessageW(window.hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, where))
      return fail("cannot start the move: " + describe_last_error());
    return {};
  });
}

LRESULT CALLBACK Win32WindowShell::procedure(HWND hwnd, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* window = static_cast<Win32WindowShell*>(created->lpCreateParams);
    window->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<Win32WindowShell*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!window) return DefWindowProcW(hwnd, message, wparam, lparam);
  return window->handle(hwnd, message, wparam, lparam);
}

LRESULT Win32WindowShell::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCALCSIZE:
      // No frame and no caption: the client area is the whole window.
      if (frameless_) return 0;
      break;
    case WM_NCACTIVATE:
      // Where the desktop composes no frames, the system would draw the caption on activation;
      // -1 keeps it from drawing anything.
      if (frameless_) return DefWindowProcW(hwnd, message, wparam, -1);
      break;
    case WM_DWMCOMPOSITIONCHANGED:
      // The extended frame is lost when composition is switched off and on (Windows 7).
      extend_frame();
      break;
    case WM_GETMINMAXINFO:
      limit_tracking(*reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_ERASEBKGND:
      // The window's own colour, whichever window first registered the class.
      if (background_) {
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, background_);
        return 1;
      }
      break;
    case WM_SIZE: {
      const bool minimized = wparam == SIZE_MINIMIZED;
      if (content_) {
        if (minimized != minimized_) content_->set_visible(!minimized);
        if (!minimized) content_->resize(client_bounds());
      }
      minimized_ = minimized;
      return 0;
    }
    case WM_MOVE:
      if (content_) content_->moved();
      return 0;
    case WM_SETFOCUS:
      if (content_) content_->focus();
      return 0;
    case WM_GETDPISCALEDSIZE:
      // The system would size the new window for a caption at the new DPI; this one is its
      // client area, scaled.
      if (frameless_) {
        auto* size = reinterpret_cast<SIZE*>(lparam);
        const RECT client = client_bounds();
        const UINT from = dpi_of(hwnd);
        const UINT to = static_cast<UINT>(wparam);
        size->cx = MulDiv(client.right - client.left, static_cast<int>(to), static_cast<int>(from));
        size->cy = MulDiv(client.bottom - client.top, static_cast<int>(to), static_cast<int>(from));
        return TRUE;
      }
      break;
    case WM_DPICHANGED: {
      // The system suggests the same logical size at the new DPI.
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY:
      alive_ = false;
      if (content_) content_->close();
      if (announced_) {
        announced_ = false;
        backend_.host().window_destroyed(*this);
      }
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace platform::win32
