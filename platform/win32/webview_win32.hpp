#pragma once

// The web view of a window on the WebView2 engine, reached through our own interface
// declarations (webview2_api.hpp) and the loader found at run time (webview_runtime_win32.hpp).

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "backend.hpp"
#include "local_origin.hpp"
#include "top_frame.hpp"
#include "webview2_api.hpp"
#include "webview_runtime_win32.hpp"
#include "window_win32.hpp"

namespace platform::win32 {

// Whether a frame's navigation that the engine reports failed with `status` means its document
// could not be loaded at all (no name, no connection, a refused certificate), which the host
// hears of at once (Host::frame_load_failed). An answer with an HTTP error status is a load.
bool frame_could_not_load(webview2::COREWEBVIEW2_WEB_ERROR_STATUS status);

// An owning interface pointer.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes a reference of its own to `p`.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() {
    if (p_) p_->Release();
  }

  // Takes over a reference that the caller owns.
  static ComPtr adopt(T* p) {
    ComPtr owned;
    owned.p_ = p;
    return owned;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For an out-parameter: whatever was held is let go first.
  T** put() {
    *this = ComPtr();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

class Win32WebView final : public WebView, public ClientContent, private detail::TopFrame::Engine {
 public:
  // Whether the engine's environment and controller came up and the page scripts are
  // registered: the web view is then ready for its first page.
  using Started = std::function<void(Result<>)>;

  // Begins making the web view for `window`, whose client area it is to fill. Making it is
  // asynchronous: `started` hears the outcome once, later, from the thread's message loop. The
  // error comes at once instead when the engine cannot even begin (no runtime installed).
  static Result<std::unique_ptr<Win32WebView>> start(
      Win32Backend& backend, Win32WindowShell& window, const WebViewRuntime& runtime,
      const WindowDefinition& definition, const AppConfiguration& config,
      const detail::PageScripts& scripts, Started started);
  ~Win32WebView() override;

  // Navigates to the definition's first page.
  void load_first_page();

  const std::string& label() const override { return label_; }
  Window& window() override;
  Result<> evaluate_script(std::string script) override;
  std::string url() const override;
  Result<WebViewBounds> bounds() const override;
  Result<> toggle_devtools() override;

  void resize(const RECT& client) override;
  void set_visible(bool visible) override;
  void moved() override;
  void focus() override;
  void close() override;

 private:
  struct Session;
  struct Settings {
    std::wstring user_data_folder;
    std::wstring browser_arguments;
    std::string first_page;
    std::string local_origin;
    // Who may open script dialogs, and the name they carry (content_rules.hpp).
    std::string remote_origin;
    std::string application_name;
    std::optional<webview2::COREWEBVIEW2_COLOR> background;
    std::optional<std::wstring> user_agent;
    bool script = true;
    bool devtools = false;
    bool zoom_keys = false;
    bool shell_takes_drops = true;
    bool bridge = false;
    // What every top-level document gets at its start, in page order.
    std::vector<std::wstring> document_scripts;
  };

  // What the definition asks of the engine, in the engine's terms.
  static Result<Settings> settings_for(const WindowDefinition& definition,
                                       const AppConfiguration& config,
                                       const detail::PageScripts& scripts,
                                       std::string local_origin);
  Win32WebView(Win32Backend& backend, Win32WindowShell& window, std::string label,
               webview2::CreateEnvironmentWithOptions create, Settings settings);

  // The steps of making the engine's side, each in the completion of the one before.
  Result<> begin(Started started);
  void environment_created(Session& session, HRESULT result,
                           webview2::ICoreWebView2Environment* environment);
  void controller_created(Session& session, HRESULT result,
                          webview2::ICoreWebView2Controller* controller);
  Result<> configure(Session& session);
  Result<> listen(Session& session);
  template <typename Source, typename Interface, typename React>
  Result<> subscribe(std::type_identity_t<Source>* source,
                     HRESULT (Source::*add)(Interface*, EventRegistrationToken*), React react,
                     const char* what);
  Result<> filter_local_requests(webview2::ICoreWebView2* webview);
  Result<> add_document_scripts(Session& session);
  void finish(Session& session, Result<> outcome);

  // What the engine reports once the web view is up.
  void navigation_starting(webview2::ICoreWebView2NavigationStartingEventArgs* args);
  void content_loading(webview2::ICoreWebView2ContentLoadingEventArgs* args);
  void navigation_completed(webview2::ICoreWebView2NavigationCompletedEventArgs* args);
  // The frames inside the page, as the base interface reports them, paired by navigation.
  void frame_navigation_starting(webview2::ICoreWebView2NavigationStartingEventArgs* args);
  void frame_navigation_completed(webview2::ICoreWebView2NavigationCompletedEventArgs* args);
  // A document has taken the top-level frame (top_frame.hpp).
  void document_shown(std::string_view url);
  void resource_requested(Session& session,
                          webview2::ICoreWebView2WebResourceRequestedEventArgs* args);
  void message_received(webview2::ICoreWebView2WebMessageReceivedEventArgs* args);
  void new_window_requested(webview2::ICoreWebView2NewWindowRequestedEventArgs* args);
  void process_failed(Session& session, webview2::ICoreWebView2ProcessFailedEventArgs* args);
  void script_dialog_opening(webview2::ICoreWebView2ScriptDialogOpeningEventArgs* args);
  void context_menu_requested(webview2::ICoreWebView2ContextMenuRequestedEventArgs* args);
  void download_starting(webview2::ICoreWebView2DownloadStartingEventArgs* args);
  // The engine's browser process is gone and took every object of it along: start afresh,
  // then load `url`.
  void start_again(std::wstring url);
  Result<> run_script(const std::string& script);

  // TopFrame::Engine
  void evaluate_now(const std::string& script) override;
  void load(const std::string& url, bool new_engine) override;
  void run_later(detail::TopFrame::Clock::duration delay, std::function<void()> then) override;
  void end_page_process() override;

  template <typename Handler, typename Function>
  ComPtr<Handler> handler_for(const std::shared_ptr<Session>& session, Function function);

  Win32Backend& backend_;
  Win32WindowShell& window_;
  std::string label_;
  webview2::CreateEnvironmentWithOptions create_;
  Settings settings_;
  detail::LocalOrigin local_pages_;  // which requests the asset table answers
  // The engine's objects of the current start; handlers of an earlier one no longer act.
  std::shared_ptr<Session> session_;
  detail::TopFrame top_;
  // The outcome of the evaluation that top_ ran at once, for evaluate_script to report.
  Result<> evaluated_;
  // The navigation whose document the top-level frame committed last, as ContentLoading says.
  UINT64 committed_navigation_ = 0;
  // The top-level frame shows the engine's error page.
  bool error_page_ = false;
  // The frame navigations under way and the address each asked for, oldest first.
  std::vector<std::pair<UINT64, std::string>> frame_navigations_;
  bool dialog_showing_ = false;
  UINT_PTR later_timer_ = 0;  // what run_later left for the loop
};

}  // namespace platform::win32
