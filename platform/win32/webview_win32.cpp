#include "webview_win32.hpp"

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "com_object_win32.hpp"
#include "content_rules.hpp"
#include "local_origin.hpp"
#include "page_scripts.hpp"
#include "platform/url.hpp"
#include "profile.hpp"
#include "script_dialog_win32.hpp"
#include "text_win32.hpp"
#include "webview_runtime_search.hpp"

namespace platform::win32 {

namespace wv = webview2;

namespace {

// ---- Handlers ----------------------------------------------------------------------------------

template <typename Method>
struct InvokeOf;
template <typename Interface, typename A, typename B>
struct InvokeOf<HRESULT (Interface::*)(A, B)> {
  using First = A;
  using Second = B;
};

// A completion or event handler of ours: the engine calls Invoke, which calls a function.
template <typename Interface>
class Handler final : public ComObject<Interface> {
  using First = typename InvokeOf<decltype(&Interface::Invoke)>::First;
  using Second = typename InvokeOf<decltype(&Interface::Invoke)>::Second;

 public:
  using Function = std::function<HRESULT(First, Second)>;
  explicit Handler(Function function) : function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(First first, Second second) override {
    // Nothing may unwind into the engine: what we cannot handle ends the program here.
    try {
      return function_(first, second);
    } catch (const std::exception& error) {
      fatal(std::string("a web view event could not be handled: ") + error.what());
    } catch (...) {
      fatal("a web view event could not be handled");
    }
  }

 private:
  Function function_;
};

template <typename Interface>
ComPtr<Interface> make_handler(typename Handler<Interface>::Function function) {
  return ComPtr<Interface>::adopt(new Handler<Interface>(std::move(function)));
}

// The engine's options for a new environment: only what the definition asks beyond the
// defaults. The engine reads them while it makes the environment.
class EnvironmentOptions final : public ComObject<wv::ICoreWebView2EnvironmentOptions> {
 public:
  explicit EnvironmentOptions(std::wstring arguments) : arguments_(std::move(arguments)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copy_out(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    arguments_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    // The oldest runtime whose interfaces we rely on.
    return copy_out(to_utf16(detail::webview_runtime::kOldestUsable.text()).value_or(L""), value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
    return E_NOTIMPL;
  }

 private:
  std::wstring arguments_;
};

// ---- Small helpers ----------------------------------------------------------------------------

// A string the engine handed out, which we free.
std::string take(LPWSTR text) {
  std::string copy = text ? to_utf8(text) : std::string();
  CoTaskMemFree(text);
  return copy;
}

std::string origin_of(std::string_view url) { return detail::document_origin(url).value_or(""); }

// The document a URL names: a fragment only moves within it.
std::string_view without_fragment(std::string_view url) { return url.substr(0, url.find('#')); }

// The engine's context menu items by the names it gives them (their English labels in lower
// camel case); every other name is an item that goes.
constexpr std::pair<std::wstring_view, detail::MenuItem> kMenuItemNames[] = {
    {L"cut", detail::MenuItem::cut},
    {L"copy", detail::MenuItem::copy},
    {L"paste", detail::MenuItem::paste},
    {L"pasteAndMatchStyle", detail::MenuItem::paste_as_plain_text},
    {L"pasteAsPlainText", detail::MenuItem::paste_as_plain_text},
    {L"selectAll", detail::MenuItem::select_all},
    {L"undo", detail::MenuItem::undo},
    {L"redo", detail::MenuItem::redo},
    {L"spellCheck", detail::MenuItem::spelling},
    {L"emoji", detail::MenuItem::emoji},
};

detail::MenuItem menu_item_of(wv::ICoreWebView2ContextMenuItem* item) {
  wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind{};
  if (!item || FAILED(item->get_Kind(&kind))) return detail::MenuItem::other;
  if (kind == wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) return detail::MenuItem::separator;
  // A submenu holds more of the engine's own (writing direction, spelling options): it goes.
  if (kind == wv::COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) return detail::MenuItem::other;
  LPWSTR name = nullptr;
  if (FAILED(item->get_Name(&name)) || !name) return detail::MenuItem::other;
  const std::wstring_view given = name;
  detail::MenuItem found = detail::MenuItem::other;
  for (const auto& [each, what] : kMenuItemNames) {
    if (each == given) found = what;
  }
  CoTaskMemFree(name);
  return found;
}

const wchar_t* reason_phrase(int status) {
  switch (status) {
    case 200:
      return L"OK";
    case 404:
      return L"Not Found";
    case 500:
      return L"Internal Server Error";
    default:
      return L"";
  }
}

// Where the engine keeps the persistent profile: the definition's folder, or one named by the
// application's identifier in the user's local application data, which stays on this machine.
Result<std::wstring> user_data_folder(const WindowDefinition& definition,
                                      const AppConfiguration& config) {
  if (definition.data_directory) return definition.data_directory->wstring();
  auto name = to_utf16(detail::profile_name(config));
  if (!name || name->empty()) return fail("the application has no identifier to name its profile");
  PWSTR base = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base);
  if (FAILED(found)) {
    CoTaskMemFree(base);
    return fail_with("cannot find the local application data folder", found);
  }
  std::wstring folder = std::wstring(base) + L"\\" + *name;
  CoTaskMemFree(base);
  return folder;
}

// The bridge's way in on this engine: the top-level document's own channel to the host,
// window.chrome.webview. Answers come back on the same channel in core's framing
// ("<id>:<ok>:<JSON>"); each is handed to the call of its id.
//
// This engine has no script world that page script cannot reach: the page sees the channel too
// and may post whatever it likes on it. That gives it nothing it does not have already. What
// decides is on the native side: the engine reports which document posted (never the message),
// core accepts only a call whose claimed origin is that document's, and the access policy judges
// that origin. Only the top-level document reaches this channel's host event; frames have
// channels of their own that nothing here listens to.
constexpr const char* kPostToNative = R"js((function (channel) {
  if (!channel) return function () { return Promise.reject(new Error('no native channel')); };
  var pending = new Map();
  function idOf(text) { return text.slice(0, Math.max(text.indexOf(':'), 0)); }
  channel.addEventListener('message', function (event) {
    var text = event.data;
    if (typeof text !== 'string') return;
    var id = idOf(text);
    var settle = pending.get(id);
    if (!settle) return;
    pending.delete(id);
    settle(text);
  });
  return function (message) {
    var id = idOf(message.slice(message.indexOf('\n') + 1));
    return new Promise(function (resolve) {
      pending.set(id, resolve);
      channel.postMessage(message);
    });
  };
})(window.chrome && window.chrome.webview))js";

