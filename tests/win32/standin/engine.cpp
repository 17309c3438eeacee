/*
 * Implements the single engine object. create_environment records the host's call, loads the
 * scenario named by an environment variable, binds the engine to the calling thread with a
 * message-only window there, and posts the completion handler's call, so the host is only called
 * back from its own message loop. post and start_timer queue closures, and dispatch runs them from
 * that window's messages. Once the first controller exists, run_steps walks the scenario: it stops
 * at await, await-file and wait steps and resumes from happened, a timer or a posted task. perform
 * turns the other steps into events on the live web view, and admit uses the thread and the
 * generation counter to turn away calls.
 */
#include "engine.hpp"

#include <objbase.h>
#include <shlobj.h>

#include "objects.hpp"

namespace standin {

namespace {

// A private message for the dispatch window; each one that is posted runs one queued task from
// tasks_.
constexpr UINT run_task_message = WM_APP + 1;
constexpr wchar_t dispatch_class[] = L"HalvorineStandInDispatch";
// Milliseconds used by await and await-file steps that give no timeout of their own: 5 and 30
// seconds.
constexpr unsigned default_await_timeout = 5000;
constexpr unsigned default_file_timeout = 30000;

// Finds the module holding this function's code, so the window class is registered under this
// library's instance rather than the executable's. The unchanged-refcount flag keeps the lookup
// from adding a load reference.
HINSTANCE this_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&this_module), &module);
  return module;
}

// Names the calling thread's COM apartment for the record. A thread that has not entered COM makes
// CoGetApartmentType fail, which is reported as none; main and ordinary single-threaded apartments
// are both reported as sta.
std::string apartment_name() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  if (FAILED(CoGetApartmentType(&type, &qualifier))) return "none";
  switch (type) {
    case APTTYPE_STA:
    case APTTYPE_MAINSTA:
      return "sta";
    case APTTYPE_MTA:
      return "mta";
    default:
      return "other";
  }
}

// Reads the whole file in 4096-byte chunks until ReadFile reads nothing or fails. It returns
// nullopt only when the file cannot be opened, so an empty file gives an empty string.
std::optional<std::string> read_file(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    text.append(buffer, read);
  }
  CloseHandle(file);
  return text;
}

// Formats one string getter's outcome for the options line: the failing HRESULT as text, the
// quoted UTF-8 value, or null when the getter succeeded but gave no string.
std::string string_or_failure(HRESULT result, LPWSTR value) {
  if (FAILED(result)) return "failed:" + hresult_text(result);
  return value ? quoted(utf8(value)) : "null";
}

}  // namespace

Engine& Engine::get() {
  // Never destroyed: host objects it holds must not be released while the process ends.
  static Engine* engine = new Engine();
  return *engine;
}

