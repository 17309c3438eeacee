#include "gtk_window.hpp"

#include <gdk/gdkx.h>

#include <cstdio>

namespace platform::gtk {
namespace {

// The bridge's native half. It runs in an isolated script world of the top-level document only,
// so neither page script nor any subframe can reach the message handler. It reads the document's
// origin itself and forwards the page's string payload unchanged.
constexpr const char* kIsolatedBridgeScript = R"js((function () {
  'use strict';
  var handler = window.webkit.messageHandlers.platformBridge;
  var doc = document;
  doc.addEventListener('platform-bridge-invoke', function (event) {
    var detail = event.detail;
    if (typeof detail !== 'string') return;
    var colon = detail.indexOf(':');
    if (colon < 1) return;
    var id = detail.slice(0, colon);
    function answer(text) {
      doc.dispatchEvent(new CustomEvent('platform-bridge-answer', { detail: id + ':' + text }));
    }
    handler.postMessage(location.origin + '\n' + detail.slice(colon + 1)).then(answer, function (error) {
      answer('0:' + JSON.stringify(String(error && error.message || error)));
    });
  });
})();
)js";

GdkRGBA to_gdk(const Rgba& colour) {
  return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                 colour.alpha / 255.0};
}

// The origin of a URL as the engine reports it for a document: scheme://host[:port], with the
// scheme's default port left out.
std::string origin_of(const char* uri) {
  if (!uri) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return {};
  std::string origin;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  if (scheme && host) {
    origin = std::string(scheme) + "://" + host;
    int port = g_uri_get_port(parsed);
    bool default_port = (origin.starts_with("https:") && port == 443) ||
                        (origin.starts_with("http:") && port == 80);
    if (port > 0 && !default_port) origin += ":" + std::to_string(port);
  }
  g_uri_unref(parsed);
  return origin;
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
  if (has_document_) return;
  has_document_ = true;
  for (std::string& script : std::exchange(waiting_, {})) (void)evaluate_script(std::move(script));
}

std::string GtkWebViewShell::url() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

GtkWindowShell::GtkWindowShell(GtkBackend& backend, unsigned id, WebKitWebContext* context,
                               const WindowDefinition& definition, const AppConfiguration& config,
                               const detail::PageScripts& scripts)
    : backend_(backend), id_(id), label_(definition.label) {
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

  const int width = static_cast<int>(definition.width);
  const int height = static_cast<int>(definition.height);
  gtk_window_set_default_size(window_, width, height);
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

  if (config.default_window_icon.width > 0) {
    const RgbaImage& icon = config.default_window_icon;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        icon.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
  }

  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kBridgeHandler,
                                                                         kBridgeWorld);
  g_signal_connect(content_, "script-message-with-reply-received::platformBridge",
                   G_CALLBACK(on_bridge_message), this);
  auto add_script = [&](const char* source, const char* world) {
    WebKitUserScript* script =
        world
            ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  };
  if (config.with_global_bridge) add_script(kIsolatedBridgeScript, kBridgeWorld);
  for (const std::string& source : scripts.scripts) add_script(source.c_str(), nullptr);

  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                     "user-content-manager", content_, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !definition.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings, definition.devtools.value_or(false));
  if (definition.user_agent)
    webkit_settings_set_user_agent(settings, definition.user_agent->c_str());
  if (!definition.resizable) gtk_widget_set_size_request(GTK_WIDGET(view), width, height);

  if (definition.background_color) {
    static_assert(sizeof(GdkRGBA) == 4 * sizeof(double));
    auto* colour = new GdkRGBA(to_gdk(*definition.background_color));
    g_object_set_data_full(G_OBJECT(window_), "platform-background", colour,
                           [](gpointer data) { delete static_cast<GdkRGBA*>(data); });
    set_background(GTK_WIDGET(window_), *colour);
    webkit_web_view_set_background_color(view, colour);
    g_signal_connect(window_, "realize", G_CALLBACK(on_realize), colour);
  }

  if (definition.drag_drop_enabled) {
    gtk_drag_dest_unset(GTK_WIDGET(view));
    static const GtkTargetEntry targets[] = {{const_cast<char*>("text/uri-list"), 0, 0}};
    gtk_drag_dest_set(GTK_WIDGET(window_), GTK_DEST_DEFAULT_ALL, targets, 1, GDK_ACTION_COPY);
    g_signal_connect(window_, "drag-data-received", G_CALLBACK(on_files_dropped), nullptr);
  }

  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view));
  view_.emplace(*this, definition.label, view);
  view_pointer_ = &*view_;

  std::string first_page = definition.url.kind == WindowUrl::Kind::app
                               ? backend.local_origin() + "/" + definition.url.value
                               : definition.url.value;
  webkit_web_view_load_uri(view, first_page.c_str());

  if (definition.maximized) gtk_window_maximize(window_);
  if (definition.fullscreen) gtk_window_fullscreen(window_);
  if (definition.visible) {
    gtk_widget_show_all(GTK_WIDGET(window_));
    if (definition.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
  } else {
    gtk_widget_show(GTK_WIDGET(view));
  }
}

GtkWindowShell::~GtkWindowShell() {
  if (content_) g_object_unref(content_);
  if (window_) g_object_unref(window_);
}

Result<> GtkWindowShell::request_close() {
  if (!backend_.running()) return fail("the event loop has ended");
  auto* request = new std::pair<GtkBackend*, unsigned>(&backend_, id_);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto [backend, id] = *static_cast<std::pair<GtkBackend*, unsigned>*>(data);
        // Asks like the window manager would; a window already gone is left alone.
        if (GtkWindowShell* window = backend->find(id)) gtk_window_close(window->widget());
        return G_SOURCE_REMOVE;
      },
      request, [](gpointer data) { delete static_cast<std::pair<GtkBackend*, unsigned>*>(data); });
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
  // One string, "<origin>\n<payload>": a serialised origin never holds a line break, and a
  // single string crosses from the engine far more cheaply than an array of two.
  if (!jsc_value_is_string(message)) {
    webkit_script_message_reply_return_error_message(reply, "invalid invocation");
    return TRUE;
  }
  GBytes* bytes = jsc_value_to_string_as_bytes(message);
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string_view text(data ? data : "", size);
  std::size_t newline = text.find('\n');
  std::optional<std::string> origin;
  std::optional<std::string> payload;
  if (newline != std::string_view::npos) {
    origin.emplace(text.substr(0, newline));
    payload.emplace(text.substr(newline + 1));
  }
  g_bytes_unref(bytes);
  WebKitScriptMessageReply* kept = webkit_script_message_reply_ref(reply);
  JSCContext* script_context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  Responder responder([kept, script_context](Answer answer) {
    std::string text = (answer.ok ? "1:" : "0:") + answer.json;
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(script_context, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(kept, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(kept);
    g_object_unref(script_context);
  });

  // The origin read in the isolated world must agree with the document the view shows.
  if (!origin || !payload ||
      *origin != origin_of(webkit_web_view_get_uri(window->view_->widget()))) {
    responder.reject("invalid invocation: the calling document's origin could not be verified");
    return TRUE;
  }
  window->backend_.host().invoke(*window->view_, std::move(*origin), std::move(*payload),
                                 std::move(responder));
  return TRUE;
}

void GtkWindowShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkWindowShell*>(self)->view_->committed();
}

void GtkWindowShell::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkWindowShell*>(self);
  window->backend_.destroyed(*window);
}

}  // namespace platform::gtk
