#include "gtk_window.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdio>

#include "content_rules.hpp"
#include "page_scripts.hpp"

namespace platform::gtk {
namespace {

// The bridge's way in from its script half, which runs in the isolated world of the top-level
// document only: neither page script nor any subframe sees the message handler. The promise that
// postMessage returns settles with the reply.
std::string post_to_native() {
  return std::string(
             "(function (handler) { return function (text) { return "
             "handler.postMessage(text); }; })(window.webkit.messageHandlers.") +
         kBridgeHandler + ")";
}

GdkRGBA to_gdk(const Rgba& colour) {
  return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                 colour.alpha / 255.0};
}

void set_background(GtkWidget* window, const GdkRGBA& colour) {
  // GTK paints its theme colour until the web view's first paint unless told otherwise.
  char css[96];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%d,%d,%d,%.3f); }",
                static_cast<int>(colour.red * 255 + 0.5),
                static_cast<int>(colour.green * 255 + 0.5),
                static_cast<int>(colour.blue * 255 + 0.5), colour.alpha);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

void on_realize(GtkWidget* widget, gpointer colour_data) {
  // The X window's own background shows until GTK first draws; without this it is black.
  const GdkRGBA* colour = static_cast<const GdkRGBA*>(colour_data);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (GDK_IS_X11_WINDOW(gdk_window)) {
    Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
    unsigned long pixel = (static_cast<unsigned long>(colour->red * 255 + 0.5) << 16) |
                          (static_cast<unsigned long>(colour->green * 255 + 0.5) << 8) |
                          static_cast<unsigned long>(colour->blue * 255 + 0.5);
    XSetWindowBackground(display, GDK_WINDOW_XID(gdk_window), pixel);
    XClearWindow(display, GDK_WINDOW_XID(gdk_window));
  }
}