// This engine runs document scripts in every frame, the remote application's included; ours
// are for the top-level document only. Wrapped in a block or a function, a script's top-level
// let, const and class would no longer reach the scripts after it, and a leading "use strict"
// would stop applying. So the script goes in as a string: in a frame it is never compiled at
// all; in the top-level document it runs as a script element, at once and as the classic
// script it is, with its top-level declarations in the document's global scope.
std::wstring top_level_only(const std::string& script) {
  if (!to_utf16(script)) return {};
  std::string wrapped = R"js((function (source) {
  if (window.top !== window) return;
  var element = document.createElementNS('http://www.w3.org/1999/xhtml', 'script');
  element.textContent = source;
  var parent = document.documentElement || document;
  parent.appendChild(element);
  parent.removeChild(element);
})()js";
  wrapped += nlohmann::json(script).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  wrapped += ");\n";
  auto wide = to_utf16(wrapped);
  return wide.value_or(L"");
}

// No request for the local origin may reach the network, where any program on this machine
// could answer for our pages. The request filter keeps them from it where it covers them; this
// engine switch makes the host unresolvable for what it does not cover (an older runtime's
// filter misses frames of other origins and workers). Answered requests are never resolved.
std::string local_host_unresolvable(const std::string& local_origin) {
  auto parsed = Url::parse(local_origin);
  if (!parsed || parsed->hostname().empty()) return {};
  return "--host-resolver-rules=\"MAP " + std::string(parsed->hostname()) + " ~NOTFOUND\"";
}

// How many frame navigations are remembered while under way: frames do not start more than a
// handful at once, and one that never completes must not keep its place for ever.
constexpr std::size_t kFrameNavigationsKept = 64;

}  // namespace

bool frame_could_not_load(wv::COREWEBVIEW2_WEB_ERROR_STATUS status) {
  switch (status) {
    case wv::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case wv::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case wv::COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case wv::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case wv::COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
    case wv::COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case wv::COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
    case wv::COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE:
    case wv::COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case wv::COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case wv::COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case wv::COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
    case wv::COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
    case wv::COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED:
    case wv::COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR:
      return true;
    default:
      // Unknown is what an answer with an HTTP error status (or a stopped load) reports, and the
      // two authentication statuses are such answers too: loads like any other. A cancelled
      // load was given up for another. A status of a later runtime is not judged.
      return false;
  }
}

// ---- The engine's objects of one start ----------------------------------------------------------

struct Win32WebView::Session {
  ComPtr<wv::ICoreWebView2Environment> environment;
  ComPtr<wv::ICoreWebView2Controller> controller;
  ComPtr<wv::ICoreWebView2> webview;
  std::size_t scripts_pending = 0;
  Started started;
};

// A handler that acts only while its start is the current one: the completions and events of
// an earlier start, or of a web view that is gone, change nothing.
template <typename Interface, typename Function>
ComPtr<Interface> Win32WebView::handler_for(const std::shared_ptr<Session>& session,
                                            Function function) {
  return make_handler<Interface>(
      [weak = std::weak_ptr<Session>(session), function = std::move(function)](
          auto first, auto second) -> HRESULT {
        const std::shared_ptr<Session> current = weak.lock();
        if (!current) return S_OK;
        return function(*current, first, second);
      });
}

Result<std::unique_ptr<Win32WebView>> Win32WebView::start(
    Win32Backend& backend, Win32WindowShell& window, const WebViewRuntime& runtime,
    const WindowDefinition& definition, const AppConfiguration& config,
    const detail::PageScripts& scripts, Started started) {
  const wv::CreateEnvironmentWithOptions create = runtime.create_environment();
  auto settings = settings_for(definition, config, scripts, backend.local_origin());
  if (!settings) return std::unexpected(settings.error());
  std::unique_ptr<Win32WebView> view(
      new Win32WebView(backend, window, definition.label, create, std::move(*settings)));
  if (auto began = view->begin(std::move(started)); !began) return std::unexpected(began.error());
  return view;
}

