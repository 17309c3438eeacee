#pragma once

// Logical and physical pixels. The process is made aware of each monitor's DPI, so its windows
// are laid out in physical pixels by us instead of being stretched by the system.

#include <windows.h>

#include <cmath>

namespace platform::win32 {

inline constexpr UINT kBaseDpi = USER_DEFAULT_SCREEN_DPI;

// Per-monitor awareness (version 2 where the system has it); older systems keep the default.
void become_dpi_aware();

UINT dpi_of(HWND window);
UINT dpi_of(HMONITOR monitor);
// The DPI a window gets before it is on any monitor.
UINT system_dpi();

inline double scale_of(UINT dpi) { return static_cast<double>(dpi) / kBaseDpi; }
inline int to_physical(double logical, UINT dpi) {
  return static_cast<int>(std::lround(logical * scale_of(dpi)));
}

// The outer size of a window of this style whose client area is client_width x client_height.
SIZE outer_size(int client_width, int client_height, DWORD style, DWORD ex_style, UINT dpi);

}  // namespace platform::win32