void on_files_dropped(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData*, guint,
                      guint time, gpointer) {
  // The shell takes dropped files; the page never sees them.
  gtk_drag_finish(context, TRUE, FALSE, time);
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

Window& GtkWebViewShell::window() { return window_; }

Result<> GtkWebViewShell::evaluate_script(std::string script) {
  if (!has_document_) {
    waiting_.push_back(std::move(script));
    return {};
  }
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return {};
}

void GtkWebViewShell::committed() {
  const char* uri = webkit_web_view_get_uri(view_);
  document_url_ = uri ? uri : "";
  if (std::exchange(replay_, false)) {
    for (const std::string& script : first_document_scripts_) (void)evaluate_script(script);
  }
  if (has_document_) return;
  has_document_ = true;
  first_document_scripts_ = waiting_;
  for (std::string& script : std::exchange(waiting_, {})) (void)evaluate_script(std::move(script));
}

std::string GtkWebViewShell::url() const {
  // The view's own URI already names a navigation that has only begun, and keeps naming it when
  // that navigation is turned down: the document shown is the one last committed.
  if (has_document_) return document_url_;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

GtkWindowShell::GtkWindowShell(GtkBackend& backend, WebKitWebContext* context,
                               const WindowDefinition& definition, const AppConfiguration& config,
                               const detail::PageScripts& scripts)
    : backend_(backend),
      label_(definition.label),
      documents_(backend.first_page(definition.url)),
      cancellable_(g_cancellable_new()) {
  create_toplevel(definition);
  apply_size(definition);
  set_icon(config.default_window_icon);
  if (definition.background_color) paint_background(*definition.background_color);
  // On screen before the web view is made: the window shows its background colour while the
  // engine starts, and its first frame waits for none of it.
  present(definition);
  install_page_scripts(scripts);
  WebKitWebView* view = create_web_view(context, definition);
  if (definition.background_color) {
    const GdkRGBA colour = to_gdk(*definition.background_color);
    webkit_web_view_set_background_color(view, &colour);
  }
  if (definition.drag_drop_enabled) take_dropped_files(view);
  attach_web_view(view);
  // The first page loads once the engine has the window's top-level rule: now, or when it has
  // been compiled.
  backend_.when_top_level_rule_ready(label_, documents_, this);
  show_web_view(definition);
}

void GtkWindowShell::create_toplevel(const WindowDefinition& definition) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, definition.title.c_str());
  gtk_window_set_decorated(window_, definition.decorations);
  gtk_window_set_deletable(window_, definition.closable);
  gtk_window_set_keep_above(window_, definition.always_on_top);
  gtk_window_set_keep_below(window_, definition.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window_, definition.skip_taskbar);
  gtk_window_set_focus_on_map(window_, definition.focus);
  gtk_window_set_accept_focus(window_, definition.focusable);
  if (definition.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (definition.position) {
    gtk_window_move(window_, static_cast<int>(definition.position->x),
                    static_cast<int>(definition.position->y));
  }
}

void GtkWindowShell::apply_size(const WindowDefinition& definition) {
  gtk_window_set_default_size(window_, static_cast<int>(definition.width),
                              static_cast<int>(definition.height));
  GdkGeometry hints{};
  int mask = 0;
  if (definition.min_width || definition.min_height) {
    hints.min_width = static_cast<int>(definition.min_width.value_or(0));
    hints.min_height = static_cast<int>(definition.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (definition.max_width || definition.max_height) {
    hints.max_width = static_cast<int>(definition.max_width.value_or(G_MAXSHORT));
    hints.max_height = static_cast<int>(definition.max_height.value_or(G_MAXSHORT));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask)
    gtk_window_set_geometry_hints(window_, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  gtk_window_set_resizable(window_, definition.resizable);
  // A window that cannot be resized takes its content's size, and it is shown before it has
  // any content: the size is asked for on the window itself.
  if (!definition.resizable) {
    gtk_widget_set_size_request(GTK_WIDGET(window_), static_cast<int>(definition.width),
                                static_cast<int>(definition.height));
  }
}

void GtkWindowShell::set_icon(const RgbaImage& icon) {
  if (icon.width == 0) return;
  // Given once the window is on screen: a window manager reads and scales the icon of a window
  // it is about to map before it maps it, and a large one holds up the first frame.
  icon_ = &icon;
  g_signal_connect(window_, "map-event", G_CALLBACK(on_first_map), this);
}

gboolean GtkWindowShell::on_first_map(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkWindowShell*>(self);
  g_signal_handlers_disconnect_by_func(window->window_, reinterpret_cast<gpointer>(on_first_map),
                                       self);
  if (const RgbaImage* icon = std::exchange(window->icon_, nullptr)) {
    // The pixels are the configuration's, which outlives every window: no copy.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        icon->pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
        static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr);
    gtk_window_set_icon(window->window_, pixbuf);
    g_object_unref(pixbuf);
  }
  return FALSE;
}

void GtkWindowShell::install_page_scripts(const detail::PageScripts& scripts) {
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

WebKitWebView* GtkWindowShell::create_web_view(WebKitWebContext* context,
                                               const WindowDefinition& definition) {
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                     "user-content-manager", content_, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !definition.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings, definition.devtools.value_or(false));
  if (definition.user_agent)
    webkit_settings_set_user_agent(settings, definition.user_agent->c_str());
  return view;
}

void GtkWindowShell::paint_background(const Rgba& colour_value) {
  static_assert(sizeof(GdkRGBA) == 4 * sizeof(double));
  auto* colour = new GdkRGBA(to_gdk(colour_value));
  g_object_set_data_full(G_OBJECT(window_), "platform-background", colour,
                         [](gpointer data) { delete static_cast<GdkRGBA*>(data); });
  set_background(GTK_WIDGET(window_), *colour);
  g_signal_connect(window_, "realize", G_CALLBACK(on_realize), colour);
}

void GtkWindowShell::take_dropped_files(WebKitWebView* view) {
  gtk_drag_dest_unset(GTK_WIDGET(view));
  static const GtkTargetEntry targets[] = {{const_cast<char*>("text/uri-list"), 0, 0}};
  gtk_drag_dest_set(GTK_WIDGET(window_), GTK_DEST_DEFAULT_ALL, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(window_, "drag-data-received", G_CALLBACK(on_files_dropped), nullptr);
}

void GtkWindowShell::attach_web_view(WebKitWebView* view) {
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view, "resource-load-started", G_CALLBACK(on_resource_started), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view));
  view_.emplace(*this, label_, view);
  view_pointer_ = &*view_;
}

void GtkWindowShell::top_level_rule_ready(WebKitUserContentFilter* filter) {
  if (filter) {
    webkit_user_content_manager_add_filter(content_, filter);
  }
  // Without it the window still comes up; navigations are then turned away only once their
  // answer is in (on_decide_policy), after the request has left.
  load_first_page();
}

void GtkWindowShell::load_first_page() {
  if (gone_) return;
  webkit_web_view_load_uri(view_->widget(), documents_.first_page().c_str());
  probe_source_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT,
      static_cast<guint>(
          std::chrono::duration_cast<std::chrono::milliseconds>(detail::HangWatch::kProbeEvery)
              .count()),
      &GtkWindowShell::on_probe, this, nullptr);
}

void GtkWindowShell::present(const WindowDefinition& definition) {
  if (definition.maximized) gtk_window_maximize(window_);
  if (definition.fullscreen) gtk_window_fullscreen(window_);
  if (!definition.visible) return;
  gtk_widget_show(GTK_WIDGET(window_));
  // Sent now rather than when this turn of the event loop ends, so the window manager maps the
  // window while the web view is being made.
  gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(window_)));
}