// The loader export's body, in a fixed order. The call is recorded before anything can fail. The
// scenario is loaded before the handler is checked, so an environment_fails_at_once scenario
// returns its result with the handler never called. The thread is fixed on the first call that
// gets this far, and every later callback and admit check depends on it.
HRESULT Engine::create_environment(
    PCWSTR browser_folder, PCWSTR user_data_folder, wv::ICoreWebView2EnvironmentOptions* options,
    wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  Line("call CreateCoreWebView2EnvironmentWithOptions")
      .text_or_null("browser_folder", browser_folder)
      .text_or_null("user_data_folder", user_data_folder)
      .flag("options", options != nullptr)
      .flag("handler", handler != nullptr)
      .number("thread", GetCurrentThreadId())
      .word("apartment", apartment_name());
  // A scenario that cannot be read or parsed has already been reported through fault; here it
  // becomes a configuration error, and the handler is not called.
  if (!load_scenario()) return HRESULT_FROM_WIN32(ERROR_BAD_CONFIGURATION);
  if (scenario_.environment_fails_at_once) {
    HRESULT result = *scenario_.environment_fails_at_once;
    Line("result CreateCoreWebView2EnvironmentWithOptions")
        .result("result", result)
        .flag("handler_called", false);
    return result;
  }
  if (!handler) {
    fault("CreateCoreWebView2EnvironmentWithOptions without a handler");
    return E_POINTER;
  }
  // The first call binds the engine to this thread and makes the dispatch window here. A later
  // call from another thread is refused, because posted tasks run only on the window's thread.
  if (thread_ == 0) {
    thread_ = GetCurrentThreadId();
    if (!make_dispatch_window()) return HRESULT_FROM_WIN32(GetLastError());
  } else if (thread_ != GetCurrentThreadId()) {
    fault("CreateCoreWebView2EnvironmentWithOptions from a second thread");
    return RPC_E_WRONG_THREAD;
  }
  handler_answers(handler, handler->iid, "CreateCoreWebView2EnvironmentWithOptions");
  if (options) record_options(options);
  // SHCreateDirectoryExW also makes missing parent folders, and a folder that already exists
  // counts as ready. A failure is only recorded; the call still goes on.
  if (user_data_folder) {
    int made = SHCreateDirectoryExW(nullptr, user_data_folder, nullptr);
    Line("user-data-folder")
        .text("path", user_data_folder)
        .flag("ready", made == ERROR_SUCCESS || made == ERROR_ALREADY_EXISTS);
  }

  // The closure holds its own reference to the handler, because a host may release its reference
  // as soon as this call returns, as the sample host's start_environment does.
  Ref<wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> keep(handler);
  // Completion is always posted, never called inline, so the host sees S_OK returned before its
  // handler runs. An environment_fails_later scenario reports its failure only through the
  // handler, with a null environment.
  post([this, keep] {
    if (scenario_.environment_fails_later) {
      HRESULT result = *scenario_.environment_fails_later;
      Line("event EnvironmentCreated").result("result", result);
      HRESULT answer = keep->Invoke(result, nullptr);
      if (FAILED(answer))
        Line("handler-failed").word("event", "EnvironmentCreated").result("result", answer);
      return;
    }
    // The environment takes the current generation; admit later compares that number with the
    // engine's generation.
    auto environment = make<Environment>(generation_);
    Line("event EnvironmentCreated").result("result", S_OK);
    HRESULT answer = keep->Invoke(S_OK, environment.get());
    if (FAILED(answer))
      Line("handler-failed").word("event", "EnvironmentCreated").result("result", answer);
  });
  Line("result CreateCoreWebView2EnvironmentWithOptions").result("result", S_OK);
  return S_OK;
}

// Reads all four option getters, records every result and keeps the browser arguments for
// browser_arguments(). The returned strings are CoTaskMemAlloc buffers that the caller must free.
// CoTaskMemFree ignores null, so getters that failed or returned nothing are covered by the same
// loop.
void Engine::record_options(wv::ICoreWebView2EnvironmentOptions* options) {
  handler_answers(options, wv::ICoreWebView2EnvironmentOptions::iid, "environment options");
  LPWSTR arguments = nullptr;
  LPWSTR language = nullptr;
  LPWSTR version = nullptr;
  BOOL single_sign_on = FALSE;
  HRESULT arguments_result = options->get_AdditionalBrowserArguments(&arguments);
  HRESULT language_result = options->get_Language(&language);
  HRESULT version_result = options->get_TargetCompatibleBrowserVersion(&version);
  HRESULT sso_result = options->get_AllowSingleSignOnUsingOSPrimaryAccount(&single_sign_on);
  Line("options")
      .word("additional_browser_arguments", string_or_failure(arguments_result, arguments))
      .word("language", string_or_failure(language_result, language))
      .word("target_compatible_browser_version", string_or_failure(version_result, version))
      .word("allow_single_sign_on", FAILED(sso_result)
                                        ? "failed:" + hresult_text(sso_result)
                                        : std::string(single_sign_on ? "true" : "false"));
  // Only a successful, non-null value replaces the stored arguments. The wstring copy is made
  // before the loop below frees the buffer.
  if (SUCCEEDED(arguments_result) && arguments) browser_arguments_ = arguments;
  for (LPWSTR text : {arguments, language, version}) CoTaskMemFree(text);
}

