// A small host for the stand-in engine, to show that the stand-in works as a loader DLL: it
// loads WebView2Loader.dll from beside itself, creates an environment and a controller in a
// window, sets the settings, serves a two-page origin, echoes web messages, and on exit prints
// the stand-in's record. It is not Halvorine's binding; it only exercises the stand-in.
//
// Exit status: 0 when its window was closed, 2 when the environment could not be created,
// 3 when nothing closed it in time.

#include <objbase.h>
#include <shlwapi.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

#include "webview2_api.hpp"

namespace wv = platform::win32::webview2;

namespace {

// Every page the host serves and every navigation it allows is under this origin. requested_path
// strips exactly its length from request URIs.
constexpr wchar_t origin[] = L"http://standin.localhost";

// Pulls the two parameter types out of a handler interface's Invoke. Callback uses them to declare
// a matching std::function for any two-argument handler interface.
template <typename Method>
struct InvokeParameters;
template <typename Interface, typename A, typename B>
struct InvokeParameters<HRESULT (Interface::*)(A, B)> {
  using First = A;
  using Second = B;
};

// A handler object whose Invoke calls a function.
template <typename Interface>
class Callback final : public Interface {
  using First = typename InvokeParameters<decltype(&Interface::Invoke)>::First;
  using Second = typename InvokeParameters<decltype(&Interface::Invoke)>::Second;