Result<Win32WebView::Settings> Win32WebView::settings_for(const WindowDefinition& definition,
                                                          const AppConfiguration& config,
                                                          const detail::PageScripts& scripts,
                                                          std::string local_origin) {
  if (definition.incognito) return fail("a private web view profile is not supported here");

  Settings settings;
  auto folder = user_data_folder(definition, config);
  if (!folder) return std::unexpected(folder.error());
  settings.user_data_folder = std::move(*folder);
  std::string arguments = definition.additional_browser_args.value_or("");
  if (definition.proxy_url) {
    arguments +=
        (arguments.empty() ? "" : " ") + std::string("--proxy-server=") + *definition.proxy_url;
  }
  const std::string local_rule = local_host_unresolvable(local_origin);
  if (!local_rule.empty()) arguments += (arguments.empty() ? "" : " ") + local_rule;
  auto wide_arguments = to_utf16(arguments);
  if (!wide_arguments) return fail("the browser arguments are not valid UTF-8");
  settings.browser_arguments = std::move(*wide_arguments);

  settings.local_origin = std::move(local_origin);
  settings.remote_origin = origin_of(config.remote_url);
  settings.application_name = definition.title;
  settings.first_page = detail::first_page_address(definition.url, settings.local_origin);
  if (!to_utf16(settings.first_page)) return fail("the first page's URL is not valid UTF-8");

  if (const auto& colour = definition.background_color) {
    // The engine takes opaque or fully transparent colours only.
    const BYTE alpha = colour->alpha == 0 ? 0 : 255;
    settings.background = wv::COREWEBVIEW2_COLOR{alpha, colour->red, colour->green, colour->blue};
  }
  if (definition.user_agent) {
    auto agent = to_utf16(*definition.user_agent);
    if (!agent) return fail("the user agent is not valid UTF-8");
    settings.user_agent = std::move(*agent);
  }
  settings.script = !definition.javascript_disabled;
  settings.devtools = definition.devtools.value_or(false);
  settings.zoom_keys = definition.zoom_hotkeys_enabled;
  settings.shell_takes_drops = definition.drag_drop_enabled;
  settings.bridge = scripts.bridge;
  if (scripts.bridge) {
    settings.document_scripts.push_back(top_level_only(detail::bridge_relay_script(kPostToNative)));
  }
  for (const std::string& script : scripts.scripts)
    settings.document_scripts.push_back(top_level_only(script));
  for (const std::wstring& script : settings.document_scripts) {
    if (script.empty()) return fail("a page script is not valid UTF-8");
  }
  return settings;
}

Win32WebView::Win32WebView(Win32Backend& backend, Win32WindowShell& window, std::string label,
                           wv::CreateEnvironmentWithOptions create, Settings settings)
    : backend_(backend),
      window_(window),
      label_(std::move(label)),
      create_(create),
      settings_(std::move(settings)),
      local_pages_(settings_.local_origin),
      top_(*this, settings_.first_page) {}

Win32WebView::~Win32WebView() {
  backend_.stop_timer(later_timer_);
  close();
}

Result<> Win32WebView::begin(Started started) {
  session_ = std::make_shared<Session>();
  session_->started = std::move(started);
  auto created = handler_for<wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      session_,
      [this](Session& session, HRESULT result, wv::ICoreWebView2Environment* environment) {
        environment_created(session, result, environment);
        return S_OK;
      });
  ComPtr<wv::ICoreWebView2EnvironmentOptions> options;
  if (!settings_.browser_arguments.empty())
    options = ComPtr<wv::ICoreWebView2EnvironmentOptions>::adopt(
        new EnvironmentOptions(settings_.browser_arguments));
  const HRESULT result =
      create_(nullptr, settings_.user_data_folder.c_str(), options.get(), created.get());
  if (FAILED(result)) {
    session_.reset();
    // The loader's answer when no runtime is installed; it then never calls the handler.
    if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
      return fail_with("the web view runtime is missing: no WebView2 runtime is installed", result);
    return fail_with("cannot create the web view environment", result);
  }
  return {};
}

void Win32WebView::environment_created(Session& session, HRESULT result,
                                       wv::ICoreWebView2Environment* environment) {
  if (FAILED(result) || !environment) {
    finish(session, fail_with("cannot create the web view environment",
                              FAILED(result) ? result : E_POINTER));
    return;
  }
  session.environment = ComPtr<wv::ICoreWebView2Environment>(environment);
  auto made = handler_for<wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      session_,
      [this](Session& current, HRESULT made_result, wv::ICoreWebView2Controller* controller) {
        controller_created(current, made_result, controller);
        return S_OK;
      });
  const HRESULT asked = environment->CreateCoreWebView2Controller(window_.hwnd(), made.get());
  if (FAILED(asked)) finish(session, fail_with("cannot create the web view controller", asked));
}

void Win32WebView::controller_created(Session& session, HRESULT result,
                                      wv::ICoreWebView2Controller* controller) {
  if (FAILED(result) || !controller) {
    finish(session,
           fail_with("cannot create the web view controller", FAILED(result) ? result : E_POINTER));
    return;
  }
  session.controller = ComPtr<wv::ICoreWebView2Controller>(controller);
  if (HRESULT got = controller->get_CoreWebView2(session.webview.put());
      FAILED(got) || !session.webview) {
    finish(session,
           fail_with("cannot reach the web view of its controller", FAILED(got) ? got : E_POINTER));
    return;
  }
  Result<> ready = configure(session);
  if (ready) ready = listen(session);
  if (ready) ready = add_document_scripts(session);
  if (!ready) finish(session, std::move(ready));
}

