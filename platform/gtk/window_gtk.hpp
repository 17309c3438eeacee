/*
 * Wraps a GTK top-level window that holds exactly one web view. The constructor creates and sizes
 * the window, schedules its icon, paints its background and shows it before building the web view,
 * so the window is on screen while the engine starts; it then attaches the view and starts it.
 * GTK's destroy signal marks the shell gone and tells the view and the host, after which close
 * requests do nothing.
 */
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "backend_gtk.hpp"
#include "webview_gtk.hpp"

namespace platform::gtk {

class GtkWindowShell final : public Window, public WindowQueries {
 public:
  GtkWindowShell(GtkBackend& backend, const WindowDefinition& definition,
                 const AppConfiguration& config, const detail::PageScripts& scripts);
  ~GtkWindowShell() override;

  const std::string& label() const override { return label_; }
  // A one-element span over view_pointer_, which the constructor sets once view_ exists.
  std::span<WebView* const> web_views() const override { return {&view_pointer_, 1}; }
  Result<> request_close() override;
  Result<> set_minimized(bool minimized) override;
  Result<> set_visible(bool visible) override;
  Result<> begin_move_drag() override;
  // In window_queries_gtk.cpp.
  Result<> toggle_maximize() override;
  Result<WindowGeometry> geometry() const override;
  WindowFlags flags() const override;
  std::string title() const override;
  Theme theme() const override;
  Result<Monitors> monitors() const override;
  Result<PhysicalPosition> cursor_position() const override;
  std::vector<Window*> application_windows() override;
  const WindowQueries* queries() const override { return this; }

  GtkWindow* widget() const { return window_; }
  GtkWebViewShell& web_view() { return *view_; }

 private:
  struct Press {
    guint button;
    gint x_root;
    gint y_root;
    guint32 time;
  };

  // The constructor's steps, in order.
  void create_toplevel(const WindowDefinition& definition);
  void apply_size(const WindowDefinition& definition);
  void set_icon(const RgbaImage& icon);
  void paint_background(const Rgba& colour);
  void present(const WindowDefinition& definition);
  void take_dropped_files(WebKitWebView* view);
  void attach_web_view(const WindowDefinition& definition);

  // Disconnects itself the first time it runs, so the icon is given only once.
  static gboolean on_first_map(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  GtkBackend& backend_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  // Optional so the view is built after the window is shown, and reset in the destructor before
  // the GTK window is released.
  std::optional<GtkWebViewShell> view_;
  WebView* view_pointer_ = nullptr;
  // Set only on single button presses; begin_move_drag fails while it is empty.
  std::optional<Press> last_press_;
  const RgbaImage* icon_ = nullptr;  // the window's icon until the window is first mapped
  guint close_source_ = 0;           // a close request waiting for the loop
  bool gone_ = false;                // GTK has destroyed the window
};

}  // namespace platform::gtk
