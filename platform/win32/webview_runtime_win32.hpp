#pragma once

// The web view engine, found at run time. A distributor may ship Microsoft's redistributable
// loader beside the executable, and then it is used; otherwise the installed runtime is found as
// that loader finds it (webview_runtime_search.hpp) and its own entry point makes the
// environment.

#include <windows.h>

#include <string>

#include "backend.hpp"
#include "webview2_api.hpp"

namespace platform::win32 {

inline constexpr const wchar_t* kWebViewLoader = L"WebView2Loader.dll";

// The runtime's own entry point, which its EmbeddedBrowserWebView.dll exports: as the loader's
// export, but for the runtime of that library only, with the runtime's type (0 evergreen, 1 a
// fixed version, -1 unknown) in place of a browser folder. `check_running_instance` hands the
// call on to another runtime already running for the same user data folder, as the loader's
// export does.
inline constexpr char kRuntimeEntryPoint[] = "CreateWebViewEnvironmentWithOptionsInternal";
using CreateEnvironmentInternal = HRESULT(STDAPICALLTYPE*)(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder,
    IUnknown* environment_options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

class WebViewRuntime {
 public:
  // The loader from the executable's own folder and nowhere else (a library of that name
  // elsewhere on the search path is not part of this program); when there is none, the installed
  // runtime. Its libraries stay loaded for the life of the process.
  static Result<WebViewRuntime> load();

  // Makes an environment as the loader's export does, whichever way the engine was found: the
  // settings given to the engine from outside apply either way.
  webview2::CreateEnvironmentWithOptions create_environment() const { return create_; }

 private:
  explicit WebViewRuntime(webview2::CreateEnvironmentWithOptions create) : create_(create) {}
  webview2::CreateEnvironmentWithOptions create_;
};

}  // namespace platform::win32
