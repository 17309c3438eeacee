#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend.hpp"
#include "webview_runtime_win32.hpp"

namespace platform::win32 {

class Win32WindowShell;

class Win32Backend final : public detail::Backend {
 public:
  // `messages` is the message-only window through which work is queued to the event loop.
  Win32Backend(detail::Host& host, HWND messages);
  ~Win32Backend() override;

  Result<std::unique_ptr<Window>> create_window(const WindowDefinition& definition,
                                                const AppConfiguration& config,
                                                const detail::PageScripts& scripts) override;
  int run() override;
  void quit(int status) override;
  std::string local_origin() const override;

  // A window of the definition with nothing in its client area yet, shown as the definition
  // says. create_window is this plus the web view.
  Result<std::unique_ptr<Win32WindowShell>> create_window_shell(const WindowDefinition& definition,
                                                                const AppConfiguration& config);

  detail::Host& host() { return host_; }
  bool running() const { return running_; }
  bool on_loop_thread() const { return GetCurrentThreadId() == loop_thread_; }
  // Queues task to the event loop from any thread; false when it cannot be queued.
  bool post(std::function<void()> task);
  // Runs task once on the event loop after `milliseconds`; 0 when it cannot be set. The id
  // given to stop_timer before then keeps it from running (0 is no timer and does nothing).
  UINT_PTR start_timer(unsigned milliseconds, std::function<void()> task);
  void stop_timer(UINT_PTR id);
  // The loop window's timer has come due.
  void timer_due(UINT_PTR id);
  // The window class for windows with this background, registered on first use.
  Result<const wchar_t*> window_class(const WindowDefinition& definition);
  // Serves the thread's messages until done() holds, for at most timeout_ms. Tasks queued to
  // the loop meanwhile wait for the loop itself. Fails when time runs out or the loop is told
  // to end.
  Result<> wait_until(const std::function<bool()>& done, DWORD timeout_ms);

 private:
  Result<std::unique_ptr<Win32WindowShell>> make_hidden(const WindowDefinition& definition,
                                                        const AppConfiguration& config);

  detail::Host& host_;
  HWND messages_;
  DWORD loop_thread_;
  std::optional<WebViewRuntime> runtime_;
  std::map<std::wstring, HBRUSH> classes_;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR last_timer_ = 0;
  unsigned next_id_ = 1;
  bool running_ = false;
  int exit_status_ = 0;
};

}  // namespace platform::win32
