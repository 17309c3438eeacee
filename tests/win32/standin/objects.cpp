#include "objects.hpp"

#include <algorithm>
#include <cstdio>
#include <cwctype>

#include "../live/page.hpp"

namespace standin {

namespace {

// Shorthand for the process-wide Engine singleton that owns the generation, the scenario, the id
// counters and the posted-task queue.
Engine& engine() { return Engine::get(); }

// Formats a window handle for the trace as lower-case hex with a "0x" prefix, so a handle of
// 0x1234 becomes "0x1234". Twenty-four chars hold "0x", sixteen hex digits and the terminator.
std::string window_text(HWND window) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
  return text;
}

// Formats a RECT as "left,top,right,bottom"; for example {0,0,800,600} becomes "0,0,800,600".
std::string rect_text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// Filters match the whole URL; '*' stands for any run of characters.
bool wildcard_match(std::wstring_view pattern, std::wstring_view text) {
  // Greedy match with one backtrack point. `star` remembers the latest '*' and `resume` the text
  // index that star began absorbing from. On a mismatch the star takes one more character and
  // matching restarts after it. Tracing pattern "a*c" over "abcbc": 'a' matches, the star is seen,
  // 'c' fails at 'b' and the star grows. 'c' then matches at index 2 but text remains, so the star
  // grows again and 'c' finally matches at index 4, giving true. Matching is case-sensitive.
  std::size_t p = 0, t = 0, star = std::wstring_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  // Stars left over at the end of the pattern match nothing, so "http*" matches "http". Any other
  // unconsumed pattern character means failure, and an empty pattern matches only empty text.
  return p == pattern.size();
}

// Whether the engine's switches make `host` unresolvable: a --host-resolver-rules rule
// "MAP <host> ~NOTFOUND" (or "MAP * ~NOTFOUND"). The rest of the switch's grammar is not modelled.
bool host_unresolvable(const std::wstring& arguments, std::wstring_view host) {
  // The switch name including '=', so the value starts right after it.
  static constexpr std::wstring_view kSwitch = L"--host-resolver-rules=";
  // Only the first occurrence of the switch in the argument string is examined.
  std::size_t at = arguments.find(kSwitch);
  if (at == std::wstring::npos) return false;
  std::wstring_view rules = std::wstring_view(arguments).substr(at + kSwitch.size());
  // A quoted value runs to the next quote; an unquoted one stops at the first space. For example
  // `--host-resolver-rules="MAP a.test ~NOTFOUND,MAP b.test x"` leaves the rule list `MAP a.test
  // ~NOTFOUND,MAP b.test x`.
  if (!rules.empty() && rules.front() == L'"') {
    rules.remove_prefix(1);
    rules = rules.substr(0, rules.find(L'"'));
  } else {
    rules = rules.substr(0, rules.find(L' '));
  }
  // Each pass splits off one comma-separated rule and trims its surrounding spaces. When no comma
  // remains, `rules` becomes empty so the loop ends after the last rule.
  while (!rules.empty()) {
    std::size_t comma = rules.find(L',');
    std::wstring_view rule = rules.substr(0, comma);
    rules = comma == std::wstring_view::npos ? std::wstring_view() : rules.substr(comma + 1);
    while (!rule.empty() && rule.front() == L' ') rule.remove_prefix(1);
    while (!rule.empty() && rule.back() == L' ') rule.remove_suffix(1);
    // A rule matches only if its text is exactly "MAP <host> ~NOTFOUND" or "MAP * ~NOTFOUND" with
    // single spaces. The host passed in is already lower-cased by host_of, while the rule text is
    // not.
    for (std::wstring_view pattern : {host, std::wstring_view(L"*")}) {
      if (rule == L"MAP " + std::wstring(pattern) + L" ~NOTFOUND") return true;
    }
  }
  return false;
}

// The host of a URL, lower-cased; empty when it has none.
std::wstring host_of(const std::wstring& uri) {
  // With no "://" there is no authority, so a URI such as "about:blank" yields an empty host.
  std::size_t start = uri.find(L"://");
  if (start == std::wstring::npos) return {};
  // Skips the three characters of "://" so `start` points at the authority.
  start += 3;
  // The authority ends at the first '/', '?' or '#'; when there is none, substr with npos takes
  // the rest of the string.
  std::size_t end = uri.find_first_of(L"/?#", start);
  std::wstring authority = uri.substr(start, end == std::wstring::npos ? end : end - start);
  if (std::size_t at = authority.rfind(L'@'); at != std::wstring::npos) authority.erase(0, at + 1);
  // Cuts the port at the first ':', so "Example.COM:8443" becomes "Example.COM" and then
  // "example.com" after lower-casing.
  authority = authority.substr(0, authority.find(L':'));
  for (wchar_t& c : authority) c = static_cast<wchar_t>(towlower(c));
  return authority;
}

// Maps a request's source to the filter bit that must be set for it: top pages and frames both
// need the DOCUMENT bit. The masked value converts to bool, so any set bit counts.
bool covers(wv::COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources, RequestSource source) {
  switch (source) {
    case RequestSource::page:
    case RequestSource::frame:
      return sources & wv::COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
    case RequestSource::shared_worker:
      return sources & wv::COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER;
    case RequestSource::service_worker:
      return sources & wv::COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER;
  }
  // Reached only for a value outside the enumerators listed in the switch; such a source is never
  // covered.
  return false;
}

// Shared by the BOOL getters: a null out-pointer gives E_POINTER, otherwise the value is written
// and S_OK returned.
HRESULT out_flag(BOOL value, BOOL* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace

// Traces a QueryInterface that was refused, naming the object and the interface GUID.
void record_unknown_interface(const char* object, REFIID iid) {
  Line("query").word("object", object).word("iid", guid_text(iid)).word("answer", "no-interface");
}

// Event tokens start at 1 and rise by one for every registration made through this function,
// across all objects.
std::int64_t next_token() {
  static std::int64_t last = 0;
  return ++last;
}

// Checks that a handler answers both IUnknown and the interface it claims. Each interface obtained
// is released at once. A fault is reported for each one that fails, and checking continues, so
// both failures can be reported.
bool handler_answers(IUnknown* handler, REFIID iid, const char* where) {
  bool answers = true;
  for (REFIID asked : {IID_IUnknown, iid}) {
    IUnknown* found = nullptr;
    if (SUCCEEDED(handler->QueryInterface(asked, reinterpret_cast<void**>(&found))) && found) {
      found->Release();
    } else {
      fault(std::string("the object handed to ") + where + " does not answer " + guid_text(asked));
      answers = false;
    }
  }
  return answers;
}

HRESULT record_registration(const char* method, const void* handler,
                            EventRegistrationToken* token) {
  // Either pointer being null is reported as a fault and refused before any token is consumed.
  if (!handler || !token) {
    fault(std::string(method) + " without a handler or a token");
    return E_POINTER;
  }
  token->value = next_token();
  Line(std::string("call ") + method).number("token", token->value).word("raised", "never");
  return S_OK;
}

// Removal of a never-raised event only traces the token; unknown tokens are accepted.
HRESULT record_removal(const char* method, EventRegistrationToken token) {
  Line(std::string("call ") + method).number("token", token.value);
  return S_OK;
}

// Methods routed here skip admit, so they answer E_NOTIMPL whatever the generation or the closed
// state.
HRESULT unsupported(const char* method) {
  Line("unsupported").word("method", method);
  return E_NOTIMPL;
}

// ---- Environment -----------------------------------------------------------------------------

HRESULT Environment::CreateCoreWebView2Controller(
    HWND parent, wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  // The same interface-qualified name is used both for admission and for the trace line.
  static constexpr char method[] = "ICoreWebView2Environment::CreateCoreWebView2Controller";
  if (HRESULT refused = engine().admit(method, generation_); FAILED(refused)) return refused;
  // Whether the parent is a window is recorded now; the posted task checks it again because the
  // window may be destroyed before that task runs.
  Line(std::string("call ") + method)
      .word("parent", window_text(parent))
      .flag("parent_is_window", IsWindow(parent));
  // A null handler is refused after the call line is written, so the attempt still appears in the
  // trace.
  if (!handler) {
    fault("CreateCoreWebView2Controller without a handler");
    return E_POINTER;
  }
  handler_answers(handler, handler->iid, method);
  // These references keep the environment and the handler alive until the posted task has run,
  // even if the host releases its own references first.
  Ref<Environment> self(this);
  Ref<wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> keep(handler);
  // Creation completes asynchronously: the host's call returns S_OK first, and the handler runs on
  // a later turn.
  engine().post([self, keep, parent] {
    HRESULT result = S_OK;
    // A scenario-forced failure takes precedence over an invalid parent; either way the handler
    // receives the failure with a null controller.
    if (engine().scenario().controller_fails) {
      result = *engine().scenario().controller_fails;
    } else if (!IsWindow(parent)) {
      result = HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
    }
    Line("event ControllerCreated").result("result", result);
    if (FAILED(result)) {
      keep->Invoke(result, nullptr);
      return;
    }
    // The new objects are stamped with the engine's generation at the time the task runs.
    unsigned generation = engine().generation();
    auto webview = make<WebView>(generation, self);
    auto controller = make<Controller>(generation, parent, webview);
    // In live mode a real page is opened; if that fails, the failure is reported to the handler
    // exactly like a creation failure, and no controller is announced.
    if (live::enabled()) {
      if (HRESULT opened = live::Page::open(webview.get(), controller.get(), parent);
          FAILED(opened)) {
        Line("event ControllerCreated").result("result", opened);
        keep->Invoke(opened, nullptr);
        return;
      }
    }
    // The handler's own result is only traced. The engine is told of the controller even when the
    // handler failed.
    HRESULT answer = keep->Invoke(S_OK, controller.get());
    if (FAILED(answer))
      Line("handler-failed").word("event", "ControllerCreated").result("result", answer);
    engine().controller_created(controller.get());
  });
  return S_OK;
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                               LPCWSTR headers,
                                               wv::ICoreWebView2WebResourceResponse** response) {
  static constexpr char method[] = "ICoreWebView2Environment::CreateWebResourceResponse";
  if (HRESULT refused = engine().admit(method, generation_); FAILED(refused)) return refused;
  // The null check comes after admission, so a refused call returns the refusal even with a null
  // out-pointer.
  if (!response) return E_POINTER;
  // The response id ties this call's trace line to the later response record written when a
  // request is answered with it.
  std::int64_t id = engine().next_id();
  Line(std::string("call ") + method)
      .number("response", id)
      .flag("content", content != nullptr)
      .number("status", status)
      .text_or_null("reason", reason)
      .text_or_null("headers", headers);
  *response = make<Response>(id, content, status, reason ? reason : L"",
                             parse_headers(headers ? headers : L""))
                  .detach();
  return S_OK;
}

// Reports a fixed version string, returned through copy_out like the other string getters.
HRESULT Environment::get_BrowserVersionString(LPWSTR* version) {
  static constexpr char method[] = "ICoreWebView2Environment::get_BrowserVersionString";
  if (HRESULT refused = engine().admit(method, generation_); FAILED(refused)) return refused;
  return copy_out(L"0.0.0.0 stand-in", version);
}

// ---- Settings ----------------------------------------------------------------------------------

HRESULT Settings::get(const char* method, BOOL field, BOOL* value) {
  // Shared by every BOOL getter generated below: admission, then out_flag with the stored field.
  if (HRESULT refused = engine().admit(method, generation_); FAILED(refused)) return refused;
  return out_flag(field, value);
}

// Shared by every BOOL setter. The line records how many navigations have been counted so far,
// showing whether the setting was changed before or after navigation began.
HRESULT Settings::put(const char* method, BOOL& field, BOOL value) {
  if (HRESULT refused = engine().admit(method, generation_); FAILED(refused)) return refused;
  Line(std::string("call ") + method)
      .flag("value", value)
      .number("navigations", engine().navigations());
  field = value;
  return S_OK;
}

// Generates a get_/put_ pair per setting, building the traced name by literal concatenation.
// STANDIN_SETTING(ICoreWebView2Settings, IsScriptEnabled, script) yields get_IsScriptEnabled
// calling get("ICoreWebView2Settings::get_IsScriptEnabled", script, value).
#define STANDIN_SETTING(Interface, Name, field)          \
  HRESULT Settings::get_##Name(BOOL* value) {            \
    return get(#Interface "::get_" #Name, field, value); \
  }                                                      \
  HRESULT Settings::put_##Name(BOOL value) { return put(#Interface "::put_" #Name, field, value); }

// Several of these fields change WebView behaviour. web_message gates play_message,
// default_script_dialogs and default_context_menus pick the outcomes in play_script_dialog and
// play_context_menu, and built_in_error_page decides whether a failed navigation commits a
// document.
STANDIN_SETTING(ICoreWebView2Settings, IsScriptEnabled, script)
STANDIN_SETTING(ICoreWebView2Settings, IsWebMessageEnabled, web_message)
STANDIN_SETTING(ICoreWebView2Settings, AreDefaultScriptDialogsEnabled, default_script_dialogs)
STANDIN_SETTING(ICoreWebView2Settings, IsStatusBarEnabled, status_bar)
STANDIN_SETTING(ICoreWebView2Settings, AreDevToolsEnabled, dev_tools)
STANDIN_SETTING(ICoreWebView2Settings, AreDefaultContextMenusEnabled, default_context_menus)
STANDIN_SETTING(ICoreWebView2Settings, AreHostObjectsAllowed, host_objects)
STANDIN_SETTING(ICoreWebView2Settings, IsZoomControlEnabled, zoom_control)
STANDIN_SETTING(ICoreWebView2Settings, IsBuiltInErrorPageEnabled, built_in_error_page)
STANDIN_SETTING(ICoreWebView2Settings3, AreBrowserAcceleratorKeysEnabled, browser_accelerator_keys)
#undef STANDIN_SETTING

HRESULT Settings::get_UserAgent(LPWSTR* value) {
  static constexpr char method[] = "ICoreWebView2Settings2::get_UserAgent";
  if (HRESULT refused = engine().admit(method, generation_); FAILED(refused)) return refused;
  // Returns the stored user agent string as set by put_UserAgent.
  return copy_out(user_agent, value);
}

HRESULT Settings::put_UserAgent(LPCWSTR value) {
  static constexpr char method[] = "ICoreWebView2Settings2::put_UserAgent";
  if (HRESULT refused = engine().admit(method, generation_); FAILED(refused)) return refused;
  // A null user agent is refused and the stored value is left unchanged.
  if (!value) return E_POINTER;
  Line(std::string("call ") + method).text("value", value);
  user_agent = value;
  return S_OK;
}

// ---- Web view ----------------------------------------------------------------------------------

WebView::WebView(unsigned generation, Ref<Environment> environment)
    : generation_(generation),
      environment_(std::move(environment)),
      settings_(make<Settings>(generation)) {}

// Adds the closed check on top of the engine's generation check. The closed flag is set by
// Controller::Close, so every admitted WebView method is refused after the controller closes.
HRESULT WebView::admit(const char* method) {
  if (HRESULT refused = engine().admit(method, generation_); FAILED(refused)) return refused;
  if (closed) {
    Line("refused").word("method", method).word("reason", "controller-closed");
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  return S_OK;
}

// A request is intercepted when any filter matches its context, its source and the whole URI. A
// context of ALL matches every context. A filter added without source kinds covers only requests
// whose source is the page itself; one with kinds uses covers().
bool WebView::intercepted(const std::wstring& uri, wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                          RequestSource source) const {
  for (const auto& filter : filters_) {
    bool context_matches =
        filter.context == wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context;
    bool source_matches =
        filter.sources ? covers(*filter.sources, source) : source == RequestSource::page;
    if (context_matches && source_matches && wildcard_match(filter.uri, uri)) return true;
  }
  return false;
}

// Completes a request line for a request no filter caught, resolving the host against the engine's
// current browser arguments.
void WebView::record_unintercepted(Line& line, const std::wstring& uri) {
  // What no filter covers goes to the network, unless the engine cannot resolve its host.
  line.flag("intercepted", false)
      .word("network", host_unresolvable(engine().browser_arguments(), host_of(uri))
                           ? "host-name-not-resolved"
                           : "sent");
}

// Interfaces newer than the scenario's newest_webview are refused before the base lookup. With
// newest_webview at 10, asking for ICoreWebView2_11 gives E_NOINTERFACE, while ICoreWebView2_5
// goes on to Object::QueryInterface.
HRESULT WebView::QueryInterface(REFIID iid, void** out) {
  // A runtime older than the stand-in lacks the later interfaces, as such a runtime refuses them.
  static const GUID* const later[] = {
      &wv::ICoreWebView2_2::iid,  &wv::ICoreWebView2_3::iid,  &wv::ICoreWebView2_4::iid,
      &wv::ICoreWebView2_5::iid,  &wv::ICoreWebView2_6::iid,  &wv::ICoreWebView2_7::iid,
      &wv::ICoreWebView2_8::iid,  &wv::ICoreWebView2_9::iid,  &wv::ICoreWebView2_10::iid,
      &wv::ICoreWebView2_11::iid, &wv::ICoreWebView2_12::iid, &wv::ICoreWebView2_13::iid,
      &wv::ICoreWebView2_14::iid, &wv::ICoreWebView2_15::iid, &wv::ICoreWebView2_16::iid,
      &wv::ICoreWebView2_17::iid, &wv::ICoreWebView2_18::iid, &wv::ICoreWebView2_19::iid,
      &wv::ICoreWebView2_20::iid, &wv::ICoreWebView2_21::iid, &wv::ICoreWebView2_22::iid,
  };
  // The table is indexed by version minus 2, so version 2 is later[0] and version 22 is later[20].
  for (int version = 2; version <= 22; ++version) {
    if (version > engine().scenario().newest_webview && IsEqualIID(iid, *later[version - 2])) {
      // A refused query nulls the out-pointer when one was given, as COM expects.
      if (out) *out = nullptr;
      record_unknown_interface(object_name(), iid);
      return E_NOINTERFACE;
    }
  }
  return Object::QueryInterface(iid, out);
}

void WebView::begin_navigation(std::wstring uri, bool user_initiated) {
  // The navigation id is drawn before the live check, so live and simulated navigations share one
  // numbering.
  std::int64_t navigation = engine().next_id();
  // A live page takes over the whole navigation; none of the simulated events below are raised for
  // it.
  if (auto* page = live::Page::of(this)) return page->navigate(navigation, uri);
  Ref<WebView> self(this);
  // The page's own way to about:blank or about:srcdoc makes no request: the engine shows it
  // without NavigationStarting, which it raises for navigations that do.
  if (user_initiated && uri.starts_with(L"about:")) {
    // This path skips NavigationStarting and goes straight to loading the document on a later
    // turn.
    engine().post([self, uri = std::move(uri), navigation] {
      Line("navigation-unasked").number("navigation", navigation).text("uri", uri);
      self->load_document(uri, navigation);
    });
    return;
  }
  // NavigationStarting is raised on a later turn than the host's call, and the load is posted once
  // more after the handlers return. NavigationStarting and the document therefore come on separate
  // turns.
  engine().post([self, uri = std::move(uri), navigation, user_initiated] {
    auto args = make<NavigationStartingArgs>(uri, navigation, user_initiated);
    Line("event NavigationStarting")
        .number("navigation", navigation)
        .text("uri", uri)
        .flag("user_initiated", user_initiated)
        .number("handlers", self->navigation_starting_.size());
    self->navigation_starting_.raise("NavigationStarting", [&](auto* handler) {
      return handler->Invoke(self.get(), args.get());
    });
    // A handler's cancel ends the navigation as OPERATION_CANCELED without any document or
    // ContentLoading.
    if (args->cancelled()) {
      Line("navigation-cancelled").number("navigation", navigation);
      self->complete_navigation(navigation, false,
                                wv::COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
      return;
    }
    engine().post([self, uri, navigation] { self->load_document(uri, navigation); });
  });
}

void WebView::load_document(std::wstring uri, std::int64_t navigation) {
  Ref<WebView> self(this);
  // commit makes the navigation's document current. It sets source_ and document_, raises
  // ContentLoading synchronously, and posts NavigationCompleted. Passing a failure status commits
  // the built-in error page instead, which completes unsuccessfully with that status.
  auto commit = [self, uri, navigation](std::optional<wv::COREWEBVIEW2_WEB_ERROR_STATUS> failure =
                                            std::nullopt) {
    self->source_ = uri;
    // document_ holds the navigation id of the current document and is what later trace lines
    // report as "document".
    self->document_ = navigation;
    Line("document")
        .number("navigation", navigation)
        .text("uri", uri)
        .number("scripts", static_cast<long long>(self->scripts_.size()))
        .flag("error_page", failure.has_value());
    // The new document exists from here: the added scripts have run in it, its content has not.
    auto args = make<ContentLoadingArgs>(navigation, failure.has_value());
    Line("event ContentLoading")
        .number("navigation", navigation)
        .flag("error_page", failure.has_value())
        .number("handlers", self->content_loading_.size());
    self->content_loading_.raise(
        "ContentLoading", [&](auto* handler) { return handler->Invoke(self.get(), args.get()); });
    // Completion is posted so NavigationCompleted arrives on a turn after ContentLoading. On
    // success the status passed along is UNKNOWN.
    engine().post([self, navigation, failure] {
      self->complete_navigation(navigation, !failure,
                                failure.value_or(wv::COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN));
    });
  };
  for (const auto& failing : engine().scenario().failing_navigations) {
    if (uri.starts_with(wide(failing.url_prefix)) && !failing.spent) {
      failing.spent = failing.once;
      // With its built-in error page on, the engine shows that page under the failed address.
      if (settings_->built_in_error_page) {
        // The error page is committed under the failed URI: ContentLoading reports error_page true
        // and NavigationCompleted reports failure with the scenario's status.
        commit(failing.status);
      } else {
        // Without the error page nothing is committed: source_ and document_ keep the previous
        // document and no ContentLoading is raised.
        complete_navigation(navigation, false, failing.status);
      }
      return;
    }
  }
  // about: documents are made up by the engine: nothing is requested for them.
  if (uri.starts_with(L"about:")) {
    // about: URIs commit at once, with no request line and no WebResourceRequested.
    commit();
    return;
  }
  auto context = wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
  // An intercepted document request is a header-less GET; the document commits only after the
  // response step has finished, which may wait for a deferral.
  if (intercepted(uri, context)) {
    deliver_request(make<Request>(engine().next_id(), L"GET", uri, std::vector<Header>{}), context,
                    [commit] { commit(); });
    return;
  }
  {
    // The braces close this Line before commit() starts its own lines.
    Line line("request");
    line.text("method", "GET").text("uri", uri).word("context", "document");
    record_unintercepted(line, uri);
  }
  commit();
}

void WebView::complete_navigation(std::int64_t navigation, bool success,
                                  wv::COREWEBVIEW2_WEB_ERROR_STATUS status) {
  // NavigationCompleted is raised synchronously to every handler before the engine is told, so
  // anything waiting on navigation_completed resumes after the handlers have run.
  auto args = make<NavigationCompletedArgs>(navigation, success, status);
  Line("event NavigationCompleted")
      .number("navigation", navigation)
      .flag("success", success)
      .word("status", web_error_name(status))
      .number("handlers", navigation_completed_.size());
  navigation_completed_.raise("NavigationCompleted",
                              [&](auto* handler) { return handler->Invoke(this, args.get()); });
  engine().happened(Awaited::navigation_completed);
}

void WebView::deliver_request(Ref<Request> request, wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                              std::function<void()> then) {
  // The args carry both the request and the context so handlers can read them and set a response.
  auto args = make<WebResourceRequestedArgs>(request, context);
  Line("event WebResourceRequested")
      .number("request", request->id())
      .text("method", request->method())
      .text("uri", request->uri())
      .word("context", context_name(context))
      .number("handlers", web_resource_requested_.size());
  web_resource_requested_.raise("WebResourceRequested",
                                [&](auto* handler) { return handler->Invoke(this, args.get()); });
  // The args stay alive until the deferral's completion has run: the deferral holds them.
  auto finish = [raw = args.get(), id = request->id(), then] {
    // Records whichever response a handler set, or "none" when no handler set one, then runs the
    // caller's continuation.
    if (raw->response()) {
      raw->response()->record(id);
    } else {
      Line("response").number("request", id).word("response", "none");
    }
    then();
  };
  // With a deferral taken, the response record and the continuation wait until the deferral
  // completes; otherwise they run before this method returns.
  if (args->deferred()) {
    args->when_deferral_completes = finish;
    return;
  }
  finish();
}

// Plays a single subresource request, traced with its source. Unlike a document load, nothing
// follows when the response step finishes.
void WebView::play_request(const std::wstring& method, const std::wstring& uri,
                           wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, RequestSource source,
                           std::vector<Header> headers) {
  auto request = make<Request>(engine().next_id(), method, uri, std::move(headers));
  // A request no filter covers is only traced, and its network outcome is derived from the
  // host-resolver switch.
  if (!intercepted(uri, context, source)) {
    Line line("request");
    line.number("request", request->id())
        .text("method", method)
        .text("uri", uri)
        .word("context", context_name(context))
        .word("source", request_source_name(source));
    record_unintercepted(line, uri);
    return;
  }
  deliver_request(request, context, [] {});
}

// Frame navigations run synchronously within this call, with no posted turns. They raise
// FrameNavigationStarting and then FrameNavigationCompleted, and never ContentLoading or a
// document change.
void WebView::play_frame_navigation(const std::wstring& uri,
                                    std::optional<wv::COREWEBVIEW2_WEB_ERROR_STATUS> failure) {
  std::int64_t navigation = engine().next_id();
  auto starting = make<NavigationStartingArgs>(uri, navigation, false);
  Line("event FrameNavigationStarting")
      .number("navigation", navigation)
      .text("uri", uri)
      .number("handlers", frame_navigation_starting_.size());
  frame_navigation_starting_.raise("FrameNavigationStarting", [&](auto* handler) {
    return handler->Invoke(this, starting.get());
  });
  // A cancel overrides any scripted failure with OPERATION_CANCELED. With neither, success is true
  // and the status is UNKNOWN.
  if (starting->cancelled()) {
    Line("navigation-cancelled").number("navigation", navigation);
    failure = wv::COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
  }
  auto completed = make<NavigationCompletedArgs>(
      navigation, !failure, failure.value_or(wv::COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN));
  Line("event FrameNavigationCompleted")
      .number("navigation", navigation)
      .flag("success", !failure)
      .word("status", web_error_name(failure.value_or(wv::COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN)))
      .number("handlers", frame_navigation_completed_.size());
  frame_navigation_completed_.raise("FrameNavigationCompleted", [&](auto* handler) {
    return handler->Invoke(this, completed.get());
  });
}

void WebView::play_message(const std::wstring& source, const std::wstring& message, bool as_json) {
  // With web messages disabled nothing is raised, and only the drop is traced.
  if (!settings_->web_message) {
    Line("message-dropped").text("source", source).word("reason", "web-messages-disabled");
    return;
  }
  auto args = make<WebMessageReceivedArgs>(source, message, as_json);
  // The line records which document was current, so a message can be matched to the navigation
  // that produced it.
  Line("event WebMessageReceived")
      .text("source", source)
      .text(as_json ? "json" : "message", message)
      .number("document", document_)
      .number("handlers", web_message_received_.size());
  web_message_received_.raise("WebMessageReceived",
                              [&](auto* handler) { return handler->Invoke(this, args.get()); });
  // What the host does from here on, it did after the engine's call.
  Line("handlers-returned").word("event", "WebMessageReceived");
}

// Raises NewWindowRequested and traces what the handlers chose.
void WebView::play_new_window(const std::wstring& uri) {
  auto args = make<NewWindowRequestedArgs>(uri);
  Line("event NewWindowRequested")
      .text("uri", uri)
      .number("handlers", new_window_requested_.size());
  new_window_requested_.raise("NewWindowRequested",
                              [&](auto* handler) { return handler->Invoke(this, args.get()); });
  Line line("new-window-outcome");
  // For example, handled false with no new window set gives engine_opens_popup true; either one
  // set gives false.
  line.flag("handled", args->handled()).flag("new_window", args->has_new_window());
  // Left alone, the engine opens a browser window of its own for the page.
  line.flag("engine_opens_popup", !args->handled() && !args->has_new_window());
}

void WebView::play_process_failure(wv::COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  // With the browser process gone every object of its generation is dead, for the handler too.
  if (kind == wv::COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    // The engine is told first, so any call a handler makes during ProcessFailed already sees the
    // dead generation.
    engine().browser_process_exited();
  }
  auto args = make<ProcessFailedArgs>(kind);
  Line("event ProcessFailed")
      .word("kind", process_failure_name(kind))
      .number("handlers", process_failed_.size());
  process_failed_.raise("ProcessFailed",
                        [&](auto* handler) { return handler->Invoke(this, args.get()); });
  // Either exit kind leaves no current document, so later traces of scripts and posted messages
  // report document 0. Other failure kinds keep document_.
  if (kind == wv::COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
      kind == wv::COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    document_ = 0;
  }
}

void WebView::play_script_dialog(wv::COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::wstring& uri,
                                 const std::wstring& message, const std::wstring& default_text) {
  // With its own dialogs on, the engine shows one, titled with the page's address, and raises
  // nothing.
  if (settings_->default_script_dialogs) {
    // The engine-dialog outcome signals the dialog awaitable; the event path below does not.
    Line("script-dialog-outcome")
        .word("kind", script_dialog_kind_name(kind))
        .flag("engine_dialog", true)
        .text("uri", uri);
    engine().happened(Awaited::dialog);
    return;
  }
  auto args = make<ScriptDialogOpeningArgs>(kind, uri, message, default_text);
  Line("event ScriptDialogOpening")
      .word("kind", script_dialog_kind_name(kind))
      .text("uri", uri)
      .text("message", message)
      .text("default", default_text)
      .number("handlers", script_dialog_opening_.size());
  script_dialog_opening_.raise("ScriptDialogOpening",
                               [&](auto* handler) { return handler->Invoke(this, args.get()); });
  // When no handler took a deferral the args are settled at once; otherwise settle() is not called
  // here.
  if (!args->deferred()) args->settle();
}

// Raises DownloadStarting and traces whether the download was cancelled or saved.
void WebView::play_download(const std::wstring& uri) {
  auto args = make<DownloadStartingArgs>(uri);
  Line("event DownloadStarting").text("uri", uri).number("handlers", download_starting_.size());
  download_starting_.raise("DownloadStarting",
                           [&](auto* handler) { return handler->Invoke(this, args.get()); });
  Line line("download-outcome");
  // saved is simply the opposite of cancelled.
  line.flag("cancelled", args->cancelled()).flag("saved", !args->cancelled());
  // Saved to the default folder, with the engine's download dialog.
  if (!args->cancelled()) line.flag("engine_dialog", true);
}

void WebView::play_context_menu(std::vector<Ref<ContextMenuItem>> items) {
  // With default menus off, no event is raised and nothing is shown.
  if (!settings_->default_context_menus) {
    Line("context-menu-outcome").word("shown", "none").word("reason", "default-menus-disabled");
    return;
  }
  auto collection = make<ContextMenuItemCollection>(std::move(items));
  auto args = make<ContextMenuRequestedArgs>(collection);
  Line("event ContextMenuRequested")
      .text("items", collection->text())
      .number("handlers", context_menu_requested_.size());
  context_menu_requested_.raise("ContextMenuRequested",
                                [&](auto* handler) { return handler->Invoke(this, args.get()); });
  // The outcome reads the collection after the handlers have run. A handled menu shows nothing,
  // then an empty collection shows nothing, and otherwise the collection's items are shown.
  Line line("context-menu-outcome");
  if (args->handled()) {
    line.word("shown", "none").word("reason", "handled");
  } else if (collection->empty()) {
    line.word("shown", "none").word("reason", "empty");
  } else {
    line.text("shown", collection->text());
  }
}

HRESULT WebView::get_Settings(wv::ICoreWebView2Settings** settings) {
  // Hands out a new reference to this web view's single Settings object, so changes through it
  // affect this web view.
  if (HRESULT refused = admit("ICoreWebView2::get_Settings"); FAILED(refused)) return refused;
  if (!settings) return E_POINTER;
  *settings = Ref<wv::ICoreWebView2Settings>(settings_.get()).detach();
  return S_OK;
}

HRESULT WebView::get_Source(LPWSTR* uri) {
  if (HRESULT refused = admit("ICoreWebView2::get_Source"); FAILED(refused)) return refused;
  // Returns the URI of the last committed document.
  return copy_out(source_, uri);
}

HRESULT WebView::Navigate(LPCWSTR uri) {
  if (HRESULT refused = admit("ICoreWebView2::Navigate"); FAILED(refused)) return refused;
  // Both a null and an empty URI are reported as a fault and refused.
  if (!uri || !*uri) {
    fault("Navigate without a URI");
    return E_INVALIDARG;
  }
  // A script whose registration has not completed yet may miss this navigation.
  auto pending = std::count_if(scripts_.begin(), scripts_.end(),
                               [](const Script& script) { return !script.ready; });
  Line("call ICoreWebView2::Navigate")
      .text("uri", uri)
      .number("scripts_pending", static_cast<long long>(pending));
  // The navigation is counted and the awaitable signalled before begin_navigation runs, so
  // Navigate itself never raises NavigationStarting.
  engine().count_navigation();
  engine().happened(Awaited::navigate);
  begin_navigation(uri, false);
  return S_OK;
}

HRESULT WebView::NavigateToString(LPCWSTR html) {
  if (HRESULT refused = admit("ICoreWebView2::NavigateToString"); FAILED(refused)) return refused;
  if (!html) return E_POINTER;
  // The HTML is only traced; the navigation goes to about:blank and commits with no request.
  Line("call ICoreWebView2::NavigateToString").text("html", html);
  engine().count_navigation();
  engine().happened(Awaited::navigate);
  begin_navigation(L"about:blank", false);
  return S_OK;
}

// Generates add_/remove_ for raised events, deriving the handler type from the member's
// handler_type and tracing "ICoreWebView2::add_<Name>". For example
// STANDIN_EVENT(NavigationStarting, navigation_starting_) defines add_NavigationStarting and
// remove_NavigationStarting.
#define STANDIN_EVENT(Name, member)                                                               \
  HRESULT WebView::add_##Name(decltype(member)::handler_type* handler,                            \
                              EventRegistrationToken* token) {                                    \
    if (HRESULT refused = admit("ICoreWebView2::add_" #Name); FAILED(refused)) return refused;    \
    return member.add("ICoreWebView2::add_" #Name, handler, token);                               \
  }                                                                                               \
  HRESULT WebView::remove_##Name(EventRegistrationToken token) {                                  \
    if (HRESULT refused = admit("ICoreWebView2::remove_" #Name); FAILED(refused)) return refused; \
    return member.remove("ICoreWebView2::remove_" #Name, token);                                  \
  }

// These members are the event lists the play_ and navigation methods raise.
STANDIN_EVENT(NavigationStarting, navigation_starting_)
STANDIN_EVENT(NavigationCompleted, navigation_completed_)
STANDIN_EVENT(FrameNavigationStarting, frame_navigation_starting_)
STANDIN_EVENT(FrameNavigationCompleted, frame_navigation_completed_)
STANDIN_EVENT(ContentLoading, content_loading_)
STANDIN_EVENT(ProcessFailed, process_failed_)
STANDIN_EVENT(WebMessageReceived, web_message_received_)
STANDIN_EVENT(WebResourceRequested, web_resource_requested_)
STANDIN_EVENT(NewWindowRequested, new_window_requested_)
STANDIN_EVENT(ScriptDialogOpening, script_dialog_opening_)
#undef STANDIN_EVENT

#define STANDIN_LATER_EVENT(Interface, Name, member)                                            \
  HRESULT WebView::add_##Name(decltype(member)::handler_type* handler,                          \
                              EventRegistrationToken* token) {                                  \
    if (HRESULT refused = admit(#Interface "::add_" #Name); FAILED(refused)) return refused;    \
    return member.add(#Interface "::add_" #Name, handler, token);                               \
  }                                                                                             \
  HRESULT WebView::remove_##Name(EventRegistrationToken token) {                                \
    if (HRESULT refused = admit(#Interface "::remove_" #Name); FAILED(refused)) return refused; \
    return member.remove(#Interface "::remove_" #Name, token);                                  \
  }

STANDIN_LATER_EVENT(ICoreWebView2_4, DownloadStarting, download_starting_)
STANDIN_LATER_EVENT(ICoreWebView2_11, ContextMenuRequested, context_menu_requested_)
#undef STANDIN_LATER_EVENT

#define STANDIN_UNRAISED_EVENT(Class, Interface, Name, HandlerType)                             \
  HRESULT Class::add_##Name(HandlerType* handler, EventRegistrationToken* token) {              \
    if (HRESULT refused = admit(#Interface "::add_" #Name); FAILED(refused)) return refused;    \
    return record_registration(#Interface "::add_" #Name, handler, token);                      \
  }                                                                                             \
  HRESULT Class::remove_##Name(EventRegistrationToken token) {                                  \
    if (HRESULT refused = admit(#Interface "::remove_" #Name); FAILED(refused)) return refused; \
    return record_removal(#Interface "::remove_" #Name, token);                                 \
  }

STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2, SourceChanged,
                       wv::ICoreWebView2SourceChangedEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2, HistoryChanged,
                       wv::ICoreWebView2HistoryChangedEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2_12, StatusBarTextChanged,
                       wv::ICoreWebView2StatusBarTextChangedEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2_14, ServerCertificateErrorDetected,
                       wv::ICoreWebView2ServerCertificateErrorDetectedEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2_15, FaviconChanged,
                       wv::ICoreWebView2FaviconChangedEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2_18, LaunchingExternalUriScheme,
                       wv::ICoreWebView2LaunchingExternalUriSchemeEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2, WindowCloseRequested,
                       wv::ICoreWebView2WindowCloseRequestedEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2_2, WebResourceResponseReceived,
                       wv::ICoreWebView2WebResourceResponseReceivedEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2_2, DOMContentLoaded,
                       wv::ICoreWebView2DOMContentLoadedEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2_4, FrameCreated,
                       wv::ICoreWebView2FrameCreatedEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2_5, ClientCertificateRequested,
                       wv::ICoreWebView2ClientCertificateRequestedEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2_8, IsMutedChanged,
                       wv::ICoreWebView2IsMutedChangedEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2_8, IsDocumentPlayingAudioChanged,
                       wv::ICoreWebView2IsDocumentPlayingAudioChangedEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2_9, IsDefaultDownloadDialogOpenChanged,
                       wv::ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2_10, BasicAuthenticationRequested,
                       wv::ICoreWebView2BasicAuthenticationRequestedEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2, PermissionRequested,
                       wv::ICoreWebView2PermissionRequestedEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2, DocumentTitleChanged,
                       wv::ICoreWebView2DocumentTitleChangedEventHandler)
STANDIN_UNRAISED_EVENT(WebView, ICoreWebView2, ContainsFullScreenElementChanged,
                       wv::ICoreWebView2ContainsFullScreenElementChangedEventHandler)
STANDIN_UNRAISED_EVENT(Controller, ICoreWebView2Controller, ZoomFactorChanged,
                       wv::ICoreWebView2ZoomFactorChangedEventHandler)
STANDIN_UNRAISED_EVENT(Controller, ICoreWebView2Controller, MoveFocusRequested,
                       wv::ICoreWebView2MoveFocusRequestedEventHandler)
STANDIN_UNRAISED_EVENT(Controller, ICoreWebView2Controller, GotFocus,
                       wv::ICoreWebView2FocusChangedEventHandler)
STANDIN_UNRAISED_EVENT(Controller, ICoreWebView2Controller, LostFocus,
                       wv::ICoreWebView2FocusChangedEventHandler)
STANDIN_UNRAISED_EVENT(Controller, ICoreWebView2Controller, AcceleratorKeyPressed,
                       wv::ICoreWebView2AcceleratorKeyPressedEventHandler)
STANDIN_UNRAISED_EVENT(Controller, ICoreWebView2Controller3, RasterizationScaleChanged,
                       wv::ICoreWebView2RasterizationScaleChangedEventHandler)
#undef STANDIN_UNRAISED_EVENT

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  // The id handed back to the host has the form "standin-script-<n>", with n drawn from the
  // engine's shared id counter.
  static constexpr char method[] = "ICoreWebView2::AddScriptToExecuteOnDocumentCreated";
  if (HRESULT refused = admit(method); FAILED(refused)) return refused;
  if (!script) return E_POINTER;
  std::wstring id = L"standin-script-" + std::to_wstring(engine().next_id());
  // The script is stored as not yet ready; Navigate counts such scripts as pending.
  scripts_.push_back({id, script});
  Line(std::string("call ") + method)
      .text("id", id)
      .number("navigations", engine().navigations())
      .text("script", script);
  // A live page receives the script right away, before the completion handler runs.
  if (auto* page = live::Page::of(this)) page->add_script(id, script);
  if (handler) handler_answers(handler, handler->iid, method);
  Ref<wv::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> keep(handler);
  Ref<WebView> self(this);
  // The script is marked ready on a later turn, whether or not there is a handler, and the handler
  // then receives the same id.
  engine().post([self, keep, id] {
    for (auto& script : self->scripts_) {
      if (script.id == id) script.ready = true;
    }
    if (!keep) return;
    Line("event ScriptAdded").result("result", S_OK).text("id", id);
    keep->Invoke(S_OK, id.c_str());
  });
  return S_OK;
}

// Removing an unknown id is reported as a fault but still answers S_OK.
HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
  static constexpr char method[] = "ICoreWebView2::RemoveScriptToExecuteOnDocumentCreated";
  if (HRESULT refused = admit(method); FAILED(refused)) return refused;
  if (!id) return E_POINTER;
  Line(std::string("call ") + method).text("id", id);
  if (auto* page = live::Page::of(this)) page->remove_script(id);
  // Every stored script with this id is removed, and the live page is told before the stored list
  // changes.
  if (std::erase_if(scripts_, [&](const Script& script) { return script.id == id; }) == 0) {
    fault("RemoveScriptToExecuteOnDocumentCreated with an id it never gave out");
  }
  return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR script,
                               wv::ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  static constexpr char method[] = "ICoreWebView2::ExecuteScript";
  // Admission and the null check come before the trace; the line records the current document and
  // whether script is enabled.
  if (HRESULT refused = admit(method); FAILED(refused)) return refused;
  if (!script) return E_POINTER;
  Line(std::string("call ") + method)
      .number("document", document_)
      .flag("scripts_enabled", settings_->script)
      .text("script", script);
  engine().happened(Awaited::execute_script);
  if (handler) handler_answers(handler, handler->iid, method);
  Ref<wv::ICoreWebView2ExecuteScriptCompletedHandler> keep(handler);
  // A live page runs the script itself and answers the handler.
  if (auto* page = live::Page::of(this)) {
    page->execute(script, keep);
    return S_OK;
  }
  // Without a handler nothing is posted, since no result can be delivered.
  if (!handler) return S_OK;
  // The canned result is read when the call is made, not when the posted handler runs.
  std::wstring result = wide(engine().script_result());
  engine().post([keep, result] {
    Line("event ScriptExecuted").result("result", S_OK).text("json", result);
    keep->Invoke(S_OK, result.c_str());
  });
  return S_OK;
}

// Like every method routed to unsupported(), it skips admission and answers E_NOTIMPL.
HRESULT WebView::CapturePreview(wv::COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                wv::ICoreWebView2CapturePreviewCompletedHandler*) {
  return unsupported("ICoreWebView2::CapturePreview");
}

// Reload navigates again to the current source_ and signals the reload awaitable instead of
// navigate.
HRESULT WebView::Reload() {
  if (HRESULT refused = admit("ICoreWebView2::Reload"); FAILED(refused)) return refused;
  Line("call ICoreWebView2::Reload").text("uri", source_);
  engine().count_navigation();
  engine().happened(Awaited::reload);
  begin_navigation(source_, false);
  return S_OK;
}

// The message is traced with the current document and the web-message setting, and forwarded only
// to a live page; no simulated delivery follows.
HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
  if (HRESULT refused = admit("ICoreWebView2::PostWebMessageAsJson"); FAILED(refused))
    return refused;
  if (!json) return E_POINTER;
  Line("call ICoreWebView2::PostWebMessageAsJson")
      .number("document", document_)
      .flag("web_messages", settings_->web_message)
      .text("json", json);
  if (auto* page = live::Page::of(this)) page->post(json, true);
  engine().happened(Awaited::post);
  return S_OK;
}

// Same as PostWebMessageAsJson, but the live page is told the message is plain text.
HRESULT WebView::PostWebMessageAsString(LPCWSTR message) {
  if (HRESULT refused = admit("ICoreWebView2::PostWebMessageAsString"); FAILED(refused))
    return refused;
  if (!message) return E_POINTER;
  Line("call ICoreWebView2::PostWebMessageAsString")
      .number("document", document_)
      .flag("web_messages", settings_->web_message)
      .text("message", message);
  if (auto* page = live::Page::of(this)) page->post(message, false);
  engine().happened(Awaited::post);
  return S_OK;
}

HRESULT WebView::CallDevToolsProtocolMethod(
    LPCWSTR, LPCWSTR, wv::ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) {
  return unsupported("ICoreWebView2::CallDevToolsProtocolMethod");
}

// Reports the host's own process id.
HRESULT WebView::get_BrowserProcessId(UINT32* id) {
  if (HRESULT refused = admit("ICoreWebView2::get_BrowserProcessId"); FAILED(refused))
    return refused;
  if (!id) return E_POINTER;
  *id = GetCurrentProcessId();
  return S_OK;
}

// No history is kept, so both can-go getters always report FALSE.
HRESULT WebView::get_CanGoBack(BOOL* can) {
  if (HRESULT refused = admit("ICoreWebView2::get_CanGoBack"); FAILED(refused)) return refused;
  return out_flag(FALSE, can);
}

HRESULT WebView::get_CanGoForward(BOOL* can) {
  if (HRESULT refused = admit("ICoreWebView2::get_CanGoForward"); FAILED(refused)) return refused;
  return out_flag(FALSE, can);
}

// GoBack and GoForward are only traced; no navigation starts.
HRESULT WebView::GoBack() {
  if (HRESULT refused = admit("ICoreWebView2::GoBack"); FAILED(refused)) return refused;
  Line("call ICoreWebView2::GoBack");
  return S_OK;
}

HRESULT WebView::GoForward() {
  if (HRESULT refused = admit("ICoreWebView2::GoForward"); FAILED(refused)) return refused;
  Line("call ICoreWebView2::GoForward");
  return S_OK;
}

HRESULT WebView::GetDevToolsProtocolEventReceiver(
    LPCWSTR, wv::ICoreWebView2DevToolsProtocolEventReceiver**) {
  return unsupported("ICoreWebView2::GetDevToolsProtocolEventReceiver");
}

// Stop is only traced and does not cancel any posted navigation step.
HRESULT WebView::Stop() {
  if (HRESULT refused = admit("ICoreWebView2::Stop"); FAILED(refused)) return refused;
  Line("call ICoreWebView2::Stop");
  return S_OK;
}

// The title is always reported as empty.
HRESULT WebView::get_DocumentTitle(LPWSTR* title) {
  if (HRESULT refused = admit("ICoreWebView2::get_DocumentTitle"); FAILED(refused)) return refused;
  return copy_out(L"", title);
}

HRESULT WebView::AddHostObjectToScript(LPCWSTR, VARIANT*) {
  return unsupported("ICoreWebView2::AddHostObjectToScript");
}

HRESULT WebView::RemoveHostObjectFromScript(LPCWSTR) {
  return unsupported("ICoreWebView2::RemoveHostObjectFromScript");
}

HRESULT WebView::OpenDevToolsWindow() { return unsupported("ICoreWebView2::OpenDevToolsWindow"); }

// Always reports that no element is full screen.
HRESULT WebView::get_ContainsFullScreenElement(BOOL* contains) {
  if (HRESULT refused = admit("ICoreWebView2::get_ContainsFullScreenElement"); FAILED(refused))
    return refused;
  return out_flag(FALSE, contains);
}

// Filters are appended without a source mask, and duplicates are kept as separate entries.
HRESULT WebView::AddWebResourceRequestedFilter(
    const LPCWSTR uri, const wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  static constexpr char method[] = "ICoreWebView2::AddWebResourceRequestedFilter";
  if (HRESULT refused = admit(method); FAILED(refused)) return refused;
  if (!uri) return E_POINTER;
  Line(std::string("call ") + method).text("uri", uri).word("context", context_name(context));
  filters_.push_back({uri, context, std::nullopt});
  return S_OK;
}

HRESULT WebView::RemoveWebResourceRequestedFilter(
    const LPCWSTR uri, const wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  static constexpr char method[] = "ICoreWebView2::RemoveWebResourceRequestedFilter";
  if (HRESULT refused = admit(method); FAILED(refused)) return refused;
  if (!uri) return E_POINTER;
  Line(std::string("call ") + method).text("uri", uri).word("context", context_name(context));
  // Removes every source-less filter with the same URI and context, so one removal clears
  // duplicates added twice. A filter added with source kinds is never removed here.
  if (std::erase_if(filters_, [&](const Filter& filter) {
        return filter.uri == uri && filter.context == context && !filter.sources;
      }) == 0) {
    fault("RemoveWebResourceRequestedFilter for a filter that was never added");
  }
  return S_OK;
}

// What the later interfaces add besides their events: not modelled.
HRESULT WebView::NavigateWithWebResourceRequest(wv::ICoreWebView2WebResourceRequest*) {
  return unsupported("ICoreWebView2_2::NavigateWithWebResourceRequest");
}
HRESULT WebView::get_CookieManager(wv::ICoreWebView2CookieManager**) {
  return unsupported("ICoreWebView2_2::get_CookieManager");
}
// Returns a new reference to the environment that created this web view.
HRESULT WebView::get_Environment(wv::ICoreWebView2Environment** environment) {
  if (HRESULT refused = admit("ICoreWebView2_2::get_Environment"); FAILED(refused)) return refused;
  if (!environment) return E_POINTER;
  *environment = Ref<wv::ICoreWebView2Environment>(environment_.get()).detach();
  return S_OK;
}
HRESULT WebView::TrySuspend(wv::ICoreWebView2TrySuspendCompletedHandler*) {
  return unsupported("ICoreWebView2_3::TrySuspend");
}
HRESULT WebView::Resume() { return unsupported("ICoreWebView2_3::Resume"); }
HRESULT WebView::get_IsSuspended(BOOL*) { return unsupported("ICoreWebView2_3::get_IsSuspended"); }
HRESULT WebView::SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR,
                                                   wv::COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND) {
  return unsupported("ICoreWebView2_3::SetVirtualHostNameToFolderMapping");
}
HRESULT WebView::ClearVirtualHostNameToFolderMapping(LPCWSTR) {
  return unsupported("ICoreWebView2_3::ClearVirtualHostNameToFolderMapping");
}
HRESULT WebView::OpenTaskManagerWindow() {
  return unsupported("ICoreWebView2_6::OpenTaskManagerWindow");
}
HRESULT WebView::PrintToPdf(LPCWSTR, wv::ICoreWebView2PrintSettings*,
                            wv::ICoreWebView2PrintToPdfCompletedHandler*) {
  return unsupported("ICoreWebView2_7::PrintToPdf");
}
HRESULT WebView::get_IsMuted(BOOL*) { return unsupported("ICoreWebView2_8::get_IsMuted"); }
HRESULT WebView::put_IsMuted(BOOL) { return unsupported("ICoreWebView2_8::put_IsMuted"); }
HRESULT WebView::get_IsDocumentPlayingAudio(BOOL*) {
  return unsupported("ICoreWebView2_8::get_IsDocumentPlayingAudio");
}
HRESULT WebView::get_IsDefaultDownloadDialogOpen(BOOL*) {
  return unsupported("ICoreWebView2_9::get_IsDefaultDownloadDialogOpen");
}
HRESULT WebView::OpenDefaultDownloadDialog() {
  return unsupported("ICoreWebView2_9::OpenDefaultDownloadDialog");
}
HRESULT WebView::CloseDefaultDownloadDialog() {
  return unsupported("ICoreWebView2_9::CloseDefaultDownloadDialog");
}
HRESULT WebView::get_DefaultDownloadDialogCornerAlignment(
    wv::COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT*) {
  return unsupported("ICoreWebView2_9::get_DefaultDownloadDialogCornerAlignment");
}
HRESULT WebView::put_DefaultDownloadDialogCornerAlignment(
    wv::COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT) {
  return unsupported("ICoreWebView2_9::put_DefaultDownloadDialogCornerAlignment");
}
HRESULT WebView::get_DefaultDownloadDialogMargin(POINT*) {
  return unsupported("ICoreWebView2_9::get_DefaultDownloadDialogMargin");
}
HRESULT WebView::put_DefaultDownloadDialogMargin(POINT) {
  return unsupported("ICoreWebView2_9::put_DefaultDownloadDialogMargin");
}
HRESULT WebView::CallDevToolsProtocolMethodForSession(
    LPCWSTR, LPCWSTR, LPCWSTR, wv::ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) {
  return unsupported("ICoreWebView2_11::CallDevToolsProtocolMethodForSession");
}

HRESULT WebView::get_StatusBarText(LPWSTR*) {
  return unsupported("ICoreWebView2_12::get_StatusBarText");
}
HRESULT WebView::get_Profile(wv::ICoreWebView2Profile**) {
  return unsupported("ICoreWebView2_13::get_Profile");
}
HRESULT WebView::ClearServerCertificateErrorActions(
    wv::ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler*) {
  return unsupported("ICoreWebView2_14::ClearServerCertificateErrorActions");
}
HRESULT WebView::get_FaviconUri(LPWSTR*) { return unsupported("ICoreWebView2_15::get_FaviconUri"); }
HRESULT WebView::GetFavicon(wv::COREWEBVIEW2_FAVICON_IMAGE_FORMAT,
                            wv::ICoreWebView2GetFaviconCompletedHandler*) {
  return unsupported("ICoreWebView2_15::GetFavicon");
}
HRESULT WebView::Print(wv::ICoreWebView2PrintSettings*, wv::ICoreWebView2PrintCompletedHandler*) {
  return unsupported("ICoreWebView2_16::Print");
}
HRESULT WebView::ShowPrintUI(wv::COREWEBVIEW2_PRINT_DIALOG_KIND) {
  return unsupported("ICoreWebView2_16::ShowPrintUI");
}
HRESULT WebView::PrintToPdfStream(wv::ICoreWebView2PrintSettings*,
                                  wv::ICoreWebView2PrintToPdfStreamCompletedHandler*) {
  return unsupported("ICoreWebView2_16::PrintToPdfStream");
}
HRESULT WebView::PostSharedBufferToScript(wv::ICoreWebView2SharedBuffer*,
                                          wv::COREWEBVIEW2_SHARED_BUFFER_ACCESS, LPCWSTR) {
  return unsupported("ICoreWebView2_17::PostSharedBufferToScript");
}
HRESULT WebView::get_MemoryUsageTargetLevel(wv::COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL*) {
  return unsupported("ICoreWebView2_19::get_MemoryUsageTargetLevel");
}
HRESULT WebView::put_MemoryUsageTargetLevel(wv::COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL) {
  return unsupported("ICoreWebView2_19::put_MemoryUsageTargetLevel");
}
HRESULT WebView::get_FrameId(UINT32*) { return unsupported("ICoreWebView2_20::get_FrameId"); }
HRESULT WebView::ExecuteScriptWithResult(
    LPCWSTR, wv::ICoreWebView2ExecuteScriptWithResultCompletedHandler*) {
  return unsupported("ICoreWebView2_21::ExecuteScriptWithResult");
}

// Adds a filter that carries a source-kind mask; intercepted() uses the mask instead of the
// page-only default.
HRESULT WebView::AddWebResourceRequestedFilterWithRequestSourceKinds(
    const LPCWSTR uri, const wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
    const wv::COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources) {
  static constexpr char method[] =
      "ICoreWebView2_22::AddWebResourceRequestedFilterWithRequestSourceKinds";
  if (HRESULT refused = admit(method); FAILED(refused)) return refused;
  if (!uri) return E_POINTER;
  // ALL is traced as "all"; any other mask is traced as its number.
  Line(std::string("call ") + method)
      .text("uri", uri)
      .word("context", context_name(context))
      .word("sources", sources == wv::COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL
                           ? std::string("all")
                           : std::to_string(static_cast<unsigned>(sources)));
  // The reference: a mask of none is refused.
  if (sources == wv::COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE) return E_INVALIDARG;
  // Stored with its mask; only an identical mask later removes it.
  filters_.push_back({uri, context, sources});
  return S_OK;
}

// Removal needs the same URI, context and mask. For example, a filter added with SHARED_WORKER is
// not removed by a call passing ALL.
HRESULT WebView::RemoveWebResourceRequestedFilterWithRequestSourceKinds(
    const LPCWSTR uri, const wv::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
    const wv::COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sources) {
  static constexpr char method[] =
      "ICoreWebView2_22::RemoveWebResourceRequestedFilterWithRequestSourceKinds";
  if (HRESULT refused = admit(method); FAILED(refused)) return refused;
  if (!uri) return E_POINTER;
  Line(std::string("call ") + method).text("uri", uri).word("context", context_name(context));
  if (std::erase_if(filters_, [&](const Filter& filter) {
        return filter.uri == uri && filter.context == context && filter.sources == sources;
      }) == 0) {
    fault("RemoveWebResourceRequestedFilterWithRequestSourceKinds for a filter never added");
    // Unlike the plain removal, an unmatched removal here fails with E_INVALIDARG.
    return E_INVALIDARG;
  }
  return S_OK;
}

// ---- Controller --------------------------------------------------------------------------------

Controller::Controller(unsigned generation, HWND parent, Ref<WebView> webview)
    : generation_(generation), parent_(parent), webview_(std::move(webview)) {}

// Checks only the generation and not the web view's closed flag, so controller calls keep working
// after Close.
HRESULT Controller::admit(const char* method) { return engine().admit(method, generation_); }

HRESULT Controller::get_IsVisible(BOOL* visible) {
  if (HRESULT refused = admit("ICoreWebView2Controller::get_IsVisible"); FAILED(refused))
    return refused;
  // Returns the stored visibility flag.
  return out_flag(visible_, visible);
}

HRESULT Controller::put_IsVisible(BOOL visible) {
  if (HRESULT refused = admit("ICoreWebView2Controller::put_IsVisible"); FAILED(refused))
    return refused;
  Line("call ICoreWebView2Controller::put_IsVisible").flag("value", visible);
  // The stored flag changes first, then a live page is shown or hidden to match.
  visible_ = visible;
  if (auto* page = live::Page::of(webview_.get())) page->set_visible(visible);
  return S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds) {
  if (HRESULT refused = admit("ICoreWebView2Controller::get_Bounds"); FAILED(refused))
    return refused;
  if (!bounds) return E_POINTER;
  *bounds = bounds_;
  return S_OK;
}

HRESULT Controller::put_Bounds(RECT bounds) {
  if (HRESULT refused = admit("ICoreWebView2Controller::put_Bounds"); FAILED(refused))
    return refused;
  // The parent's client rectangle is traced next to the bounds for comparison; if GetClientRect
  // fails, the zero-initialised rect is traced.
  RECT client{};
  GetClientRect(parent_, &client);
  Line("call ICoreWebView2Controller::put_Bounds")
      .word("bounds", rect_text(bounds))
      .word("parent_client", rect_text(client));
  // The bounds are stored first and then passed on to a live page, if there is one.
  bounds_ = bounds;
  if (auto* page = live::Page::of(webview_.get())) page->set_bounds(bounds);
  return S_OK;
}

HRESULT Controller::get_ZoomFactor(double* factor) {
  if (HRESULT refused = admit("ICoreWebView2Controller::get_ZoomFactor"); FAILED(refused))
    return refused;
  if (!factor) return E_POINTER;
  *factor = zoom_factor_;
  return S_OK;
}

HRESULT Controller::put_ZoomFactor(double factor) {
  if (HRESULT refused = admit("ICoreWebView2Controller::put_ZoomFactor"); FAILED(refused))
    return refused;
  // The zoom factor is stored without any range check.
  Line("call ICoreWebView2Controller::put_ZoomFactor").word("value", std::to_string(factor));
  zoom_factor_ = factor;
  return S_OK;
}

// Stores both values at once; no live page is told of them here.
HRESULT Controller::SetBoundsAndZoomFactor(RECT bounds, double factor) {
  if (HRESULT refused = admit("ICoreWebView2Controller::SetBoundsAndZoomFactor"); FAILED(refused))
    return refused;
  Line("call ICoreWebView2Controller::SetBoundsAndZoomFactor")
      .word("bounds", rect_text(bounds))
      .word("factor", std::to_string(factor));
  bounds_ = bounds;
  zoom_factor_ = factor;
  return S_OK;
}

HRESULT Controller::MoveFocus(wv::COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  if (HRESULT refused = admit("ICoreWebView2Controller::MoveFocus"); FAILED(refused))
    return refused;
  // The reason is only traced; focus is not moved.
  Line("call ICoreWebView2Controller::MoveFocus").number("reason", reason);
  return S_OK;
}

HRESULT Controller::get_ParentWindow(HWND* parent) {
  if (HRESULT refused = admit("ICoreWebView2Controller::get_ParentWindow"); FAILED(refused))
    return refused;
  if (!parent) return E_POINTER;
  *parent = parent_;
  return S_OK;
}

HRESULT Controller::put_ParentWindow(HWND parent) {
  if (HRESULT refused = admit("ICoreWebView2Controller::put_ParentWindow"); FAILED(refused))
    return refused;
  Line("call ICoreWebView2Controller::put_ParentWindow").word("parent", window_text(parent));
  // Only the stored handle changes; later put_Bounds calls read the client rectangle of this new
  // parent.
  parent_ = parent;
  return S_OK;
}

HRESULT Controller::NotifyParentWindowPositionChanged() {
  if (HRESULT refused = admit("ICoreWebView2Controller::NotifyParentWindowPositionChanged");
      FAILED(refused))
    return refused;
  // Only traced.
  Line("call ICoreWebView2Controller::NotifyParentWindowPositionChanged");
  return S_OK;
}

// Closing closes a live page, marks the web view closed so its admitted methods are refused, and
// signals the close awaitable. A second Close is admitted and repeats these steps.
HRESULT Controller::Close() {
  if (HRESULT refused = admit("ICoreWebView2Controller::Close"); FAILED(refused)) return refused;
  Line("call ICoreWebView2Controller::Close");
  if (auto* page = live::Page::of(webview_.get())) page->close();
  webview_->closed = true;
  engine().happened(Awaited::close);
  return S_OK;
}

// After Close this succeeds but hands back a null web view.
HRESULT Controller::get_CoreWebView2(wv::ICoreWebView2** webview) {
  if (HRESULT refused = admit("ICoreWebView2Controller::get_CoreWebView2"); FAILED(refused))
    return refused;
  if (!webview) return E_POINTER;
  *webview = webview_->closed ? nullptr : Ref<wv::ICoreWebView2>(webview_.get()).detach();
  return S_OK;
}

HRESULT Controller::get_DefaultBackgroundColor(wv::COREWEBVIEW2_COLOR* color) {
  if (HRESULT refused = admit("ICoreWebView2Controller2::get_DefaultBackgroundColor");
      FAILED(refused))
    return refused;
  if (!color) return E_POINTER;
  *color = background_;
  return S_OK;
}

HRESULT Controller::put_DefaultBackgroundColor(wv::COREWEBVIEW2_COLOR color) {
  if (HRESULT refused = admit("ICoreWebView2Controller2::put_DefaultBackgroundColor");
      FAILED(refused))
    return refused;
  Line("call ICoreWebView2Controller2::put_DefaultBackgroundColor")
      .number("a", color.A)
      .number("r", color.R)
      .number("g", color.G)
      .number("b", color.B)
      .number("navigations", engine().navigations());
  // Only fully opaque or fully transparent alpha passes without a fault; any other value is still
  // stored and passed to a live page.
  if (color.A != 0 && color.A != 255) fault("a semi-transparent default background colour");
  background_ = color;
  if (auto* page = live::Page::of(webview_.get())) page->set_background(color);
  return S_OK;
}

HRESULT Controller::get_RasterizationScale(double* scale) {
  if (HRESULT refused = admit("ICoreWebView2Controller3::get_RasterizationScale"); FAILED(refused))
    return refused;
  // A null out-pointer is refused; otherwise the stored scale is returned.
  if (!scale) return E_POINTER;
  *scale = rasterization_scale_;
  return S_OK;
}

HRESULT Controller::put_RasterizationScale(double scale) {
  if (HRESULT refused = admit("ICoreWebView2Controller3::put_RasterizationScale"); FAILED(refused))
    return refused;
  Line("call ICoreWebView2Controller3::put_RasterizationScale")
      .word("value", std::to_string(scale));
  // The scale is stored as given and raises no RasterizationScaleChanged, which is never raised.
  rasterization_scale_ = scale;
  return S_OK;
}

HRESULT Controller::get_ShouldDetectMonitorScaleChanges(BOOL* value) {
  if (HRESULT refused = admit("ICoreWebView2Controller3::get_ShouldDetectMonitorScaleChanges");
      FAILED(refused))
    return refused;
  // Returns the stored flag through out_flag.
  return out_flag(detect_monitor_scale_changes_, value);
}

HRESULT Controller::put_ShouldDetectMonitorScaleChanges(BOOL value) {
  if (HRESULT refused = admit("ICoreWebView2Controller3::put_ShouldDetectMonitorScaleChanges");
      FAILED(refused))
    return refused;
  Line("call ICoreWebView2Controller3::put_ShouldDetectMonitorScaleChanges").flag("value", value);
  // Stored only; no scale detection follows from it.
  detect_monitor_scale_changes_ = value;
  return S_OK;
}

HRESULT Controller::get_BoundsMode(wv::COREWEBVIEW2_BOUNDS_MODE* mode) {
  if (HRESULT refused = admit("ICoreWebView2Controller3::get_BoundsMode"); FAILED(refused))
    return refused;
  if (!mode) return E_POINTER;
  *mode = bounds_mode_;
  return S_OK;
}

HRESULT Controller::put_BoundsMode(wv::COREWEBVIEW2_BOUNDS_MODE mode) {
  if (HRESULT refused = admit("ICoreWebView2Controller3::put_BoundsMode"); FAILED(refused))
    return refused;
  Line("call ICoreWebView2Controller3::put_BoundsMode").number("value", mode);
  // Stored and traced as its numeric value.
  bounds_mode_ = mode;
  return S_OK;
}

HRESULT Controller::get_AllowExternalDrop(BOOL* allow) {
  if (HRESULT refused = admit("ICoreWebView2Controller4::get_AllowExternalDrop"); FAILED(refused))
    return refused;
  // Returns the stored drop flag through out_flag.
  return out_flag(allow_external_drop_, allow);
}

HRESULT Controller::put_AllowExternalDrop(BOOL allow) {
  if (HRESULT refused = admit("ICoreWebView2Controller4::put_AllowExternalDrop"); FAILED(refused))
    return refused;
  Line("call ICoreWebView2Controller4::put_AllowExternalDrop").flag("value", allow);
  // Stored only; no drop handling follows from it.
  allow_external_drop_ = allow;
  return S_OK;
}

}  // namespace standin
