// What pages may read about their window, and the two toggles of the window and web-view
// command groups, on GTK. GDK measures in logical pixels; answers are physical pixels.

#include <algorithm>
#include <cctype>
#include <string_view>

#include "window_gtk.hpp"

namespace platform::gtk {
namespace {

// Converts a GDK logical point to physical pixels by multiplying by the integer scale factor. For
// example, (100, 50) at scale 2 gives (200, 100). The result is signed, so points left of or above
// the screen origin stay negative.
PhysicalPosition physical_position(int x, int y, int scale) {
  return PhysicalPosition{static_cast<std::int32_t>(x) * scale,
                          static_cast<std::int32_t>(y) * scale};
}

// Negative extents are clamped to 0 before scaling, so the unsigned result never wraps. For
// example, width 640 at scale 2 gives 1280, and width -3 gives 0.
PhysicalSize physical_size(int width, int height, int scale) {
  return PhysicalSize{static_cast<std::uint32_t>(std::max(width, 0) * scale),
                      static_cast<std::uint32_t>(std::max(height, 0) * scale)};
}

// Scales the monitor's full geometry and its work area by that monitor's own factor, not the
// window's. The name stays empty when GDK reports no model string.
Monitor describe(GdkMonitor* monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area;
  GdkRectangle work;
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  Monitor described;
  if (const char* model = gdk_monitor_get_model(monitor)) described.name = model;
  described.position = physical_position(area.x, area.y, scale);
  described.size = physical_size(area.width, area.height, scale);
  described.work_area_position = physical_position(work.x, work.y, scale);
  described.work_area_size = physical_size(work.width, work.height, scale);
  described.scale_factor = scale;
  return described;
}

bool names_dark_theme(std::string_view theme) {
  // Dark variants are spelled "Adwaita-dark" or "Adwaita:dark".
  if (theme.size() < 5) return false;
  // Only the last five characters are compared, lower-cased. So "Adwaita-Dark" counts as dark,
  // while "Darkness" does not.
  std::string tail(theme.substr(theme.size() - 5));
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == "-dark" || tail == ":dark";
}

}  // namespace

// Reports the web view's offset inside its top-level widget and its allocated size, both in
// physical pixels. Fails until the view is realized. A web view that is its own top level reports
// offset (0, 0).
Result<WebViewBounds> GtkWebViewShell::bounds() const {
  GtkWidget* view = GTK_WIDGET(view_);
  GtkWidget* top = gtk_widget_get_toplevel(view);
  if (!gtk_widget_get_realized(view)) return fail("the web view is not realized");
  int x = 0;
  int y = 0;
  if (top != view) gtk_widget_translate_coordinates(view, top, 0, 0, &x, &y);
  const int scale = gtk_widget_get_scale_factor(view);
  return WebViewBounds{physical_position(x, y, scale),
                       physical_size(gtk_widget_get_allocated_width(view),
                                     gtk_widget_get_allocated_height(view), scale)};
}

Result<> GtkWebViewShell::toggle_devtools() {
  // The definition's devtools setting is the engine's developer-extras switch.
  if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view_))) return {};
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  // The inspector counts as open while it has a web view of its own. It is then closed, and
  // otherwise shown.
  if (webkit_web_inspector_get_web_view(inspector)) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
  return {};
}

Result<> GtkWindowShell::toggle_maximize() {
  // A window of fixed size is not maximizable (see flags()); it keeps its size.
  if (!gtk_window_get_resizable(window_)) return {};
  // The direction of the flip is taken from GTK's current maximized state.
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
  return {};
}

Result<WindowGeometry> GtkWindowShell::geometry() const {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  // Geometry needs the GdkWindow, which exists only once the widget is realized.
  if (!gdk_window) return fail("the window is not realized");
  const int scale = gdk_window_get_scale_factor(gdk_window);
  int x = 0;
  int y = 0;
  // The inner position is the client area's origin on the screen. The outer position and size come
  // from the frame extents, which include the decorations.
  gdk_window_get_origin(gdk_window, &x, &y);
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  WindowGeometry geometry;
  geometry.scale_factor = scale;
  geometry.inner_position = physical_position(x, y, scale);
  geometry.inner_size =
      physical_size(gdk_window_get_width(gdk_window), gdk_window_get_height(gdk_window), scale);
  geometry.outer_position = physical_position(frame.x, frame.y, scale);
  geometry.outer_size = physical_size(frame.width, frame.height, scale);
  return geometry;
}

WindowFlags GtkWindowShell::flags() const {
  GtkWidget* widget = GTK_WIDGET(window_);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  // Before realization the state is empty, so fullscreen, minimized, maximized and always_on_top
  // all read false. The GTK-level flags below still answer.
  const GdkWindowState state = gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState{};
  WindowFlags flags;
  flags.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
  flags.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
  flags.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
  flags.focused = gtk_window_is_active(window_);
  flags.decorated = gtk_window_get_decorated(window_);
  flags.resizable = gtk_window_get_resizable(window_);
  // GTK has no switch of its own for these: a window of fixed size cannot be maximised, and
  // every window can be minimised where a window manager runs.
  flags.maximizable = flags.resizable;
  flags.minimizable = true;
  flags.closable = gtk_window_get_deletable(window_);
  flags.visible = gtk_widget_get_visible(widget);
  flags.enabled = gtk_widget_get_sensitive(widget);
  flags.always_on_top = state & GDK_WINDOW_STATE_ABOVE;
  return flags;
}

std::string GtkWindowShell::title() const {
  const char* title = gtk_window_get_title(window_);
  // A window without a title yields an empty string.
  return title ? title : "";
}

Theme GtkWindowShell::theme() const {
  GtkSettings* settings = gtk_settings_get_for_screen(gtk_window_get_screen(window_));
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  // g_object_get hands back an allocated copy of the theme name. It is released right after the
  // dark-suffix test, and a null name counts as not dark.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme_name, nullptr);
  const bool dark = prefer_dark || (theme_name && names_dark_theme(theme_name));
  g_free(theme_name);
  return dark ? Theme::dark : Theme::light;
}

Result<Monitors> GtkWindowShell::monitors() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  if (!display) return fail("the window has no display");
  Monitors monitors;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  // Without a GdkWindow no monitor counts as current, so monitors.current keeps its default.
  GdkMonitor* current =
      gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    // Indices point into `all` and are taken before the push, so skipped null monitors use no
    // index. For example, if monitor 0 is null and monitor 1 is primary, primary becomes 0.
    if (monitor == primary) monitors.primary = monitors.all.size();
    if (monitor == current) monitors.current = monitors.all.size();
    monitors.all.push_back(describe(monitor));
  }
  return monitors;
}

Result<PhysicalPosition> GtkWindowShell::cursor_position() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  // Each link of the chain may be missing. Any gap ends in the single "no pointer" failure.
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return fail("the desktop has no pointer");
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The desktop position is scaled by the window's factor.
  return physical_position(x, y, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
}

// The list is the backend host's, not only windows created by this shell.
std::vector<Window*> GtkWindowShell::application_windows() { return backend_.host().windows(); }

}  // namespace platform::gtk