 public:
  // The object starts with one reference owned by whoever made it. That owner releases it after
  // handing it over, and the receiving side keeps it alive with its own AddRef.
  explicit Callback(std::function<HRESULT(First, Second)> function)
      : function_(std::move(function)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Interface::iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // Passes both arguments through unchanged. The function's HRESULT goes back to the caller, which
  // records a failure as handler-failed.
  HRESULT STDMETHODCALLTYPE Invoke(First first, Second second) override {
    return function_(first, second);
  }

 private:
  std::function<HRESULT(First, Second)> function_;
  ULONG references_ = 1;
};

// Registers `function` with `add` and drops the host's own reference to the handler.
template <typename Interface, typename Target, typename Function>
void listen(Target* target,
            HRESULT (STDMETHODCALLTYPE Target::*add)(Interface*, EventRegistrationToken*),
            Function function) {
  // Registering the handler adds the event's own reference, so the Release below leaves the event
  // as the only owner. The token is thrown away, so these handlers are never removed.
  auto* handler = new Callback<Interface>(function);
  EventRegistrationToken token{};
  (target->*add)(handler, &token);
  handler->Release();
}

// Fixed environment options for the create export. Each getter returns a fresh CoTaskMemAlloc copy
// that the caller frees, and the setters report E_NOTIMPL.
class Options final : public wv::ICoreWebView2EnvironmentOptions {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *out = static_cast<wv::ICoreWebView2EnvironmentOptions*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copy(L"--disable-features=msSmartScreenProtection", value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy(L"en-US", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy(L"86.0.616.0", value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
    return E_NOTIMPL;
  }

 private:
  // QueryInterface answers only IUnknown and this interface.
  static constexpr GUID iid_ = wv::ICoreWebView2EnvironmentOptions::iid;
  static HRESULT copy(const wchar_t* text, LPWSTR* out) {
    // The size counts the terminator: L"en-US" is 5 characters plus 1, which is 12 bytes.
    std::size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*out) return E_OUTOFMEMORY;
    memcpy(*out, text, bytes);
    return S_OK;
  }
  ULONG references_ = 1;
};

// Converts a string to UTF-8 for printf. The first call measures the length including the
// terminator, so the string is sized one less, and the second call writes the terminator into the
// string's own trailing null. A null pointer prints as (null).
std::string narrow(const wchar_t* text) {
  if (!text) return "(null)";
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// Copies a CoTaskMemAlloc string received from the engine and frees it, so callers only hold the
// std::wstring. Null gives an empty string.
std::wstring take(LPWSTR text) {
  std::wstring copy = text ? text : L"";
  CoTaskMemFree(text);
  return copy;
}

// Keeps the executable's folder up to and including its last separator and appends name. With no
// separator, find_last_of gives npos and npos + 1 wraps to 0, so the result is name alone.
std::wstring beside_executable(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

// State shared by the window procedure and the engine's callbacks, all on the main thread. Each of
// the three interface pointers holds one reference, taken through AddRef or an out-parameter and
// dropped by release_all.
struct Host {
  HWND window = nullptr;
  wv::CreateEnvironmentWithOptions create = nullptr;
  wv::ICoreWebView2Environment* environment = nullptr;
  wv::ICoreWebView2Controller* controller = nullptr;
  wv::ICoreWebView2* webview = nullptr;
  // Printed at exit after a failed creation, to show whether the handler ran anyway.
  bool environment_handler_called = false;
  // Limits the ExecuteScript check to the first successful navigation.
  bool script_run = false;
  int exit_status = 0;
};

Host host;

// Releases the objects in reverse order of creation, web view first, and nulls each pointer.
// Calling it again, or before anything was made, therefore does nothing.
void release_all() {
  for (IUnknown** held :
       {reinterpret_cast<IUnknown**>(&host.webview), reinterpret_cast<IUnknown**>(&host.controller),
        reinterpret_cast<IUnknown**>(&host.environment)}) {
    if (*held) (*held)->Release();
    *held = nullptr;
  }
}

// WM_SIZE arrives while the window is being created, before any controller exists, hence the early
// return.
void fit_to_window() {
  if (!host.controller) return;
  RECT client{};
  GetClientRect(host.window, &client);
  host.controller->put_Bounds(client);
}

// The filter added in set_up_webview only lets through URIs under origin, so cutting off its
// length leaves the path; origin followed by /slow/a gives /slow/a.
std::wstring requested_path(wv::ICoreWebView2WebResourceRequestedEventArgs* args) {
  wv::ICoreWebView2WebResourceRequest* request = nullptr;
  args->get_Request(&request);
  LPWSTR uri = nullptr;
  request->get_Uri(&uri);
  request->Release();
  return take(uri).substr(wcslen(origin));
}

// Answers / and /index.html with a small HTML page and status 200, and any other path with a 404
// text body; both carry an Access-Control-Allow-Origin header for the origin. The host's own
// references to the stream and the response are dropped once they are handed over.
HRESULT respond(wv::ICoreWebView2WebResourceRequestedEventArgs* args) {
  std::wstring path = requested_path(args);
  bool page = path == L"/" || path == L"/index.html";
  std::string body = page ? "<!doctype html><title>stand-in host</title>" : "not found";
  std::wstring headers = std::wstring(L"Content-Type: ") + (page ? L"text/html" : L"text/plain") +
                         L"\r\nAccess-Control-Allow-Origin: " + origin;
  IStream* content =
      SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size()));
  wv::ICoreWebView2WebResourceResponse* response = nullptr;
  HRESULT made = host.environment->CreateWebResourceResponse(
      content, page ? 200 : 404, page ? L"OK" : L"Not Found", headers.c_str(), &response);
  if (content) content->Release();
  if (FAILED(made)) return made;
  args->put_Response(response);
  response->Release();
  return S_OK;
}

// "/slow…" is answered later, under a deferral, from a timer.
struct Deferred {
  // Holds one reference to the args and one to the deferral until answer_deferred completes them.
  // Only one request is deferred at a time.
  wv::ICoreWebView2WebResourceRequestedEventArgs* args = nullptr;
  wv::ICoreWebView2Deferral* deferral = nullptr;
};
Deferred deferred;

// A path starting with /slow is deferred only when nothing else is pending; a second /slow request
// while one waits is answered at once. Timer 3 fires after 50 ms, and the window procedure then
// calls answer_deferred.
HRESULT serve(wv::ICoreWebView2WebResourceRequestedEventArgs* args) {
  if (requested_path(args).rfind(L"/slow", 0) != 0 || deferred.args) return respond(args);
  deferred.args = args;
  args->AddRef();
  args->GetDeferral(&deferred.deferral);
  SetTimer(host.window, 3, 50, nullptr);
  return S_OK;
}

// Sets the response on the held args, then completes the deferral, then releases both and clears
// the slot so the next /slow request can be deferred.
void answer_deferred() {
  if (!deferred.args) return;
  respond(deferred.args);
  deferred.deferral->Complete();
  deferred.deferral->Release();
  deferred.args->Release();
  deferred = {};
}

// Runs once the controller exists. Newer controller and settings interfaces are used only where
// QueryInterface finds them. Every event handler is registered before
// AddScriptToExecuteOnDocumentCreated is called, and that call's completion starts the first
// navigation, so all handlers are in place for it.
void set_up_webview() {
  wv::ICoreWebView2Controller2* controller2 = nullptr;
  if (SUCCEEDED(wv::query(host.controller, &controller2))) {
    controller2->put_DefaultBackgroundColor({255, 0x19, 0x19, 0x20});
    controller2->Release();
  }
  wv::ICoreWebView2Controller4* controller4 = nullptr;
  if (SUCCEEDED(wv::query(host.controller, &controller4))) {
    controller4->put_AllowExternalDrop(FALSE);
    controller4->Release();
  }
  fit_to_window();
  // The reference that get_CoreWebView2 hands out is kept in host.webview, and release_all drops
  // it.
  host.controller->get_CoreWebView2(&host.webview);

  wv::ICoreWebView2Settings* settings = nullptr;
  host.webview->get_Settings(&settings);
  settings->put_IsScriptEnabled(TRUE);
  settings->put_IsWebMessageEnabled(TRUE);
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  wv::ICoreWebView2Settings3* settings3 = nullptr;
  if (SUCCEEDED(wv::query(settings, &settings3))) {
    settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    settings3->Release();
  }
  settings->Release();

  // Made here, but only handed over and released at the end of this function.
  auto* added = new Callback<wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      [](HRESULT result, LPCWSTR id) {
        std::printf("host: script added: 0x%08lx %s\n", static_cast<unsigned long>(result),
                    narrow(id).c_str());
        // Only now is the script sure to run in the page.
        host.webview->Navigate((std::wstring(origin) + L"/index.html").c_str());
        return S_OK;
      });

