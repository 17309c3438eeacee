#include "webview_runtime_win32.hpp"

#include <objbase.h>
#include <shobjidl.h>

#include <cstring>
#include <optional>
#include <vector>

#include "com_object_win32.hpp"
#include "text_win32.hpp"
#include "webview_runtime_search.hpp"

namespace platform::win32 {
namespace {

namespace wv = webview2;
namespace rt = detail::webview_runtime;

std::wstring executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// With the separator at its end.
std::wstring folder_of(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring wide(std::string_view text) { return to_utf16(text).value_or(std::wstring()); }

// ---- The lookups the search is made of ------------------------------------------------------

std::optional<std::string> environment_variable(std::string_view name) {
  const std::wstring wide_name = wide(name);
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  if (length == 0 || length >= size) return std::nullopt;
  value.resize(length);
  return to_utf8(value);
}

// A string value; `view` chooses the 32- or 64-bit registry where the two differ.
std::optional<std::string> registry_text(HKEY root, const std::wstring& key,
                                         const std::wstring& value, REGSAM view) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::string> text;
  DWORD bytes = 0;
  if (RegGetValueW(opened, nullptr, value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) ==
          ERROR_SUCCESS &&
      bytes > 0) {
    std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (RegGetValueW(opened, nullptr, value.c_str(), RRF_RT_REG_SZ, nullptr, buffer.data(),
                     &size) == ERROR_SUCCESS) {
      buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
      text = to_utf8(buffer);
    }
  }
  RegCloseKey(opened);
  return text;
}

HKEY root_of(rt::Scope scope) {
  return scope == rt::Scope::machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::optional<std::string> policy_value(rt::Scope scope, std::string_view key,
                                        std::string_view name) {
  return registry_text(root_of(scope),
                       L"Software\\Policies\\Microsoft\\Edge\\WebView2\\" + wide(key), wide(name),
                       0);
}

// Edge Update is a 32-bit program: its machine-wide keys are in the 32-bit registry.
rt::Registration registration(rt::Channel channel, rt::Scope scope) {
  const std::wstring id = wide(rt::info_of(channel).client_id);
  const std::wstring base = L"SOFTWARE\\Microsoft\\EdgeUpdate\\";
  return {
      registry_text(root_of(scope), base + L"Clients\\" + id, L"pv", KEY_WOW64_32KEY),
      registry_text(root_of(scope), base + L"ClientState\\" + id, L"EBWebView", KEY_WOW64_32KEY)};
}

// The names policy values are given under: the process's application id when it has set one,
// then the executable's file name.
std::vector<std::string> application_ids(const std::wstring& executable) {
  std::vector<std::string> ids;
  PWSTR explicit_id = nullptr;
  if (SUCCEEDED(GetCurrentProcessExplicitAppUserModelID(&explicit_id)) && explicit_id &&
      *explicit_id) {
    ids.push_back(to_utf8(explicit_id));
  }
  CoTaskMemFree(explicit_id);
  ids.push_back(to_utf8(executable.substr(folder_of(executable).size())));
  return ids;
}

// ---- The installed runtime behind the loader's signature ------------------------------------

// What the environment is made with when no loader does it: the runtime's entry point and what
// the loader would have applied on the way (the settings given from outside).
struct InstalledRuntime {
  CreateEnvironmentInternal entry;
  int runtime_type;
  std::optional<std::wstring> user_data_folder;
  std::wstring added_arguments;
};

// One per process, as the engine is: set once by WebViewRuntime::load on the main thread.
std::optional<InstalledRuntime>& installed_runtime() {
  static std::optional<InstalledRuntime> runtime;
  return runtime;
}

// The program's options with the arguments given from outside after its own, as the loader
// appends them; everything else is read from the program's options.
class WithAddedArguments final : public ComObject<wv::ICoreWebView2EnvironmentOptions> {
 public:
  WithAddedArguments(wv::ICoreWebView2EnvironmentOptions* ours, std::wstring added)
      : ours_(ours), added_(std::move(added)) {
    if (ours_) ours_->AddRef();
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    std::wstring own;
    if (ours_) {
      LPWSTR text = nullptr;
      if (const HRESULT result = ours_->get_AdditionalBrowserArguments(&text); FAILED(result))
        return result;
      own = text ? text : L"";
      CoTaskMemFree(text);
    }
    return copy_out(wide(rt::joined_arguments(to_utf8(own), to_utf8(added_))), value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return ours_ ? ours_->get_Language(value) : copy_out(L"", value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return ours_ ? ours_->get_TargetCompatibleBrowserVersion(value)
                 : copy_out(wide(rt::kOldestUsable.text()), value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (ours_) return ours_->get_AllowSingleSignOnUsingOSPrimaryAccount(allow);
    if (!allow) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
    return E_NOTIMPL;
  }

 private:
  ~WithAddedArguments() override {
    if (ours_) ours_->Release();
  }
  wv::ICoreWebView2EnvironmentOptions* ours_;
  std::wstring added_;
};

// The loader's export, made of the runtime's entry point. The browser folder is the search's
// business, done already; we are never given one.
HRESULT STDAPICALLTYPE create_with_installed_runtime(
    PCWSTR, PCWSTR user_data_folder, wv::ICoreWebView2EnvironmentOptions* options,
    wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  const InstalledRuntime& runtime = *installed_runtime();
  if (runtime.user_data_folder) user_data_folder = runtime.user_data_folder->c_str();
  WithAddedArguments* added = nullptr;
  if (!runtime.added_arguments.empty()) {
    added = new WithAddedArguments(options, runtime.added_arguments);
    options = added;
  }
  const HRESULT result =
      runtime.entry(true, runtime.runtime_type, user_data_folder, options, handler);
  if (added) added->Release();
  return result;
}

// The installed runtime as the loader would find it, or why there is none.
Result<InstalledRuntime> find_installed_runtime(const std::wstring& executable) {
  const rt::Overrides overrides =
      rt::read_overrides(environment_variable, policy_value, application_ids(executable));
  const rt::Search search =
      rt::find_runtimes(overrides, registration, to_utf8(folder_of(executable)));

  std::vector<std::string> reasons = search.passed_over;
  for (const rt::Candidate& candidate : search.candidates) {
    const std::wstring library = wide(candidate.library);
    // Its own folder first for what the library loads in turn.
    HMODULE module = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
      const DWORD error = GetLastError();
      reasons.push_back(candidate.what + ": cannot load " + candidate.library + " (" +
                        describe_error(error) + ")");
      continue;
    }
    auto entry = reinterpret_cast<CreateEnvironmentInternal>(
        reinterpret_cast<void*>(GetProcAddress(module, kRuntimeEntryPoint)));
    if (!entry) {
      // A runtime that no longer offers it: only the redistributable loader can drive it.
      reasons.push_back(candidate.what + ": " + candidate.library + " has no " +
                        kRuntimeEntryPoint);
      FreeLibrary(module);
      continue;
    }
    InstalledRuntime runtime{entry, candidate.runtime_type, std::nullopt, {}};
    if (overrides.user_data_folder)
      runtime.user_data_folder = wide(overrides.user_data_folder->value);
    if (overrides.additional_browser_arguments)
      runtime.added_arguments = wide(overrides.additional_browser_arguments->value);
    return runtime;
  }
  std::string message = "no usable WebView2 runtime in " + search.looked_for;
  if (reasons.empty()) return fail(message);
  message += " (";
  for (std::size_t i = 0; i < reasons.size(); ++i) message += (i ? "; " : "") + reasons[i];
  return fail(message + ")");
}

}  // namespace

Result<WebViewRuntime> WebViewRuntime::load() {
  const std::wstring executable = executable_path();
  const std::wstring loader_path = folder_of(executable) + kWebViewLoader;
  // A loader beside the program is the distributor's choice, and a broken one is not passed by.
  if (GetFileAttributesW(loader_path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    HMODULE loader = LoadLibraryW(loader_path.c_str());
    if (!loader) {
      const DWORD error = GetLastError();
      return fail("the web view runtime is missing: cannot load " + to_utf8(loader_path) + " (" +
                  describe_error(error) + ")");
    }
    auto create = reinterpret_cast<wv::CreateEnvironmentWithOptions>(
        reinterpret_cast<void*>(GetProcAddress(loader, wv::create_environment_export)));
    if (!create) {
      return fail(std::string("the web view runtime is unusable: its loader has no ") +
                  wv::create_environment_export);
    }
    return WebViewRuntime(create);
  }

  auto installed = find_installed_runtime(executable);
  if (!installed) {
    return fail("the web view runtime is missing: no " + to_utf8(kWebViewLoader) + " beside " +
                to_utf8(executable) + ", and " + installed.error().message);
  }
  installed_runtime() = std::move(*installed);
  return WebViewRuntime(create_with_installed_runtime);
}

}  // namespace platform::win32
