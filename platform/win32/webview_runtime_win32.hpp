#pragma once

// The web view engine, found at run time. Its loader library ships beside the executable; the
// engine it loads is installed on the system.

#include <windows.h>

#include <string>

#include "backend.hpp"

namespace platform::win32 {

inline constexpr const wchar_t* kWebViewLoader = L"WebView2Loader.dll";

class WebViewRuntime {
 public:
  // Loads the loader from the executable's own folder and nowhere else: a library of that name
  // elsewhere on the search path is not part of this program.
  static Result<WebViewRuntime> load();

  HMODULE loader() const { return loader_; }

 private:
  explicit WebViewRuntime(HMODULE loader) : loader_(loader) {}
  HMODULE loader_;
};

}  // namespace platform::win32
