#include "webview_runtime_win32.hpp"

#include "text_win32.hpp"

namespace platform::win32 {
namespace {

std::wstring executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace

Result<WebViewRuntime> WebViewRuntime::load() {
  const std::wstring path = executable_folder() + kWebViewLoader;
  if (HMODULE loader = LoadLibraryW(path.c_str())) return WebViewRuntime(loader);
  const DWORD error = GetLastError();
  return fail("the web view runtime is missing: cannot load " + to_utf8(path) + " (" +
              describe_error(error) + ")");
}

}  // namespace platform::win32
