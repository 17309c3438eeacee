#pragma once

// The stand-in engine: one per process. It serves the thread that first called the loader's
// export, and calls the host back only from that thread's message loop, through a message-only
// window of its own (as the real engine does through the host's loop). It also plays the
// scenario.

#include <windows.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "com.hpp"
#include "scenario.hpp"

namespace standin {

class Controller;
class WebView;

class Engine {
 public:
  static Engine& get();

  HRESULT create_environment(
      PCWSTR browser_folder, PCWSTR user_data_folder, wv::ICoreWebView2EnvironmentOptions* options,
      wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

  // Runs `task` later, on the engine's thread, from its message loop. Tasks run in order.
  void post(std::function<void()> task);
  // Runs `task` once after `milliseconds`; the id stops it.
  UINT_PTR start_timer(unsigned milliseconds, std::function<void()> task);
  void stop_timer(UINT_PTR id);

  // Whether a call of the host may go ahead: it must come on the engine's thread, and the
  // browser process of the object it is made on must still be there. Records a refusal.
  HRESULT admit(const char* method, unsigned generation);
  // Objects belong to the browser process of the generation they were made in; a browser
  // process failure starts a new generation.
  unsigned generation() const { return generation_; }
  void browser_process_exited() { ++generation_; }

  const Scenario& scenario() const { return scenario_; }
  // The switches the host gave the browser (environment options), as the engine reads them.
  const std::wstring& browser_arguments() const { return browser_arguments_; }
  const std::string& script_result() const { return script_result_; }
  std::int64_t next_id() { return ++last_id_; }
  // How many times the host has called Navigate (or Reload), over all web views.
  long long navigations() const { return navigations_; }
  void count_navigation() { ++navigations_; }

  // The host has done, or the stand-in has raised, something a scenario may await.
  void happened(Awaited what);
  // A controller was handed to the host; the first one starts the scenario.
  void controller_created(Controller* controller);

 private:
  Engine() = default;
  static LRESULT CALLBACK dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_task();
  void run_timer(UINT_PTR id);
  void record_options(wv::ICoreWebView2EnvironmentOptions* options);
  bool make_dispatch_window();
  bool load_scenario();
  void run_steps();
  void perform(const Step& step);
  WebView* current_webview();

  DWORD thread_ = 0;
  HWND window_ = nullptr;
  std::deque<std::function<void()>> tasks_;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR last_timer_ = 0;

  bool scenario_loaded_ = false;
  Scenario scenario_;
  std::size_t next_step_ = 0;
  bool started_ = false;
  bool ended_ = false;
  std::optional<Awaited> awaiting_;
  std::optional<ULONGLONG> awaiting_file_since_;
  UINT_PTR await_timer_ = 0;
  std::array<int, static_cast<std::size_t>(Awaited::count)> happened_{};
  std::array<int, static_cast<std::size_t>(Awaited::count)> awaited_{};

  std::string script_result_ = "null";
  std::wstring browser_arguments_;
  std::int64_t last_id_ = 0;
  long long navigations_ = 0;
  unsigned generation_ = 1;
  Ref<Controller> controller_;  // the newest one
};

}  // namespace standin
