#include "window_gtk.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdio>


namespace platform::gtk {
namespace {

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

}  // namespace

GtkWindowShell::GtkWindowShell(GtkBackend& backend, const WindowDefinition& definition,
                               const AppConfiguration& config, const detail::PageScripts& scripts)
    : backend_(backend), label_(definition.label) {
  create_toplevel(definition);
  apply_size(definition);
  set_icon(config.default_window_icon);
  if (definition.background_color) paint_background(*definition.background_color);
  // On screen before the web view is made: the window shows its background colour while the
  // engine starts, and its first frame waits for none of it.
  present(definition);
  view_.emplace(backend, *this, definition, scripts);
  view_pointer_ = &*view_;
  attach_web_view(definition);
  backend_.when_top_level_rule_ready(label_, view_->top_level_documents(), &*view_);
  view_->start();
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

void GtkWindowShell::attach_web_view(const WindowDefinition& definition) {
  GtkWidget* view = GTK_WIDGET(view_->widget());
  if (definition.drag_drop_enabled) take_dropped_files(view_->widget());
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  gtk_container_add(GTK_CONTAINER(window_), view);
  gtk_widget_show(view);
  if (definition.visible && definition.focus) gtk_widget_grab_focus(view);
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

GtkWindowShell::~GtkWindowShell() {
  if (close_source_) g_source_remove(close_source_);
  // Nothing of GTK's may call back into a window shell that no longer exists; a window that
  // has gone took the engine's view with it.
  if (view_ && !gone_) g_signal_handlers_disconnect_by_data(view_->widget(), this);
  // The web view goes first: it still speaks to the engine's view while the window holds it.
  view_.reset();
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

void GtkWindowShell::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkWindowShell*>(self);
  window->gone_ = true;
  window->view_->window_gone();
  window->backend_.host().window_destroyed(*window);
}

}  // namespace platform::gtk