void GtkWindowShell::show_web_view(const WindowDefinition& definition) {
  gtk_widget_show(GTK_WIDGET(view_->widget()));
  if (definition.visible && definition.focus) gtk_widget_grab_focus(GTK_WIDGET(view_->widget()));
}

GtkWindowShell::~GtkWindowShell() {
  backend_.forget(this);
  if (close_source_) g_source_remove(close_source_);
  if (recovery_source_) g_source_remove(recovery_source_);
  if (probe_source_) g_source_remove(probe_source_);
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  // Nothing of GTK's may call back into a window shell that no longer exists; a window that
  // has gone took its web view with it.
  if (view_ && !gone_) g_signal_handlers_disconnect_by_data(view_->widget(), this);
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
  }
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_object_unref(window_);
  }
}

Result<> GtkWindowShell::request_close() {
  if (!backend_.running()) return fail("the event loop has ended");
  // Queued, and asked like the window manager would. Requests made before the loop gets to it
  // are one request; one made after the window has gone does nothing.
  if (gone_ || close_source_) return {};
  close_source_ = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        auto* window = static_cast<GtkWindowShell*>(self);
        window->close_source_ = 0;
        if (!window->gone_) gtk_window_close(window->window_);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  return {};
}

Result<> GtkWindowShell::set_minimized(bool minimized) {
  if (minimized) {
    gtk_window_iconify(window_);
  } else {
    gtk_window_deiconify(window_);
  }
  return {};
}

Result<> GtkWindowShell::set_visible(bool visible) {
  // gtk_widget_show, not gtk_window_present: a minimised window stays minimised.
  if (visible) {
    gtk_widget_show(GTK_WIDGET(window_));
  } else {
    gtk_widget_hide(GTK_WIDGET(window_));
  }
  return {};
}

Result<> GtkWindowShell::begin_move_drag() {
  if (!last_press_) return fail("no pointer press to move from");
  gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_->button), last_press_->x_root,
                             last_press_->y_root, last_press_->time);
  return {};
}

gboolean GtkWindowShell::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  // Remembered for begin_move_drag; the page still gets the press.
  if (event->type == GDK_BUTTON_PRESS) {
    static_cast<GtkWindowShell*>(self)->last_press_ =
        Press{event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
              event->time};
  }
  return FALSE;
}

gboolean GtkWindowShell::on_bridge_message(WebKitUserContentManager*, JSCValue* message,
                                           WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<GtkWindowShell*>(self);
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
  window->backend_.host().bridge_message(*window->view_, window->view_->url(),
                                         std::string_view(data ? data : "", size),
                                         std::move(answer));
  g_bytes_unref(bytes);
  return TRUE;
}

void GtkWindowShell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* window = static_cast<GtkWindowShell*>(self);
  window->view_->committed();
  // The engine shows some documents without asking first (about:blank, about:srcdoc): one that
  // has taken the top-level frame all the same gives it back to the first page at once.
  const char* uri = webkit_web_view_get_uri(view);
  if (!window->documents_.may_hold(uri ? uri : "")) window->reload_top(window->documents_.first_page());
}

gboolean GtkWindowShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<GtkWindowShell*>(self);
  if (window->gone_) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // A link that targets a new window. Turned down here, it never reaches "create".
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    webkit_policy_decision_ignore(decision);
    window->backend_.host().turned_away(*window->view_, uri ? uri : "");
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
    if (window->documents_.admit(uri ? uri : "")) return FALSE;
    webkit_policy_decision_ignore(decision);
    window->backend_.host().turned_away(*window->view_, uri ? uri : "");
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Few at a time: a frame's load starts right after its navigation has been allowed.
    constexpr std::size_t kRemembered = 32;
    if (window->navigations_.size() == kRemembered)
      window->navigations_.erase(window->navigations_.begin());
    window->navigations_.emplace_back(uri ? uri : "");
  }
  return FALSE;
}

GtkWidget* GtkWindowShell::on_create(WebKitWebView*, WebKitNavigationAction* action,
                                     gpointer self) {
  // window.open: no second window; the host decides where the URL goes.
  auto* window = static_cast<GtkWindowShell*>(self);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!window->gone_) window->backend_.host().turned_away(*window->view_, uri ? uri : "");
  return nullptr;
}

gboolean GtkWindowShell::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                        gpointer self) {
  auto* window = static_cast<GtkWindowShell*>(self);
  const std::string_view failing = uri ? uri : "";
  // A load given up for another, or turned down above, has already been dealt with.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return FALSE;
  // The window's own page that could not be loaded shows the engine's error page.
  if (window->gone_ || window->documents_.may_hold(failing)) return FALSE;
  // A top-level navigation that the top-level rule blocked before its request, or that has no
  // answer to turn down (a scheme the engine cannot load): no error page replaces the current
  // document, and the host decides where the address goes.
  window->backend_.host().turned_away(*window->view_, failing);
  return TRUE;
}