Result<> Win32WebView::configure(Session& session) {
  // All of it before the first navigation: the view shows its colour, never white, until the
  // page paints, and the page never runs under other settings.
  ComPtr<wv::ICoreWebView2Controller2> controller2;
  if (settings_.background && SUCCEEDED(wv::query(session.controller.get(), controller2.put()))) {
    if (HRESULT set = controller2->put_DefaultBackgroundColor(*settings_.background); FAILED(set))
      return fail_with("cannot set the web view's background colour", set);
  }
  // Files dropped on the window are the shell's: the page does not take them.
  ComPtr<wv::ICoreWebView2Controller4> controller4;
  if (settings_.shell_takes_drops &&
      SUCCEEDED(wv::query(session.controller.get(), controller4.put()))) {
    if (HRESULT set = controller4->put_AllowExternalDrop(FALSE); FAILED(set))
      return fail_with("cannot keep dropped files from the page", set);
  }

  ComPtr<wv::ICoreWebView2Settings> settings;
  if (HRESULT got = session.webview->get_Settings(settings.put()); FAILED(got) || !settings)
    return fail_with("cannot reach the web view's settings", got);
  struct Flag {
    HRESULT (wv::ICoreWebView2Settings::*put)(BOOL);
    bool value;
  };
  // The engine's context menu is filtered item by item where the runtime can say what each
  // item is (ContextMenuRequested). An older runtime cannot: it shows no menu at all, editing
  // items included (their keys still work).
  ComPtr<wv::ICoreWebView2_11> webview11;
  const bool filtered_menus = SUCCEEDED(wv::query(session.webview.get(), webview11.put()));
  const Flag flags[] = {
      {&wv::ICoreWebView2Settings::put_IsScriptEnabled, settings_.script},
      // The bridge's channel; without a bridge, pages have nothing to say to the host.
      {&wv::ICoreWebView2Settings::put_IsWebMessageEnabled, settings_.bridge},
      {&wv::ICoreWebView2Settings::put_AreDevToolsEnabled, settings_.devtools},
      {&wv::ICoreWebView2Settings::put_IsStatusBarEnabled, false},
      {&wv::ICoreWebView2Settings::put_IsZoomControlEnabled, settings_.zoom_keys},
      // Our pages reach the native side through the bridge only.
      {&wv::ICoreWebView2Settings::put_AreHostObjectsAllowed, false},
      // Script dialogs are the window's to show (ScriptDialogOpening), never the engine's,
      // which would speak for the window with a page's address in its title.
      {&wv::ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled, false},
      {&wv::ICoreWebView2Settings::put_AreDefaultContextMenusEnabled, filtered_menus},
  };
  for (const Flag& flag : flags) {
    if (HRESULT set = (settings.get()->*flag.put)(flag.value ? TRUE : FALSE); FAILED(set))
      return fail_with("cannot apply the web view's settings", set);
  }
  // A window of the application, not a browser: no find bar, printing, reloading or history
  // keys of the engine's own (the Linux engine has none either). Older runtimes lack the switch.
  ComPtr<wv::ICoreWebView2Settings3> settings3;
  if (SUCCEEDED(wv::query(settings.get(), settings3.put())))
    (void)settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  if (settings_.user_agent) {
    ComPtr<wv::ICoreWebView2Settings2> settings2;
    if (FAILED(wv::query(settings.get(), settings2.put())) ||
        FAILED(settings2->put_UserAgent(settings_.user_agent->c_str())))
      return fail("cannot set the web view's user agent");
  }
  return {};
}

// Subscribes `react`, a member of this view, to the event that `add` subscribes to on
// `source`. It gets the event's args, after the start's objects when it asks for them too.
template <typename Source, typename Interface, typename React>
Result<> Win32WebView::subscribe(std::type_identity_t<Source>* source,
                                 HRESULT (Source::*add)(Interface*, EventRegistrationToken*),
                                 React react, const char* what) {
  auto handler =
      handler_for<Interface>(session_, [this, react](Session& session, auto*, auto* args) {
        if constexpr (std::is_invocable_v<React, Win32WebView*, Session&, decltype(args)>)
          std::invoke(react, this, session, args);
        else
          std::invoke(react, this, args);
        return S_OK;
      });
  EventRegistrationToken token{};
  if (HRESULT added = (source->*add)(handler.get(), &token); FAILED(added))
    return fail_with(std::string("cannot listen to the web view's ") + what, added);
  return {};
}

