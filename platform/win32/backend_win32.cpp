#include "backend_win32.hpp"

#include <objbase.h>
#include <shobjidl.h>

#include <cstdio>

#include "dpi_win32.hpp"
#include "local_origin.hpp"
#include "text_win32.hpp"
#include "webview_win32.hpp"
#include "window_win32.hpp"

namespace platform::win32 {
namespace {

constexpr const wchar_t* kLoopClass = L"PlatformEventLoop";
// A queued task: lparam holds a std::function<void()>* that the receiver runs and deletes.
constexpr UINT kRunTask = WM_APP + 1;
// How long the engine may take to make a window's web view before the start gives up. A real
// runtime answers within seconds, even on its first run on a slow machine.
constexpr DWORD kWebViewStartLimitMs = 60000;

using Task = std::function<void()>;

LRESULT CALLBACK loop_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTask) {
    std::unique_ptr<Task> task(reinterpret_cast<Task*>(lparam));
    (*task)();
    return 0;
  }
  if (message == WM_TIMER) {
    if (auto* backend = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
      backend->timer_due(static_cast<UINT_PTR>(wparam));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

Result<HWND> make_loop_window() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW loop_class{};
  loop_class.cbSize = sizeof loop_class;
  loop_class.lpfnWndProc = &loop_procedure;
  loop_class.hInstance = instance;
  loop_class.lpszClassName = kLoopClass;
  if (!RegisterClassExW(&loop_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return fail("cannot register the event loop's window class: " + describe_last_error());
  HWND hwnd =
      CreateWindowExW(0, kLoopClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!hwnd) return fail("cannot create the event loop's window: " + describe_last_error());
  return hwnd;
}

std::wstring class_name_for(const WindowDefinition& definition) {
  if (definition.window_class_name) return to_utf16(*definition.window_class_name).value_or(L"");
  // One class per background colour: the class brush is what the system paints first.
  wchar_t name[40] = L"PlatformWindow";
  if (const auto& colour = definition.background_color) {
    std::swprintf(name, std::size(name), L"PlatformWindow-%02x%02x%02x", colour->red, colour->green,
                  colour->blue);
  }
  return name;
}

}  // namespace

Win32Backend::Win32Backend(detail::Host& host, HWND messages)
    : host_(host), messages_(messages), loop_thread_(GetCurrentThreadId()) {
  SetWindowLongPtrW(messages_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32Backend::~Win32Backend() {
  // Tasks still queued when the loop ended are dropped, not run.
  MSG message;
  while (PeekMessageW(&message, messages_, kRunTask, kRunTask, PM_REMOVE))
    delete reinterpret_cast<Task*>(message.lParam);
  for (const auto& timer : timers_) KillTimer(messages_, timer.first);
  SetWindowLongPtrW(messages_, GWLP_USERDATA, 0);
  DestroyWindow(messages_);
  for (const auto& [name, brush] : classes_) {
    UnregisterClassW(name.c_str(), GetModuleHandleW(nullptr));
    if (brush) DeleteObject(brush);
  }
}

std::string Win32Backend::local_origin() const {
  // The engine has no schemes of our own: it intercepts requests to a host that never leaves
  // the machine.
  return detail::http_form_origin();
}

bool Win32Backend::post(std::function<void()> task) {
  auto queued = std::make_unique<Task>(std::move(task));
  if (!PostMessageW(messages_, kRunTask, 0, reinterpret_cast<LPARAM>(queued.get()))) return false;
  queued.release();
  return true;
}

UINT_PTR Win32Backend::start_timer(unsigned milliseconds, std::function<void()> task) {
  const UINT_PTR id = ++last_timer_;
  // The system runs a timer of 0 ms at its shortest interval, which is soon enough.
  if (!SetTimer(messages_, id, milliseconds, nullptr)) return 0;
  timers_.emplace(id, std::move(task));
  return id;
}

void Win32Backend::stop_timer(UINT_PTR id) {
  if (id == 0 || !timers_.erase(id)) return;
  KillTimer(messages_, id);
}

void Win32Backend::timer_due(UINT_PTR id) {
  // A system timer repeats: this one runs once.
  KillTimer(messages_, id);
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  std::function<void()> task = std::move(found->second);
  timers_.erase(found);
  task();
}

Result<const wchar_t*> Win32Backend::window_class(const WindowDefinition& definition) {
  std::wstring name = class_name_for(definition);
  if (name.empty()) return fail("the window class name is not valid UTF-8");
  auto found = classes_.find(name);
  if (found != classes_.end()) return found->first.c_str();

  HINSTANCE instance = GetModuleHandleW(nullptr);
  HBRUSH brush = nullptr;
  if (const auto& colour = definition.background_color)
    brush = CreateSolidBrush(RGB(colour->red, colour->green, colour->blue));
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = &Win32WindowShell::procedure;
  window_class.hInstance = instance;
  // The executable's own icon group has the id of the standard application icon.
  window_class.hIcon = LoadIconW(instance, IDI_APPLICATION);
  if (!window_class.hIcon) window_class.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = brush ? brush : GetSysColorBrush(COLOR_WINDOW);
  window_class.lpszClassName = name.c_str();
  if (!RegisterClassExW(&window_class)) {
    const std::string error = describe_last_error();
    if (brush) DeleteObject(brush);
    return fail("cannot register the window class: " + error);
  }
  return classes_.emplace(std::move(name), brush).first->first.c_str();
}

Result<std::unique_ptr<Win32WindowShell>> Win32Backend::make_hidden(
    const WindowDefinition& definition, const AppConfiguration& config) {
  return Win32WindowShell::create(*this, next_id_++, definition, config);
}

Result<std::unique_ptr<Win32WindowShell>> Win32Backend::create_window_shell(
    const WindowDefinition& definition, const AppConfiguration& config) {
  auto window = make_hidden(definition, config);
  if (window) (*window)->show();
  return window;
}

Result<std::unique_ptr<Window>> Win32Backend::create_window(const WindowDefinition& definition,
                                                            const AppConfiguration& config,
                                                            const detail::PageScripts& scripts) {
  // Without the engine there is no web view: find that out before anything is on the screen.
  if (!runtime_) {
    auto runtime = WebViewRuntime::load();
    if (!runtime) return std::unexpected(runtime.error());
    runtime_.emplace(*runtime);
  }
  auto window = make_hidden(definition, config);
  if (!window) return std::unexpected(window.error());

  // The engine makes its environment and controller asynchronously, answering from this
  // thread's loop. The window is created here, whole or not at all: we serve the loop until the
  // web view is ready, so that a failure comes back as this call's error (which ends the
  // program with its reason before anything was shown) and a window is only ever shown with its
  // web view in it, painted in its colour before the first page paints. The wait is bounded,
  // so an engine that never answers cannot hang the start.
  std::optional<Result<>> started;
  auto view = Win32WebView::start(*this, **window, *runtime_, definition, config, scripts,
                                  [&started](Result<> outcome) { started = std::move(outcome); });
  if (view) {
    auto waited = wait_until([&started] { return started.has_value(); }, kWebViewStartLimitMs);
    if (!waited) started = std::unexpected(waited.error());
  } else {
    started = std::unexpected(view.error());
  }
  if (!*started) {
    // The web view goes first: the engine lets go of the window before it disappears.
    if (view) view->reset();
    (*window)->discard();
    return std::unexpected(started->error());
  }
  Win32WebView& web_view = **view;
  (*window)->attach(std::move(*view), &web_view);
  web_view.load_first_page();
  (*window)->show();
  return std::unique_ptr<Window>(std::move(*window));
}

Result<> Win32Backend::wait_until(const std::function<bool()>& done, DWORD timeout_ms) {
  std::vector<MSG> held;
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  Result<> outcome;
  while (!done()) {
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) {
        outcome = fail("the web view engine did not answer within " +
                       std::to_string(timeout_ms / 1000) + " s");
        break;
      }
      MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                  MWMO_INPUTAVAILABLE);
      continue;
    }
    if (message.message == WM_QUIT) {
      // Left for the loop, which ends on it.
      PostQuitMessage(static_cast<int>(message.wParam));
      outcome = fail("the event loop ended while the web view was being made");
      break;
    }
    // The application's own work waits: none of it runs in the middle of making a window.
    if (message.hwnd == messages_ && message.message == kRunTask) {
      held.push_back(message);
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  for (const MSG& message : held) {
    if (!PostMessageW(messages_, kRunTask, message.wParam, message.lParam))
      delete reinterpret_cast<Task*>(message.lParam);
  }
  return outcome;
}

int Win32Backend::run() {
  running_ = true;
  // The host hears first, as the loop's first message.
  if (!post([this] { host_.ready(); }))
    fatal("cannot start the event loop: " + describe_last_error());
  MSG message;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) break;
    if (got == -1) fatal("the event loop failed: " + describe_last_error());
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  running_ = false;
  return exit_status_;
}

void Win32Backend::quit(int status) {
  exit_status_ = status;
  if (!running_) return;
  // The quit message belongs to the queue of the thread that posts it: the loop's.
  if (on_loop_thread()) {
    PostQuitMessage(status);
  } else {
    post([status] { PostQuitMessage(status); });
  }
}

}  // namespace platform::win32

namespace platform::detail {

Result<std::unique_ptr<Backend>> make_backend(Host& host, const AppConfiguration& config) {
  // The taskbar groups windows by this id, and the installer's Start-menu shortcut carries the
  // same one: the running program, a button pinned from it and the shortcut are one program.
  // It must be set before the first window; without it the program still runs.
  if (auto id = win32::to_utf16(config.identifier); id && !id->empty())
    SetCurrentProcessExplicitAppUserModelID(id->c_str());
  // The web view engine and the shell's open operation want a single-threaded apartment on the
  // thread that runs the loop. It stays for the life of the process.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(com)) {
    return fail("cannot prepare the thread for the web view (COM: " +
                win32::describe_error(static_cast<DWORD>(com)) + ")");
  }
  win32::become_dpi_aware();
  auto messages = win32::make_loop_window();
  if (!messages) return std::unexpected(messages.error());
  return std::make_unique<win32::Win32Backend>(host, *messages);
}

}  // namespace platform::detail
