// What pages may read about their window, and the maximise toggle, on Windows. The process is
// DPI-aware, so the system answers in physical pixels already.

#include "dpi_win32.hpp"
#include "text_win32.hpp"
#include "window_win32.hpp"

namespace platform::win32 {
namespace {

// Converts a screen coordinate pair from the system's LONG values into the page-facing position
// type.
PhysicalPosition position_of(LONG x, LONG y) {
  return PhysicalPosition{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

// Negative extents are clamped to zero before the unsigned cast, so a rectangle with left 20 and
// right 10 gives width 0 rather than a wrapped value near four billion.
PhysicalSize size_of(const RECT& rect) {
  return PhysicalSize{static_cast<std::uint32_t>(std::max<LONG>(rect.right - rect.left, 0)),
                      static_cast<std::uint32_t>(std::max<LONG>(rect.bottom - rect.top, 0))};
}

// Passed through EnumDisplayMonitors' LPARAM so each callback can append to the same list and
// recognise the window's own monitor by its handle.
struct MonitorWalk {
  Monitors* monitors;
  HMONITOR current;
};

// Returns TRUE in every case so the walk never stops early; a monitor whose information cannot be
// read is simply left out. The primary and current indices are taken before push_back, so they
// equal the index the monitor receives: the third monitor listed gets index 2.
BOOL CALLBACK describe_monitor(HMONITOR handle, HDC, LPRECT, LPARAM data) {
  auto* walk = reinterpret_cast<MonitorWalk*>(data);
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(handle, &info)) return TRUE;
  Monitor monitor;
  // An empty device name leaves the monitor's name unset.
  if (info.szDevice[0]) monitor.name = to_utf8(info.szDevice);
  monitor.position = position_of(info.rcMonitor.left, info.rcMonitor.top);
  monitor.size = size_of(info.rcMonitor);
  monitor.work_area_position = position_of(info.rcWork.left, info.rcWork.top);
  monitor.work_area_size = size_of(info.rcWork);
  monitor.scale_factor = scale_of(dpi_of(handle));
  Monitors& monitors = *walk->monitors;
  if (info.dwFlags & MONITORINFOF_PRIMARY) monitors.primary = monitors.all.size();
  if (handle == walk->current) monitors.current = monitors.all.size();
  monitors.all.push_back(std::move(monitor));
  return TRUE;
}

}  // namespace

// Acts on the loop thread; called from another thread, it reports success once the task is queued,
// before the window has changed.
Result<> Win32WindowShell::toggle_maximize() {
  return on_loop([](Win32WindowShell& window) -> Result<> {
    // A window of fixed size is not maximizable (see flags()); it keeps its size.
    if (!window.resizable_) return {};
    ShowWindow(window.hwnd_, IsZoomed(window.hwnd_) ? SW_RESTORE : SW_MAXIMIZE);
    return {};
  });
}

// Reads the window on the calling thread; the inner position is the client area's origin converted
// to screen coordinates, while the outer values cover the whole window rectangle.
Result<WindowGeometry> Win32WindowShell::geometry() const {
  if (!hwnd_) return fail("the window is gone");
  RECT outer;
  RECT client;
  POINT origin{0, 0};
  if (!GetWindowRect(hwnd_, &outer) || !GetClientRect(hwnd_, &client) ||
      !ClientToScreen(hwnd_, &origin))
    return fail("cannot read the window's geometry: " + describe_last_error());
  WindowGeometry geometry;
  geometry.scale_factor = scale_of(dpi_of(hwnd_));
  geometry.inner_position = position_of(origin.x, origin.y);
  geometry.inner_size = size_of(client);
  geometry.outer_position = position_of(outer.left, outer.top);
  geometry.outer_size = size_of(outer);
  return geometry;
}

WindowFlags Win32WindowShell::flags() const {
  WindowFlags flags;
  if (!hwnd_) return flags;
  // The live styles are read, not the definition's, so later style changes are reflected.
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  flags.minimized = IsIconic(hwnd_);
  flags.maximized = IsZoomed(hwnd_);
  flags.focused = GetForegroundWindow() == hwnd_;
  // A caption whose frame is calculated away is no decoration.
  flags.decorated = !frameless_ && (style & WS_CAPTION) == WS_CAPTION;
  flags.resizable = resizable_;
  // As on the other desktops: a window of fixed size cannot be maximised.
  flags.maximizable = (style & WS_MAXIMIZEBOX) && resizable_;
  flags.minimizable = style & WS_MINIMIZEBOX;
  flags.closable = closable_;
  flags.visible = IsWindowVisible(hwnd_);
  flags.enabled = IsWindowEnabled(hwnd_);
  flags.always_on_top = ex_style & WS_EX_TOPMOST;
  return flags;
}

std::string Win32WindowShell::title() const {
  if (!hwnd_) return {};
  // The buffer has room for the terminating null; it is then cut to the count actually copied,
  // which is 0, and so an empty title, if the read fails.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size()))));
  return to_utf8(text);
}

Theme Win32WindowShell::theme() const {
  // A theme given in the definition takes precedence over the system setting.
  if (theme_) return *theme_;
  // The apps' side of the personalisation settings; absent before Windows 10 means light.
  DWORD light = 1;
  DWORD size = sizeof light;
  // The result is not checked: if the value cannot be read, light keeps its starting 1.
  RegGetValueW(HKEY_CURRENT_USER,
               L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
               L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return light ? Theme::light : Theme::dark;
}

Result<Monitors> Win32WindowShell::monitors() const {
  Monitors monitors;
  // With no window, current is null and never matches a listed monitor, so monitors.current keeps
  // its default.
  MonitorWalk walk{&monitors, hwnd_ ? MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST) : nullptr};
  if (!EnumDisplayMonitors(nullptr, nullptr, &describe_monitor, reinterpret_cast<LPARAM>(&walk)))
    return fail("cannot list the monitors: " + describe_last_error());
  return monitors;
}

Result<PhysicalPosition> Win32WindowShell::cursor_position() const {
  POINT at{};
  if (!GetCursorPos(&at)) return fail("cannot read the pointer: " + describe_last_error());
  return position_of(at.x, at.y);
}

// Delegates to the host, which holds the list of open windows.
std::vector<Window*> Win32WindowShell::application_windows() { return backend_.host().windows(); }

}  // namespace platform::win32