Result<> Win32WebView::listen(Session& session) {
  using View = wv::ICoreWebView2;
  View* webview = session.webview.get();
  Result<> ok = subscribe(webview, &View::add_NavigationStarting,
                          &Win32WebView::navigation_starting, "navigations");
  if (ok)
    ok = subscribe(webview, &View::add_ContentLoading, &Win32WebView::content_loading, "documents");
  if (ok)
    ok = subscribe(webview, &View::add_NavigationCompleted, &Win32WebView::navigation_completed,
                   "loads");
  // Every runtime raises these for the frames inside the page, the remote application's among
  // them. They do not say which frame, and need not: the loader page judges by the address. The
  // per-frame events need ICoreWebView2_4 and ICoreWebView2Frame2, which older runtimes refuse,
  // and reach frames inside frames only with ICoreWebView2Frame7.
  if (ok)
    ok = subscribe(webview, &View::add_FrameNavigationStarting,
                   &Win32WebView::frame_navigation_starting, "frame navigations");
  if (ok)
    ok = subscribe(webview, &View::add_FrameNavigationCompleted,
                   &Win32WebView::frame_navigation_completed, "frame loads");
  if (ok)
    ok = subscribe(webview, &View::add_WebResourceRequested, &Win32WebView::resource_requested,
                   "requests");
  if (ok) ok = filter_local_requests(webview);
  if (ok && settings_.bridge)
    ok = subscribe(webview, &View::add_WebMessageReceived, &Win32WebView::message_received,
                   "messages");
  if (ok)
    ok = subscribe(webview, &View::add_NewWindowRequested, &Win32WebView::new_window_requested,
                   "new windows");
  if (ok)
    ok = subscribe(webview, &View::add_ProcessFailed, &Win32WebView::process_failed,
                   "process failures");
  if (ok)
    ok = subscribe(webview, &View::add_ScriptDialogOpening, &Win32WebView::script_dialog_opening,
                   "script dialogs");

  // No download is ever taken (content_rules.hpp): each is cancelled as it starts, which the
  // engine promises saves nothing and shows no dialog. A runtime without this event saves every
  // download to the user's download folder and shows its own download dialog; nothing else
  // reaches downloads there (a top-level navigation to one is already turned away before its
  // request, but a frame's download or a link's download attribute asks nothing), so that
  // runtime keeps its default.
  ComPtr<wv::ICoreWebView2_4> webview4;
  if (ok && SUCCEEDED(wv::query(webview, webview4.put())))
    ok = subscribe(webview4.get(), &wv::ICoreWebView2_4::add_DownloadStarting,
                   &Win32WebView::download_starting, "downloads");
  // Without this event configure() has switched the engine's menu off altogether.
  ComPtr<wv::ICoreWebView2_11> webview11;
  if (ok && SUCCEEDED(wv::query(webview, webview11.put())))
    ok = subscribe(webview11.get(), &wv::ICoreWebView2_11::add_ContextMenuRequested,
                   &Win32WebView::context_menu_requested, "menus");
  return ok;
}

Result<> Win32WebView::filter_local_requests(wv::ICoreWebView2* webview) {
  // Every request to the local origin, of any kind, is answered from the asset table. The
  // engine matches a filter against the whole address once it has normalised it, which keeps
  // user info: "http://user@app.localhost/..." needs a filter of its own, or it would go to the
  // network, where any program on this machine could answer for our pages.
  //
  // Whoever sends it: the older form of the filter covers only the main frame and frames of its
  // origin, so where the runtime has the form with request sources, that one is used, for every
  // source (frames of any origin, workers). Without it, the engine switch in settings_for keeps
  // what the filter misses from the network.
  ComPtr<wv::ICoreWebView2_22> webview22;
  const bool every_source = SUCCEEDED(wv::query(webview, webview22.put()));
  const std::string& origin = settings_.local_origin;
  const std::size_t host = origin.find("://") + 3;
  for (const std::string& filter :
       {origin + "/*", origin.substr(0, host) + "*@" + origin.substr(host) + "/*"}) {
    const std::wstring wide = to_utf16(filter).value_or(L"");
    const HRESULT added = every_source
                              ? webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                                    wide.c_str(), wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                                    wv::COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL)
                              : webview->AddWebResourceRequestedFilter(
                                    wide.c_str(), wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(added))
      return fail_with("cannot listen to the web view's requests to the local origin", added);
  }
  return {};
}

Result<> Win32WebView::add_document_scripts(Session& session) {
  // The engine registers each script later; only once all have been registered are they sure
  // to run in the next document, so the first page waits for the last of them.
  session.scripts_pending = settings_.document_scripts.size();
  if (session.scripts_pending == 0) {
    finish(session, {});
    return {};
  }
  for (const std::wstring& script : settings_.document_scripts) {
    auto added = handler_for<wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        session_, [this](Session& current, HRESULT result, LPCWSTR) {
          if (FAILED(result)) {
            finish(current, fail_with("cannot add the page scripts", result));
          } else if (current.scripts_pending > 0 && --current.scripts_pending == 0) {
            finish(current, {});
          }
          return S_OK;
        });
    const HRESULT asked =
        session.webview->AddScriptToExecuteOnDocumentCreated(script.c_str(), added.get());
    if (FAILED(asked)) return fail_with("cannot add the page scripts", asked);
  }
  return {};
}

void Win32WebView::finish(Session& session, Result<> outcome) {
  if (Started started = std::exchange(session.started, nullptr)) started(std::move(outcome));
}

void Win32WebView::load_first_page() { top_.start(); }

// ---- Events ------------------------------------------------------------------------------------

void Win32WebView::navigation_starting(wv::ICoreWebView2NavigationStartingEventArgs* args) {
  // This event is the top-level frame's only (frames have their own), and comes before the
  // navigation's request is sent: what is cancelled here sends nothing, a form's body neither.
  // TopLevelDocuments decides what may take the frame; the host hands what may not to the
  // desktop when the opener's scope lets it out.
  LPWSTR uri = nullptr;
  const std::string target = SUCCEEDED(args->get_Uri(&uri)) ? take(uri) : std::string();
  if (top_.admit(target)) return;
  (void)args->put_Cancel(TRUE);
  // Handed over from the loop: every navigation waits until this handler has returned.
  backend_.post([this, weak = std::weak_ptr<Session>(session_), target] {
    if (weak.lock()) backend_.host().turned_away(*this, target);
  });
}