  listen<wv::ICoreWebView2WebResourceRequestedEventHandler>(
      host.webview, &wv::ICoreWebView2::add_WebResourceRequested,
      [](wv::ICoreWebView2*, wv::ICoreWebView2WebResourceRequestedEventArgs* args) {
        return serve(args);
      });
  // Restricts WebResourceRequested to URIs under origin, for every resource context.
  host.webview->AddWebResourceRequestedFilter((std::wstring(origin) + L"/*").c_str(),
                                              wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);

  listen<wv::ICoreWebView2NavigationStartingEventHandler>(
      host.webview, &wv::ICoreWebView2::add_NavigationStarting,
      [](wv::ICoreWebView2*, wv::ICoreWebView2NavigationStartingEventArgs* args) {
        LPWSTR uri = nullptr;
        args->get_Uri(&uri);
        std::wstring target = take(uri);
        // rfind at position 0 tests for a prefix, so any navigation outside the origin is
        // cancelled.
        if (target.rfind(origin, 0) != 0) args->put_Cancel(TRUE);
        return S_OK;
      });

  listen<wv::ICoreWebView2NavigationCompletedEventHandler>(
      host.webview, &wv::ICoreWebView2::add_NavigationCompleted,
      [](wv::ICoreWebView2* sender, wv::ICoreWebView2NavigationCompletedEventArgs* args) {
        BOOL success = FALSE;
        args->get_IsSuccess(&success);
        std::printf("host: navigation completed: %s\n", success ? "success" : "failure");
        // After the first successful navigation only, reads document.title and prints the result
        // and its JSON.
        if (success && !host.script_run) {
          host.script_run = true;
          auto* done = new Callback<wv::ICoreWebView2ExecuteScriptCompletedHandler>(
              [](HRESULT result, LPCWSTR json) {
                std::printf("host: script result: 0x%08lx %s\n", static_cast<unsigned long>(result),
                            narrow(json).c_str());
                return S_OK;
              });
          sender->ExecuteScript(L"document.title", done);
          done->Release();
        }
        return S_OK;
      });