void GtkWindowShell::on_resource_started(WebKitWebView* view, WebKitWebResource* resource,
                                         WebKitURIRequest* request, gpointer self) {
  auto* window = static_cast<GtkWindowShell*>(self);
  const char* uri = webkit_uri_request_get_uri(request);
  auto navigation = std::ranges::find(window->navigations_, std::string_view(uri ? uri : ""));
  if (navigation == window->navigations_.end()) return;  // not a document
  window->navigations_.erase(navigation);
  // The top-level document's own failures are the view's load-failed.
  if (resource == webkit_web_view_get_main_resource(view)) return;
  // The address as the frame asked for it, whatever redirects make of the resource's own.
  g_object_set_data_full(G_OBJECT(resource), "platform-frame-url", g_strdup(uri), g_free);
  // The resource goes with the view, which goes before its window shell.
  g_signal_connect(resource, "failed", G_CALLBACK(on_resource_failed), window);
  g_signal_connect(resource, "failed-with-tls-errors", G_CALLBACK(on_resource_tls_failed), window);
}

void GtkWindowShell::on_resource_failed(WebKitWebResource* resource, GError* error, gpointer self) {
  // A load that was given up for another (a frame sent elsewhere) has not failed.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return;
  static_cast<GtkWindowShell*>(self)->document_failed(resource);
}

void GtkWindowShell::on_resource_tls_failed(WebKitWebResource* resource, GTlsCertificate*,
                                            GTlsCertificateFlags, gpointer self) {
  static_cast<GtkWindowShell*>(self)->document_failed(resource);
}

void GtkWindowShell::document_failed(WebKitWebResource* resource) {
  if (gone_) return;
  const char* url =
      static_cast<const char*>(g_object_get_data(G_OBJECT(resource), "platform-frame-url"));
  backend_.host().frame_load_failed(*view_, url ? url : "");
}

void GtkWindowShell::on_web_process_terminated(WebKitWebView*,
                                               WebKitWebProcessTerminationReason reason,
                                               gpointer self) {
  auto* window = static_cast<GtkWindowShell*>(self);
  // Ended on purpose by this program is no crash.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || window->gone_ || window->recovery_source_)
    return;
  window->recover(window->recovery_.crashed(detail::CrashRecovery::Clock::now()));
}

void GtkWindowShell::recover(const detail::CrashRecovery::Reload& reload) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const auto delay = static_cast<guint>(duration_cast<milliseconds>(reload.after).count());
  reload_stopped_ = reload.stopped;
  recovery_source_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, delay,
      [](gpointer self) -> gboolean {
        auto* window = static_cast<GtkWindowShell*>(self);
        window->recovery_source_ = 0;
        if (window->gone_) return G_SOURCE_REMOVE;
        window->reload_top(window->documents_.recovery(window->reload_stopped_));
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void GtkWindowShell::reload_top(const std::string& url) {
  // The new document gets what the first one got from the setup step.
  view_->restarting();
  probe_waiting_ = false;
  hang_.answered();
  webkit_web_view_load_uri(view_->widget(), url.c_str());
}

gboolean GtkWindowShell::on_probe(gpointer self) {
  auto* window = static_cast<GtkWindowShell*>(self);
  // No web process to ask while a crash waits for its reload.
  if (window->gone_ || window->recovery_source_) return G_SOURCE_CONTINUE;
  if (window->probe_waiting_) {
    if (!window->hang_.unanswered(detail::HangWatch::Clock::now())) return G_SOURCE_CONTINUE;
    // Hung for good: ended here, it comes back under the crash rule. The engine reports this
    // end as one asked for, which on_web_process_terminated leaves alone.
    window->probe_waiting_ = false;
    window->hang_.answered();
    webkit_web_view_terminate_web_process(window->view_->widget());
    window->recover(window->recovery_.crashed(detail::CrashRecovery::Clock::now()));
    return G_SOURCE_CONTINUE;
  }
  // Runs on the page's main thread, after whatever the page is doing there; it touches nothing.
  window->probe_waiting_ = true;
  webkit_web_view_evaluate_javascript(window->view_->widget(), "0", 1, nullptr, nullptr,
                                      window->cancellable_, &GtkWindowShell::on_probe_answered,
                                      window);
  return G_SOURCE_CONTINUE;
}

void GtkWindowShell::on_probe_answered(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  if (cancelled) return;  // the window has gone
  // Any completion, an error too, came from a process that answers.
  auto* window = static_cast<GtkWindowShell*>(self);
  window->probe_waiting_ = false;
  window->hang_.answered();
}

gboolean GtkWindowShell::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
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

gboolean GtkWindowShell::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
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

void GtkWindowShell::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkWindowShell*>(self);
  window->gone_ = true;
  window->backend_.host().window_destroyed(*window);
}

}  // namespace platform::gtk