void Win32WebView::content_loading(wv::ICoreWebView2ContentLoadingEventArgs* args) {
  // A new document in the top-level frame: its process answers.
  top_.answered();
  UINT64 navigation = 0;
  if (args && SUCCEEDED(args->get_NavigationId(&navigation))) committed_navigation_ = navigation;
  // The engine's own error page for a navigation that failed, under the failed address: none
  // of ours, and nothing is evaluated in it. What waits for a document of ours goes on waiting.
  BOOL error_page = FALSE;
  error_page_ = args && SUCCEEDED(args->get_IsErrorPage(&error_page)) && error_page;
  if (error_page_) return;
  document_shown(without_fragment(url()));
}

void Win32WebView::frame_navigation_starting(wv::ICoreWebView2NavigationStartingEventArgs* args) {
  // The address the frame asked for, kept until its navigation completes; a redirect starts
  // again under the same navigation and keeps the first address, as the frame's page knows it.
  UINT64 navigation = 0;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_NavigationId(&navigation)) || FAILED(args->get_Uri(&uri))) return;
  std::string address = take(uri);
  for (const auto& [each, kept] : frame_navigations_) {
    if (each == navigation) return;
  }
  if (frame_navigations_.size() == kFrameNavigationsKept)
    frame_navigations_.erase(frame_navigations_.begin());
  frame_navigations_.emplace_back(navigation, std::move(address));
}

void Win32WebView::frame_navigation_completed(wv::ICoreWebView2NavigationCompletedEventArgs* args) {
  UINT64 navigation = 0;
  if (FAILED(args->get_NavigationId(&navigation))) return;
  auto found = std::ranges::find_if(frame_navigations_,
                                    [&](const auto& each) { return each.first == navigation; });
  if (found == frame_navigations_.end()) return;
  const std::string address = std::move(found->second);
  frame_navigations_.erase(found);
  BOOL success = TRUE;
  wv::COREWEBVIEW2_WEB_ERROR_STATUS status = wv::COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  if (FAILED(args->get_IsSuccess(&success)) || success || FAILED(args->get_WebErrorStatus(&status)))
    return;
  // The engine's error page holds no frame of ours: what would be told would wait for the
  // next document of ours and be told to it, about a frame it never had.
  if (frame_could_not_load(status) && !error_page_)
    backend_.host().frame_load_failed(*this, address);
}

void Win32WebView::navigation_completed(wv::ICoreWebView2NavigationCompletedEventArgs* args) {
  BOOL success = FALSE;
  UINT64 navigation = 0;
  if (FAILED(args->get_IsSuccess(&success)) || !success) return;
  top_.answered();
  // A document that took the top-level frame with no ContentLoading of its own (about:blank, say)
  // is checked now.
  const std::string shown(without_fragment(url()));
  if (SUCCEEDED(args->get_NavigationId(&navigation)) && navigation != committed_navigation_ &&
      !top_.documents().may_hold(shown))
    document_shown(shown);
}

void Win32WebView::document_shown(std::string_view url) { top_.committed(url); }

void Win32WebView::resource_requested(Session& session,
                                      wv::ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<wv::ICoreWebView2WebResourceRequest> request;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Request(request.put())) || !request || FAILED(request->get_Uri(&uri)))
    return;
  const std::string url = take(uri);
  // The filters are wildcards; only the local origin is served (local_origin.hpp), anything else
  // goes on to the network as if no filter had seen it.
  if (!local_pages_.contains(url)) return;

  const AssetResponse answer = backend_.host().serve_asset(url);
  std::string headers;
  for (const auto& [name, value] : answer.headers) {
    // The engine takes the raw header text with one header a line.
    if (!headers.empty()) headers += "\n";
    headers += name + ": " + value;
  }
  static const BYTE nothing = 0;
  ComPtr<IStream> body = ComPtr<IStream>::adopt(SHCreateMemStream(
      answer.body.empty() ? &nothing : answer.body.data(), static_cast<UINT>(answer.body.size())));
  auto wide_headers = to_utf16(headers);
  // A request of the local origin never goes on to the network, where any program listening on
  // this machine could answer for our pages: what cannot be answered in full is an error.
  int status = answer.status;
  if (!body || !wide_headers) {
    status = 500;
    body = ComPtr<IStream>();
    wide_headers = std::wstring();
  }
  ComPtr<wv::ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(session.environment->CreateWebResourceResponse(
          body.get(), status, reason_phrase(status), wide_headers->c_str(), response.put())))
    (void)args->put_Response(response.get());
}