  listen<wv::ICoreWebView2WebMessageReceivedEventHandler>(
      host.webview, &wv::ICoreWebView2::add_WebMessageReceived,
      [](wv::ICoreWebView2* sender, wv::ICoreWebView2WebMessageReceivedEventArgs* args) {
        LPWSTR source = nullptr;
        args->get_Source(&source);
        LPWSTR message = nullptr;
        // Only one of the two branches runs, and each passes source to take, so the source string
        // is freed whichever way it goes. A string message is echoed back with its source;
        // anything else gets a reply naming only the source.
        std::wstring answer = SUCCEEDED(args->TryGetWebMessageAsString(&message))
                                  ? L"echo " + take(message) + L" from " + take(source)
                                  : L"not a string from " + take(source);
        sender->PostWebMessageAsString(answer.c_str());
        return S_OK;
      });

  listen<wv::ICoreWebView2NewWindowRequestedEventHandler>(
      host.webview, &wv::ICoreWebView2::add_NewWindowRequested,
      [](wv::ICoreWebView2*, wv::ICoreWebView2NewWindowRequestedEventArgs* args) {
        // Marking the request handled without giving it a new web view means no window is opened.
        args->put_Handled(TRUE);
        return S_OK;
      });

  listen<wv::ICoreWebView2ProcessFailedEventHandler>(
      host.webview, &wv::ICoreWebView2::add_ProcessFailed,
      [](wv::ICoreWebView2* sender, wv::ICoreWebView2ProcessFailedEventArgs* args) {
        wv::COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        args->get_ProcessFailedKind(&kind);
        std::printf("host: process failed: %d\n", static_cast<int>(kind));
        if (kind == wv::COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
          // Everything of the old browser is gone, as a reload shows: start again from the
          // environment.
          std::printf("host: reload after the browser exited: 0x%08lx\n",
                      static_cast<unsigned long>(sender->Reload()));
          // Starting over is posted rather than done here, so release_all and the new environment
          // run from the message loop after this handler has returned.
          PostMessageW(host.window, WM_APP, 0, 0);
        } else if (kind == wv::COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
          // A renderer exit leaves the environment usable, so a reload is enough.
          sender->Reload();
        }
        return S_OK;
      });

  host.webview->AddScriptToExecuteOnDocumentCreated(L"window.hostScript = true;", added);
  added->Release();
}

// Used for the first start and again after the browser process exits; release_all first drops any
// earlier objects. The environment completion stores the environment and asks for a controller in
// host.window, and the controller completion stores it and runs set_up_webview. A failure at
// either stage sets status 2 and destroys the window, which ends the message loop.
void start_environment() {
  release_all();
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  std::wstring user_data = std::wstring(folder) + L"halvorine-standin-host";
  auto* options = new Options();
  auto* created = new Callback<wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [](HRESULT result, wv::ICoreWebView2Environment* environment) {
        host.environment_handler_called = true;
        std::printf("host: environment created: 0x%08lx\n", static_cast<unsigned long>(result));
        if (FAILED(result)) {
          host.exit_status = 2;
          DestroyWindow(host.window);
          return S_OK;
        }
        host.environment = environment;
        environment->AddRef();
        auto* made = new Callback<wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [](HRESULT result, wv::ICoreWebView2Controller* controller) {
              std::printf("host: controller created: 0x%08lx\n",
                          static_cast<unsigned long>(result));
              if (FAILED(result)) {
                host.exit_status = 2;
                DestroyWindow(host.window);
                return S_OK;
              }
              host.controller = controller;
              controller->AddRef();
              set_up_webview();
              return S_OK;
            });
        environment->CreateCoreWebView2Controller(host.window, made);
        made->Release();
        return S_OK;
      });
  // The host releases options and the handler straight after this call. The engine's
  // create_environment keeps its own reference to the handler for the posted completion.
  HRESULT result = host.create(nullptr, user_data.c_str(), options, created);
  options->Release();
  created->Release();
  if (FAILED(result)) {
    std::printf("host: environment creation failed at once: 0x%08lx\n",
                static_cast<unsigned long>(result));
    host.exit_status = 2;
    // A real loader never calls the handler after failing: give it the chance to, and check.
    SetTimer(host.window, 2, 300, nullptr);
  }
}