// Creates a message-only window (parent HWND_MESSAGE) on the engine's thread. It is never shown
// and only sees posted messages and timers.
bool Engine::make_dispatch_window() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = dispatch;
  window_class.hInstance = this_module();
  window_class.lpszClassName = dispatch_class;
  RegisterClassW(&window_class);
  window_ = CreateWindowExW(0, dispatch_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            this_module(), nullptr);
  if (!window_) fault("the stand-in's message window could not be made");
  return window_ != nullptr;
}

// The window procedure of the dispatch window. It is static, as Win32 needs a plain function, and
// reaches the engine through get(). Win32 timers repeat, so each is killed before its task runs,
// which makes every engine timer fire once.
LRESULT CALLBACK Engine::dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == run_task_message) {
    get().run_task();
    return 0;
  }
  if (message == WM_TIMER) {
    KillTimer(window, wparam);
    get().run_timer(wparam);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Each task gets its own posted message, so n posts give n run_task calls in FIFO order. run_task
// ignores a message that finds the queue empty.
void Engine::post(std::function<void()> task) {
  tasks_.push_back(std::move(task));
  PostMessageW(window_, run_task_message, 0, 0);
}

// The task is moved out and popped before it runs, so any tasks it posts go behind the ones still
// queued.
void Engine::run_task() {
  if (tasks_.empty()) return;
  auto task = std::move(tasks_.front());
  tasks_.pop_front();
  task();
}

// Ids come from a counter that starts at 1, so no two timers share an id. The map holds the task
// until run_timer or stop_timer removes it.
UINT_PTR Engine::start_timer(unsigned milliseconds, std::function<void()> task) {
  UINT_PTR id = ++last_timer_;
  timers_[id] = std::move(task);
  SetTimer(window_, id, milliseconds, nullptr);
  return id;
}

// An id that has already fired is no longer in the map, so erasing it does nothing; await_timer_
// can be such an id when happened stops it.
void Engine::stop_timer(UINT_PTR id) {
  KillTimer(window_, id);
  timers_.erase(id);
}

// The entry is erased before the task runs, so a task that starts a new timer sees a consistent
// map. A WM_TIMER for a stopped id finds nothing and is ignored.
void Engine::run_timer(UINT_PTR id) {
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  auto task = std::move(found->second);
  timers_.erase(found);
  task();
}

// Checks the thread first, then the generation. A wrong thread is a fault whatever the generation,
// while a stale generation is an ordinary refusal recorded as browser-process-exited. For example,
// an object made in generation 1 is refused with ERROR_INVALID_STATE once one
// browser_process_exited has raised generation_ to 2.
HRESULT Engine::admit(const char* method, unsigned generation) {
  if (GetCurrentThreadId() != thread_) {
    fault(std::string(method) + " called on thread " + std::to_string(GetCurrentThreadId()) +
          ", not on the thread that created the environment");
    return RPC_E_WRONG_THREAD;
  }
  if (generation != generation_) {
    Line("refused").word("method", method).word("reason", "browser-process-exited");
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  return S_OK;
}

// Loads at most once per process, and later environment creations reuse the result. An unset
// variable means a scenario with no steps and counts as success. A path that is too long, an
// unreadable file or a parse error is a fault and leaves scenario_loaded_ false, so the next call
// tries again.
bool Engine::load_scenario() {
  if (scenario_loaded_) return true;
  wchar_t path[MAX_PATH];
  // GetEnvironmentVariableW returns 0 when the variable is unset. When the buffer is too small it
  // returns the size needed, which is more than MAX_PATH, hence the check below.
  DWORD length = GetEnvironmentVariableW(L"HALVORINE_STANDIN_SCENARIO", path, MAX_PATH);
  if (length == 0) {
    Line("scenario").word("path", "none");
    scenario_loaded_ = true;
    return true;
  }
  if (length >= MAX_PATH) {
    fault("the scenario path is too long");
    return false;
  }
  auto text = read_file(path);
  if (!text) {
    fault("the scenario " + utf8(path) + " cannot be read");
    return false;
  }
  auto parsed = parse_scenario(*text);
  if (!parsed) {
    fault(parsed.error());
    return false;
  }
  scenario_ = std::move(*parsed);
  scenario_loaded_ = true;
  Line("scenario")
      .text("path", path)
      .number("steps", static_cast<long long>(scenario_.steps.size()));
  return true;
}

// Every occurrence is counted in happened_. If the scenario is blocked on this kind, the await
// timer is stopped, the occurrence is used up in awaited_, and the scenario continues in a posted
// task, so the host's current callback finishes first. An occurrence that nothing awaits stays
// banked for a later await step.
void Engine::happened(Awaited what) {
  auto index = static_cast<std::size_t>(what);
  ++happened_[index];
  if (awaiting_ != what) return;
  stop_timer(await_timer_);
  awaiting_.reset();
  ++awaited_[index];
  Line("awaited").word("what", awaited_name(what));
  ++next_step_;
  post([this] { run_steps(); });
}

// Keeps the newest controller for current_webview and close-parent. Only the first controller
// starts the scenario; later ones just replace controller_.
void Engine::controller_created(Controller* controller) {
  controller_ = Ref<Controller>(controller);
  if (started_) return;
  started_ = true;
  post([this] { run_steps(); });
}

// Returns null when there is no controller, or its web view is closed or belongs to an older
// generation. perform then refuses steps that would play events on a browser that has gone.
WebView* Engine::current_webview() {
  if (!controller_) return nullptr;
  WebView* webview = controller_->webview();
  if (!webview || webview->closed || webview->generation() != generation_) return nullptr;
  return webview;
}

// Runs steps until one has to wait. For example, with happened_ at 2 and awaited_ at 1 for one
// kind, an await step uses up the banked occurrence (awaited_ becomes 2) and goes straight on; a
// second await of that kind would then block.
void Engine::run_steps() {
  const auto& steps = scenario_.steps;
  while (next_step_ < steps.size()) {
    const Step& step = steps[next_step_];
    Line("step").number("line", step.line).text("text", step.text);
    if (step.verb == "await") {
      Awaited what = *awaited_from_name(step.args[0]);
      auto index = static_cast<std::size_t>(what);
      if (happened_[index] > awaited_[index]) {
        ++awaited_[index];
        ++next_step_;
        continue;
      }
      // On timeout the await is passed just as on success, so a missed event does not stop the
      // scenario; only the record tells the two apart.
      unsigned timeout =
          step.args.size() > 1 ? *milliseconds_from_text(step.args[1]) : default_await_timeout;
      awaiting_ = what;
      await_timer_ = start_timer(timeout, [this, what] {
        Line("timeout").word("await", awaited_name(what));
        awaiting_.reset();
        ++next_step_;
        run_steps();
      });
      return;
    }
    if (step.verb == "await-file") {
      // Someone outside (a test watching the window) says when to go on by making the file.
      const bool there = GetFileAttributesW(wide(step.args[0]).c_str()) != INVALID_FILE_ATTRIBUTES;
      const unsigned timeout =
          step.args.size() > 1 ? *milliseconds_from_text(step.args[1]) : default_file_timeout;
      // The start time is kept across the 50 ms polls, so the timeout counts from the first check
      // rather than from each retry. It is cleared when the step ends, so the next await-file
      // starts afresh.
      if (!awaiting_file_since_) awaiting_file_since_ = GetTickCount64();
      if (there || GetTickCount64() - *awaiting_file_since_ >= timeout) {
        awaiting_file_since_.reset();
        if (there) {
          Line("awaited").word("what", "file");
        } else {
          Line("timeout").word("await", "file");
        }
        ++next_step_;
        continue;
      }
      start_timer(50, [this] { run_steps(); });
      return;
    }
    // next_step_ moves on before the timer starts, so the resumed run begins with the following
    // step.
    if (step.verb == "wait") {
      ++next_step_;
      start_timer(*milliseconds_from_text(step.args[0]), [this] { run_steps(); });
      return;
    }
    perform(step);
    ++next_step_;
    // What the step made happen runs first: it is already queued.
    post([this] { run_steps(); });
    return;
  }
  // ended_ keeps scenario-end to one line however often run_steps is entered after the last step.
  if (!ended_) {
    ended_ = true;
    Line("scenario-end");
  }
}

// script-result, note and close-parent need no web view. Every other verb is refused with a fault
// unless current_webview finds a live one. close-parent posts WM_CLOSE to the controller's parent
// window, the same path a user closing it would take.
void Engine::perform(const Step& step) {
  const auto& a = step.args;
  if (step.verb == "script-result") {
    script_result_ = a[0];
    return;
  }
  if (step.verb == "note") {
    Line("note").text("text", a[0]);
    return;
  }
  if (step.verb == "close-parent") {
    if (!controller_) {
      fault("close-parent before any controller was made");
      return;
    }
    PostMessageW(controller_->parent(), WM_CLOSE, 0, 0);
    return;
  }
  WebView* webview = current_webview();
  if (!webview) {
    fault("scenario line " + std::to_string(step.line) + " needs a live web view");
    return;
  }
  // After the first two arguments come an optional context name, an optional source pair and then
  // header pairs, each header's text in the pair's second word. For the seven words u m c source s
  // header h, next goes from 2 to 3 after the context and to 5 after the source pair, and the loop
  // reads the header text at index 6.
  if (step.verb == "request") {
    auto context = wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH;
    std::size_t next = 2;
    if (next < a.size() && a[next] != "header" && a[next] != "source")
      context = *context_from_name(a[next++]);
    RequestSource source = RequestSource::page;
    if (next < a.size() && a[next] == "source") {
      source = *request_source_from_name(a[next + 1]);
      next += 2;
    }
    std::vector<Header> headers;
    for (; next + 1 < a.size(); next += 2) {
      auto parsed = parse_headers(wide(a[next + 1]));
      headers.insert(headers.end(), parsed.begin(), parsed.end());
    }
    webview->play_request(wide(a[0]), wide(a[1]), context, source, std::move(headers));
  } else if (step.verb == "frame-navigation") {
    std::optional<wv::COREWEBVIEW2_WEB_ERROR_STATUS> failure;
    // A third argument makes the frame navigation fail with that web error; without one it
    // succeeds.
    if (a.size() == 3) failure = web_error_from_name(a[2]);
    webview->play_frame_navigation(wide(a[0]), failure);
  } else if (step.verb == "message" || step.verb == "message-json") {
    webview->play_message(wide(a[0]), wide(a[1]), step.verb == "message-json");
  } else if (step.verb == "navigate") {
    webview->begin_navigation(wide(a[0]), true);
  } else if (step.verb == "new-window") {
    webview->play_new_window(wide(a[0]));
  } else if (step.verb == "process-failed") {
    webview->play_process_failure(*process_failure_from_name(a[0]));
  } else if (step.verb == "script-dialog") {
    webview->play_script_dialog(*script_dialog_kind_from_name(a[0]), wide(a[1]), wide(a[2]),
                                a.size() > 3 ? wide(a[3]) : std::wstring());
  } else if (step.verb == "download") {
    webview->play_download(wide(a[0]));
  } else if (step.verb == "context-menu") {
    // Every argument becomes one menu item, kept in order.
    std::vector<Ref<ContextMenuItem>> items;
    for (const std::string& word : a) {
      auto [name, kind] = *menu_item_from_text(word);
      items.push_back(make<ContextMenuItem>(wide(name), kind));
    }
    webview->play_context_menu(std::move(items));
  }
}

}  // namespace standin