void Win32WebView::message_received(wv::ICoreWebView2WebMessageReceivedEventArgs* args) {
  // Only the top-level document posts here: its process answers.
  top_.answered();
  // The document that posted, as the engine knows it; what the message claims is checked
  // against it in core.
  LPWSTR source = nullptr;
  if (FAILED(args->get_Source(&source))) return;
  const std::string document_url = take(source);
  // The script half posts strings only: anything else did not come from it and has no call id
  // an answer could go to.
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text))) return;
  const std::string message = take(text);

  detail::BridgeReply reply = [weak = std::weak_ptr<Session>(session_)](std::string answer) {
    const std::shared_ptr<Session> current = weak.lock();
    auto wide = to_utf16(answer);
    if (!current || !current->webview || !wide) return;
    (void)current->webview->PostWebMessageAsString(wide->c_str());
  };
  // Carried out from the loop, once the engine has its answer: a command may hand a URL to the
  // desktop or start a move, which have no place inside the engine's call. Calls keep their
  // order, and one whose document has gone by then is refused (bridge.cpp).
  // The loop's tasks are copyable; the one answer is not, so the task holds it.
  auto answer = std::make_shared<detail::BridgeReply>(std::move(reply));
  backend_.post([this, weak = std::weak_ptr<Session>(session_), document_url, message, answer] {
    if (weak.lock())
      backend_.host().bridge_message(*this, document_url, message, std::move(*answer));
  });
}

void Win32WebView::new_window_requested(wv::ICoreWebView2NewWindowRequestedEventArgs* args) {
  // Never a window of the engine's own; the host decides whether the URL goes to the desktop.
  (void)args->put_Handled(TRUE);
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Uri(&uri))) return;
  // Handed over from the loop, once the engine has its answer.
  backend_.post([this, weak = std::weak_ptr<Session>(session_), url = take(uri)] {
    if (weak.lock()) backend_.host().turned_away(*this, url);
  });
}

void Win32WebView::process_failed(Session& session, wv::ICoreWebView2ProcessFailedEventArgs* args) {
  wv::COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind))) return;
  switch (kind) {
    case wv::COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      // Every object of this start is dead now. Started again from the loop, outside the
      // engine's call.
      top_.engine_failed(/*whole_engine=*/true, detail::TopFrame::Clock::now());
      return;
    case wv::COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      // The engine reports this every few seconds for as long as the page's process does not
      // answer; a busy page is left alone until HangWatch calls it hung. The engine has no way
      // to end a renderer; its reference for this kind says the application can "reload the
      // page, or navigate away", and navigating to the first page again is what a crash gets,
      // under the same crash rule: end_page_process does nothing here.
      if (session.webview) top_.unanswered(detail::TopFrame::Clock::now());
      return;
    case wv::COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    case wv::COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED:
      // The page, or the remote application's frame in it, shows the engine's error page or
      // nothing at all: the first page again frames the application afresh.
      if (session.webview)
        top_.engine_failed(/*whole_engine=*/false, detail::TopFrame::Clock::now());
      return;
    default:
      // The engine starts its other helper processes again by itself.
      return;
  }
}

void Win32WebView::script_dialog_opening(wv::ICoreWebView2ScriptDialogOpeningEventArgs* args) {
  wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND kind{};
  if (FAILED(args->get_Kind(&kind))) return;
  // A page asking to stay while the window loads its own page again is let go.
  if (kind == wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD) {
    (void)args->Accept();
    return;
  }
  // The engine says which document asked: only the application's own origins may, and the
  // title says whose dialog it is. Refused, the dialog is left unaccepted: alert returns,
  // confirm is false, prompt null. So is one that asks while another is showing, which would
  // otherwise stack dialogs on the window.
  LPWSTR uri = nullptr;
  const std::string asking = SUCCEEDED(args->get_Uri(&uri)) ? take(uri) : std::string();
  const auto title = detail::script_dialog_title(origin_of(asking), settings_.application_name,
                                                 settings_.local_origin, settings_.remote_origin);
  if (!title || dialog_showing_) return;

  ScriptDialogKind shown = ScriptDialogKind::alert;
  if (kind == wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM) shown = ScriptDialogKind::confirm;
  if (kind == wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT) shown = ScriptDialogKind::prompt;
  ScriptDialogText text;
  text.title = to_utf16(*title).value_or(L"");
  LPWSTR message = nullptr;
  if (SUCCEEDED(args->get_Message(&message)) && message) text.message = message;
  CoTaskMemFree(message);
  LPWSTR default_text = nullptr;
  if (SUCCEEDED(args->get_DefaultText(&default_text)) && default_text)
    text.default_text = default_text;
  CoTaskMemFree(default_text);

  // Shown from the loop, not inside the engine's call: the dialog runs a message loop of its
  // own, and the engine waits for the deferral instead.
  ComPtr<wv::ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return;
  dialog_showing_ = true;
  const bool posted =
      backend_.post([this, weak = std::weak_ptr<Session>(session_), shown, text = std::move(text),
                     keep = ComPtr<wv::ICoreWebView2ScriptDialogOpeningEventArgs>(args), deferral] {
        std::optional<std::wstring> answer;
        if (!weak.expired()) answer = show_script_dialog(window_.hwnd(), shown, text);
        dialog_showing_ = false;
        // The window may have gone meanwhile; its engine then no longer listens.
        if (answer && !weak.expired()) {
          if (shown == ScriptDialogKind::prompt) (void)keep->put_ResultText(answer->c_str());
          (void)keep->Accept();
        }
        (void)deferral->Complete();
      });
  if (!posted) {
    dialog_showing_ = false;
    (void)deferral->Complete();
  }
}

void Win32WebView::download_starting(wv::ICoreWebView2DownloadStartingEventArgs* args) {
  (void)args->put_Cancel(TRUE);
}