// Timer ids: 1 is the overall limit and sets status 3; 2 ends the wait after an immediate creation
// failure and keeps status 2; 3 answers a deferred request and leaves the window open. Each timer
// is killed first, so it fires only once.
LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      fit_to_window();
      return 0;
    case WM_MOVE:
      if (host.controller) host.controller->NotifyParentWindowPositionChanged();
      return 0;
    case WM_APP:
      start_environment();
      return 0;
    case WM_TIMER:
      KillTimer(window, wparam);
      if (wparam == 3) {
        answer_deferred();
        return 0;
      }
      if (wparam == 1) host.exit_status = 3;
      DestroyWindow(window);
      return 0;
    case WM_CLOSE:
      // The controller is closed before the window is destroyed, so the web view goes while its
      // parent still exists. WM_DESTROY then releases everything and makes exit_status the quit
      // code.
      if (host.controller) host.controller->Close();
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      release_all();
      PostQuitMessage(host.exit_status);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Copies the engine's record file, named by an environment variable, to stdout. Share-write lets
// the file open even if another handle to it is still open for writing. Nothing is printed when
// the variable is unset or the file is missing.
void print_record() {
  wchar_t path[MAX_PATH];
  if (GetEnvironmentVariableW(L"HALVORINE_STANDIN_LOG", path, MAX_PATH) == 0) return;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::printf("---- stand-in record ----\n");
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    std::fwrite(buffer, 1, read, stdout);
  }
  CloseHandle(file);
}

}  // namespace

int main() {
  // COM is entered single-threaded before the loader is called, so the engine records the
  // apartment as sta and binds to this thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // The full path loads the library that sits beside the executable rather than one found on the
  // search path.
  HMODULE loader = LoadLibraryW(beside_executable(wv::loader_dll_name).c_str());
  if (!loader) {
    std::printf("host: no loader: error %lu\n", GetLastError());
    return 2;
  }
  host.create = reinterpret_cast<wv::CreateEnvironmentWithOptions>(
      reinterpret_cast<void*>(GetProcAddress(loader, wv::create_environment_export)));
  if (!host.create) {
    std::printf("host: the loader has no %s\n", wv::create_environment_export);
    return 2;
  }

  WNDCLASSW window_class{};
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"HalvorineStandInHost";
  RegisterClassW(&window_class);
  RECT frame{0, 0, 1000, 600};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  host.window =
      CreateWindowExW(0, window_class.lpszClassName, L"stand-in host", WS_OVERLAPPEDWINDOW,
                      CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                      frame.bottom - frame.top, nullptr, nullptr, window_class.hInstance, nullptr);
  if (!host.window) {
    std::printf("host: no window: error %lu\n", GetLastError());
    return 2;
  }
  // Bounds the whole run at 20 seconds; if nothing closes the window first, the exit status
  // becomes 3.
  SetTimer(host.window, 1, 20000, nullptr);
  start_environment();

  MSG message;
  // GetMessageW returns 0 for WM_QUIT and -1 on error, and the > 0 test stops the loop on either.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The handler report only matters after a creation failure, which is when status 2 is set.
  if (host.exit_status == 2) {
    std::printf("host: environment handler called: %s\n",
                host.environment_handler_called ? "yes" : "no");
  }
  std::printf("host: exit %d\n", host.exit_status);
  print_record();
  std::fflush(stdout);
  return host.exit_status;
}
