#include "webview_gtk.hpp"

#include <algorithm>

#include "content_rules.hpp"
#include "page_scripts.hpp"
#include "window_gtk.hpp"

namespace platform::gtk {
namespace {

// Where an engine's view keeps a pointer to its shell.
constexpr const char* kShellKey = "platform-web-view-shell";

// The bridge's way in from its script half, which runs in the isolated world of the top-level
// document only: neither page script nor any subframe sees the message handler. The promise that
// postMessage returns settles with the reply.
std::string post_to_native() {
  return std::string(
             "(function (handler) { return function (text) { return "
             "handler.postMessage(text); }; })(window.webkit.messageHandlers.") +
         kBridgeHandler + ")";
}

// At document start in the top-level document: in the page's world, or in the named one.
void add_user_script(WebKitUserContentManager* content, const std::string& source,
                     const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Which editing item of the engine's context menu `action` is, if any (content_rules.hpp).
// Which editing item of the engine's context menu `action` is, if any (content_rules.hpp).
detail::MenuItem menu_item_of(WebKitContextMenuAction action) {
  using detail::MenuItem;
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION:
      return MenuItem::separator;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return MenuItem::cut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return MenuItem::copy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return MenuItem::paste;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      return MenuItem::paste_as_plain_text;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return MenuItem::delete_text;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return MenuItem::select_all;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return MenuItem::spelling;
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
      return MenuItem::input_method;
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return MenuItem::emoji;
    default:
      return MenuItem::other;
  }
}

}  // namespace

GtkWebViewShell::GtkWebViewShell(GtkBackend& backend, GtkWindowShell& window,
                                 const WindowDefinition& definition,
                                 const detail::PageScripts& scripts)
    : backend_(backend),
      window_(window),
      label_(definition.label),
      top_(*this, backend.first_page(definition.url)),
      cancellable_(g_cancellable_new()) {
  install_page_scripts(scripts);
  create_view(backend, definition);
  g_object_set_data(G_OBJECT(view_), kShellKey, this);
  listen();
}

GtkWebViewShell::~GtkWebViewShell() {
  backend_.forget(this);
  for (WebKitURISchemeRequest* request : held_) g_object_unref(request);
  if (later_source_) g_source_remove(later_source_);
  if (probe_source_) g_source_remove(probe_source_);
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  // Nothing of the engine's may call back into a shell that no longer exists; a window that
  // has gone took the engine's view with it.
  if (!gone_) g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  g_object_unref(content_);
}

void GtkWebViewShell::install_page_scripts(const detail::PageScripts& scripts) {
  content_ = webkit_user_content_manager_new();
  if (scripts.bridge) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, kBridgeHandler,
                                                                           kBridgeWorld);
    const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
    g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_bridge_message), this);
    add_user_script(content_, detail::bridge_relay_script(post_to_native()), kBridgeWorld);
  }
  for (const std::string& source : scripts.scripts) add_user_script(content_, source, nullptr);
}

void GtkWebViewShell::create_view(GtkBackend& backend, const WindowDefinition& definition) {
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", backend.context(),
                                       "user-content-manager", content_, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_javascript(settings, !definition.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings, definition.devtools.value_or(false));
  if (definition.user_agent)
    webkit_settings_set_user_agent(settings, definition.user_agent->c_str());
  if (const auto& colour = definition.background_color) {
    const GdkRGBA rgba{colour->red / 255.0, colour->green / 255.0, colour->blue / 255.0,
                       colour->alpha / 255.0};
    webkit_web_view_set_background_color(view_, &rgba);
  }
}

void GtkWebViewShell::listen() {
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "resource-load-started", G_CALLBACK(on_resource_started), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
}

GtkWebViewShell* GtkWebViewShell::of(WebKitWebView* view) {
  return view ? static_cast<GtkWebViewShell*>(g_object_get_data(G_OBJECT(view), kShellKey))
              : nullptr;
}

bool GtkWebViewShell::hold(WebKitURISchemeRequest* request) {
  if (rule_ready_) return false;
  held_.push_back(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  return true;
}

void GtkWebViewShell::top_level_rule_ready(WebKitUserContentFilter* filter) {
  // Without it the window still comes up; navigations are then turned away only once their
  // answer is in (on_decide_policy), after the request has left.
  if (filter) webkit_user_content_manager_add_filter(content_, filter);
  rule_ready_ = true;
  // Sent to the engine after the rule, so its process has the rule before it has the page.
  for (WebKitURISchemeRequest* request : std::exchange(held_, {})) {
    if (!gone_) backend_.answer(request);
    g_object_unref(request);
  }
}

void GtkWebViewShell::start() {
  top_.start();
  probe_source_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT,
      static_cast<guint>(
          std::chrono::duration_cast<std::chrono::milliseconds>(detail::HangWatch::kProbeEvery)
              .count()),
      &GtkWebViewShell::on_probe, this, nullptr);
}

