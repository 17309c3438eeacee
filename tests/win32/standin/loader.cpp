// The stand-in's WebView2Loader.dll: the one export the host looks up.

#include <windows.h>

#include "engine.hpp"

namespace wv = platform::win32::webview2;

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_executable_folder, PCWSTR user_data_folder,
    wv::ICoreWebView2EnvironmentOptions* options,
    wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return standin::Engine::get().create_environment(browser_executable_folder, user_data_folder,
                                                   options, handler);
}

// The export must keep the type the host calls it through.
static_assert(std::is_same_v<decltype(&CreateCoreWebView2EnvironmentWithOptions),
                             wv::CreateEnvironmentWithOptions>);
