// The stand-in as an installed runtime's EmbeddedBrowserWebView.dll: the entry point a host
// calls when no loader ships beside it. It records how it was called and from which file, then
// makes the environment as the loader's export does.

#include <windows.h>

#include <string>

#include "engine.hpp"
#include "record.hpp"

namespace wv = platform::win32::webview2;

namespace {

std::wstring this_library() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&this_library), &module);
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

}  // namespace

// The published signature: the runtime type is 0 for an evergreen runtime, 1 for a fixed
// version, -1 unknown; the options come as IUnknown.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  standin::Line("call CreateWebViewEnvironmentWithOptionsInternal")
      .flag("check_running_instance", check_running_instance)
      .number("runtime_type", runtime_type)
      .text("library", this_library());
  wv::ICoreWebView2EnvironmentOptions* environment_options = nullptr;
  if (options && FAILED(options->QueryInterface(wv::ICoreWebView2EnvironmentOptions::iid,
                                                reinterpret_cast<void**>(&environment_options)))) {
    standin::fault("the environment options do not answer ICoreWebView2EnvironmentOptions");
    return E_NOINTERFACE;
  }
  const HRESULT result = standin::Engine::get().create_environment(nullptr, user_data_folder,
                                                                   environment_options, handler);
  if (environment_options) environment_options->Release();
  return result;
}
