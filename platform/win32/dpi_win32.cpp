/*
 * Looks up the per-monitor DPI functions once, at first use, and answers each DPI query through a
 * chain of fallbacks: window or monitor DPI, then system DPI, then the screen's device context,
 * then kBaseDpi. outer_size turns a client size into a framed window size for a given DPI.
 */
#include "dpi_win32.hpp"

namespace platform::win32 {
namespace {

// The DPI functions came with later versions of Windows 10 (and shcore with 8.1); looked up at
// run time, so the program still starts where they are missing.
template <class Function>
Function lookup(const wchar_t* library, const char* name) {
  // A library already loaded is used as is; otherwise it is loaded only from the system directory.
  HMODULE module = GetModuleHandleW(library);
  if (!module) module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct DpiFunctions {
  using SetAwarenessContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  using ForWindow = UINT(WINAPI*)(HWND);
  using ForSystem = UINT(WINAPI*)();
  using ForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

  SetAwarenessContext set_awareness_context =
      lookup<SetAwarenessContext>(L"user32.dll", "SetProcessDpiAwarenessContext");
  ForWindow for_window = lookup<ForWindow>(L"user32.dll", "GetDpiForWindow");
  ForSystem for_system = lookup<ForSystem>(L"user32.dll", "GetDpiForSystem");
  ForMonitor for_monitor = lookup<ForMonitor>(L"shcore.dll", "GetDpiForMonitor");
  AdjustForDpi adjust = lookup<AdjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
};

// The static is built on the first call, so every lookup happens only then.
const DpiFunctions& functions() {
  static const DpiFunctions found;
  return found;
}

UINT screen_dpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  // No screen DC or a non-positive answer falls back to kBaseDpi.
  return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

}  // namespace

void become_dpi_aware() {
  const DpiFunctions& dpi = functions();
  if (!dpi.set_awareness_context) return;
  // V2 is tried first; when the system rejects it, the older per-monitor mode is set instead.
  if (!dpi.set_awareness_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
    dpi.set_awareness_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
}

UINT dpi_of(HWND window) {
  const DpiFunctions& dpi = functions();
  // A null window or a zero answer falls back to the system DPI.
  const UINT found = dpi.for_window && window ? dpi.for_window(window) : 0;
  return found ? found : system_dpi();
}

UINT dpi_of(HMONITOR monitor) {
  const DpiFunctions& dpi = functions();
  UINT x = 0;
  UINT y = 0;
  constexpr int kEffectiveDpi = 0;
  // Only the horizontal value is used; a failure or a zero x falls back to the system DPI.
  if (dpi.for_monitor && SUCCEEDED(dpi.for_monitor(monitor, kEffectiveDpi, &x, &y)) && x) return x;
  return system_dpi();
}

UINT system_dpi() {
  const DpiFunctions& dpi = functions();
  const UINT found = dpi.for_system ? dpi.for_system() : 0;
  return found ? found : screen_dpi();
}

SIZE outer_size(int client_width, int client_height, DWORD style, DWORD ex_style, UINT dpi) {
  RECT rect{0, 0, client_width, client_height};
  const DpiFunctions& functions_found = functions();
  // Without the DPI-aware adjuster, the frame is sized for the system DPI and dpi goes unused.
  if (functions_found.adjust) {
    functions_found.adjust(&rect, style, FALSE, ex_style, dpi);
  } else {
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace platform::win32