Window& GtkWebViewShell::window() { return window_; }

Result<> GtkWebViewShell::evaluate_script(std::string script) {
  top_.evaluate(std::move(script));
  return {};
}

std::string GtkWebViewShell::url() const {
  // The view's own URI already names a navigation that has only begun, and keeps naming it when
  // that navigation is turned down: the document shown is the one last committed.
  if (has_document_) return document_url_;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

void GtkWebViewShell::evaluate_now(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkWebViewShell::load(const std::string& url, bool) {
  // This engine makes its web process afresh by itself: there is never a new engine to make.
  probe_waiting_ = false;
  webkit_web_view_load_uri(view_, url.c_str());
}

void GtkWebViewShell::run_later(detail::TopFrame::Clock::duration delay,
                                std::function<void()> then) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  later_ = std::move(then);
  later_source_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(duration_cast<milliseconds>(delay).count()),
      [](gpointer self) -> gboolean {
        auto* web = static_cast<GtkWebViewShell*>(self);
        web->later_source_ = 0;
        if (!web->gone_) std::exchange(web->later_, nullptr)();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void GtkWebViewShell::end_page_process() {
  // The engine reports this end as one asked for, which on_web_process_terminated leaves alone.
  probe_waiting_ = false;
  webkit_web_view_terminate_web_process(view_);
}

gboolean GtkWebViewShell::on_bridge_message(WebKitUserContentManager*, JSCValue* message,
                                           WebKitScriptMessageReply* reply, gpointer self) {
  auto* web = static_cast<GtkWebViewShell*>(self);
  // The script half posts one string, which crosses from the engine far more cheaply than
  // anything else.
  if (!jsc_value_is_string(message)) {
    webkit_script_message_reply_return_error_message(reply, "invalid invocation");
    return TRUE;
  }
  WebKitScriptMessageReply* kept = webkit_script_message_reply_ref(reply);
  JSCContext* script_context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  detail::BridgeReply answer = [kept, script_context](std::string text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(script_context, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(kept, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(kept);
    g_object_unref(script_context);
  };

  GBytes* bytes = jsc_value_to_string_as_bytes(message);
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  web->backend_.host().bridge_message(*web, web->url(),
                                         std::string_view(data ? data : "", size),
                                         std::move(answer));
  g_bytes_unref(bytes);
  return TRUE;
}

void GtkWebViewShell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* web = static_cast<GtkWebViewShell*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  web->document_url_ = uri ? uri : "";
  web->has_document_ = true;
  web->top_.committed(web->document_url_);
}

gboolean GtkWebViewShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self) {
  auto* web = static_cast<GtkWebViewShell*>(self);
  if (web->gone_) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A link that targets a new window. Turned down here, it never reaches "create".
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    webkit_policy_decision_ignore(decision);
    web->backend_.host().turned_away(*web, uri ? uri : "");
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // An answer that the engine would save rather than show, in any frame: no download is ever
    // taken (content_rules.hpp), and this one is dropped before its body is read.
    WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(answer);
    char* disposition = nullptr;
    const bool attachment =
        headers && soup_message_headers_get_content_disposition(headers, &disposition, nullptr) &&
        g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    if (attachment || !webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // The top-level rule given to the engine has turned every other address away before its
    // request; this catches what that rule cannot tell: the recovery address asked for by a
    // page, or any address while the rule is not in place.
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (web->top_.admit(uri ? uri : "")) return FALSE;
    webkit_policy_decision_ignore(decision);
    web->backend_.host().turned_away(*web, uri ? uri : "");
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Few at a time: a frame's load starts right after its navigation has been allowed.
    constexpr std::size_t kRemembered = 32;
    if (web->navigations_.size() == kRemembered)
      web->navigations_.erase(web->navigations_.begin());
    web->navigations_.emplace_back(uri ? uri : "");
  }
  return FALSE;
}

GtkWidget* GtkWebViewShell::on_create(WebKitWebView*, WebKitNavigationAction* action,
                                     gpointer self) {
  // window.open: no second window; the host decides where the URL goes.
  auto* web = static_cast<GtkWebViewShell*>(self);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!web->gone_) web->backend_.host().turned_away(*web, uri ? uri : "");
  return nullptr;
}

gboolean GtkWebViewShell::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                        gpointer self) {
  auto* web = static_cast<GtkWebViewShell*>(self);
  const std::string_view failing = uri ? uri : "";
  // A load given up for another, or turned down above, has already been dealt with.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return FALSE;
  // The window's own page that could not be loaded shows the engine's error page.
  if (web->gone_ || web->top_.documents().may_hold(failing)) return FALSE;
  // A top-level navigation that the top-level rule blocked before its request, or that has no
  // answer to turn down (a scheme the engine cannot load): no error page replaces the current
  // document, and the host decides where the address goes.
  web->backend_.host().turned_away(*web, failing);
  return TRUE;
}

void GtkWebViewShell::on_resource_started(WebKitWebView* view, WebKitWebResource* resource,
                                         WebKitURIRequest* request, gpointer self) {
  auto* web = static_cast<GtkWebViewShell*>(self);
  const char* uri = webkit_uri_request_get_uri(request);
  auto navigation = std::ranges::find(web->navigations_, std::string_view(uri ? uri : ""));
  if (navigation == web->navigations_.end()) return;  // not a document
  web->navigations_.erase(navigation);
  // The top-level document's own failures are the view's load-failed.
  if (resource == webkit_web_view_get_main_resource(view)) return;
  // The address as the frame asked for it, whatever redirects make of the resource's own.
  g_object_set_data_full(G_OBJECT(resource), "platform-frame-url", g_strdup(uri), g_free);
  // The resource goes with the engine's view, which goes before this shell of it.
  g_signal_connect(resource, "failed", G_CALLBACK(on_resource_failed), web);
  g_signal_connect(resource, "failed-with-tls-errors", G_CALLBACK(on_resource_tls_failed), web);
}

void GtkWebViewShell::on_resource_failed(WebKitWebResource* resource, GError* error, gpointer self) {
  // A load that was given up for another (a frame sent elsewhere) has not failed.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return;
  static_cast<GtkWebViewShell*>(self)->document_failed(resource);
}

void GtkWebViewShell::on_resource_tls_failed(WebKitWebResource* resource, GTlsCertificate*,
                                            GTlsCertificateFlags, gpointer self) {
  static_cast<GtkWebViewShell*>(self)->document_failed(resource);
}

void GtkWebViewShell::document_failed(WebKitWebResource* resource) {
  if (gone_) return;
  const char* url =
      static_cast<const char*>(g_object_get_data(G_OBJECT(resource), "platform-frame-url"));
  backend_.host().frame_load_failed(*this, url ? url : "");
}

void GtkWebViewShell::on_web_process_terminated(WebKitWebView*,
                                                WebKitWebProcessTerminationReason reason,
                                                gpointer self) {
  auto* web = static_cast<GtkWebViewShell*>(self);
  // Ended on purpose, by this program (a hung page) or by the window going, is no crash.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || web->gone_) return;
  web->top_.engine_failed(false, detail::TopFrame::Clock::now());
}

gboolean GtkWebViewShell::on_probe(gpointer self) {
  auto* web = static_cast<GtkWebViewShell*>(self);
  if (web->gone_ || web->top_.recovering()) return G_SOURCE_CONTINUE;
  if (web->probe_waiting_) {
    web->top_.unanswered(detail::TopFrame::Clock::now());
    return G_SOURCE_CONTINUE;
  }
  // Runs on the page's main thread, after whatever the page is doing there; it touches nothing.
  web->probe_waiting_ = true;
  webkit_web_view_evaluate_javascript(web->view_, "0", 1, nullptr, nullptr, web->cancellable_,
                                      &GtkWebViewShell::on_probe_answered, web);
  return G_SOURCE_CONTINUE;
}

void GtkWebViewShell::on_probe_answered(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  if (cancelled) return;  // the web view has gone
  // Any completion, an error too, came from a process that answers.
  auto* web = static_cast<GtkWebViewShell*>(self);
  web->probe_waiting_ = false;
  web->top_.answered();
}

gboolean GtkWebViewShell::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  // The engine does not say which frame opened a dialog, and any frame of the remote
  // application may be a stranger's: every dialog is refused, as content_rules.hpp has it.
  // alert() returns, confirm() is false, prompt() is null; a page asking to stay when the
  // window loads its own page again is let go.
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    default:
      break;
  }
  return TRUE;
}

gboolean GtkWebViewShell::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                         WebKitHitTestResult*, gpointer) {
  std::vector<WebKitContextMenuItem*> items;
  std::vector<detail::MenuItem> kinds;
  for (GList* each = webkit_context_menu_get_items(menu); each; each = each->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(each->data);
    items.push_back(item);
    kinds.push_back(webkit_context_menu_item_is_separator(item)
                        ? detail::MenuItem::separator
                        : menu_item_of(webkit_context_menu_item_get_stock_action(item)));
  }
  const std::vector<bool> kept = detail::kept_menu_items(kinds);
  bool any = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (kept[i]) {
      any = true;
    } else {
      webkit_context_menu_remove(menu, items[i]);
    }
  }
  // Nothing left: no menu at all.
  return any ? FALSE : TRUE;
}

}  // namespace platform::gtk