void Win32WebView::context_menu_requested(wv::ICoreWebView2ContextMenuRequestedEventArgs* args) {
  // Only editing stays (content_rules.hpp); a menu that cannot be read, or that has nothing
  // left, does not show at all.
  ComPtr<wv::ICoreWebView2ContextMenuItemCollection> items;
  UINT32 count = 0;
  if (FAILED(args->get_MenuItems(items.put())) || !items || FAILED(items->get_Count(&count))) {
    (void)args->put_Handled(TRUE);
    return;
  }
  std::vector<detail::MenuItem> kinds;
  for (UINT32 i = 0; i < count; ++i) {
    ComPtr<wv::ICoreWebView2ContextMenuItem> item;
    kinds.push_back(SUCCEEDED(items->GetValueAtIndex(i, item.put())) ? menu_item_of(item.get())
                                                                     : detail::MenuItem::other);
  }
  const std::vector<bool> kept = detail::kept_menu_items(kinds);
  bool any = false;
  // From the end, so that each index still names the item it named.
  for (UINT32 i = count; i-- > 0;) {
    if (kept[i]) {
      any = true;
    } else if (FAILED(items->RemoveValueAtIndex(i))) {
      (void)args->put_Handled(TRUE);
      return;
    }
  }
  if (!any) (void)args->put_Handled(TRUE);
}

void Win32WebView::start_again(std::wstring url) {
  // Nothing of the old start can be closed or released cleanly any more: it is only let go.
  auto began = begin([this, url = std::move(url)](Result<> started) {
    if (!started)
      fatal("the web view could not be made again after its browser process ended: " +
            started.error().message);
    resize(window_.client_bounds());
    if (session_ && session_->webview) (void)session_->webview->Navigate(url.c_str());
  });
  if (!began)
    fatal("the web view could not be made again after its browser process ended: " +
          began.error().message);
}

// ---- What the top-level frame asks of the engine ------------------------------------------------

void Win32WebView::evaluate_now(const std::string& script) {
  // The engine's error page is no document of ours.
  if (error_page_) {
    evaluated_ = fail("the web view shows the engine's error page");
    return;
  }
  evaluated_ = run_script(script);
}

void Win32WebView::load(const std::string& url, bool new_engine) {
  auto wide = to_utf16(url);
  if (!wide) return;
  if (new_engine) {
    start_again(std::move(*wide));
    return;
  }
  if (session_ && session_->webview) (void)session_->webview->Navigate(wide->c_str());
}

void Win32WebView::run_later(detail::TopFrame::Clock::duration delay, std::function<void()> then) {
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count();
  later_timer_ =
      backend_.start_timer(static_cast<unsigned>(milliseconds), [this, then = std::move(then)] {
        later_timer_ = 0;
        then();
      });
}

void Win32WebView::end_page_process() {
  // The engine has no way to end a renderer: the reload that follows navigates away from it.
}

// ---- The web view as the platform sees it ----------------------------------------------------

Window& Win32WebView::window() { return window_; }

Result<> Win32WebView::evaluate_script(std::string script) {
  // Run at once, the evaluation's outcome is evaluated_; one that waits for the first document
  // has none yet.
  evaluated_ = {};
  top_.evaluate(std::move(script));
  return std::exchange(evaluated_, {});
}

Result<> Win32WebView::run_script(const std::string& script) {
  if (!session_ || !session_->webview) return fail("the web view is being made again");
  auto wide = to_utf16(script);
  if (!wide) return fail("the script is not valid UTF-8");
  // The script's own outcome is not reported; the handler only lets the engine finish.
  auto done = make_handler<wv::ICoreWebView2ExecuteScriptCompletedHandler>(
      [](HRESULT, LPCWSTR) { return S_OK; });
  if (HRESULT asked = session_->webview->ExecuteScript(wide->c_str(), done.get()); FAILED(asked))
    return fail_with("cannot evaluate the script", asked);
  return {};
}

std::string Win32WebView::url() const {
  LPWSTR source = nullptr;
  if (!session_ || !session_->webview || FAILED(session_->webview->get_Source(&source))) return {};
  return take(source);
}

Result<WebViewBounds> Win32WebView::bounds() const {
  // The view fills the client area.
  const RECT client = window_.client_bounds();
  return WebViewBounds{{0, 0},
                       {static_cast<std::uint32_t>(client.right - client.left),
                        static_cast<std::uint32_t>(client.bottom - client.top)}};
}

Result<> Win32WebView::toggle_devtools() {
  if (!settings_.devtools) return {};
  // The engine opens its developer tools in a window of their own and closes them from there.
  if (!session_ || !session_->webview) return fail("the web view is being made again");
  if (HRESULT opened = session_->webview->OpenDevToolsWindow(); FAILED(opened))
    return fail_with("cannot open the developer tools", opened);
  return {};
}

void Win32WebView::resize(const RECT& client) {
  if (session_ && session_->controller) (void)session_->controller->put_Bounds(client);
}

void Win32WebView::set_visible(bool visible) {
  if (session_ && session_->controller)
    (void)session_->controller->put_IsVisible(visible ? TRUE : FALSE);
}

void Win32WebView::moved() {
  if (session_ && session_->controller)
    (void)session_->controller->NotifyParentWindowPositionChanged();
}

void Win32WebView::focus() {
  if (session_ && session_->controller)
    (void)session_->controller->MoveFocus(wv::COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void Win32WebView::close() {
  // The window is going: the engine lets go of it and raises nothing more.
  if (!session_) return;
  if (session_->controller) (void)session_->controller->Close();
  session_.reset();
}

}  // namespace platform::win32
