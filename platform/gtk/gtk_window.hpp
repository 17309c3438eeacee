#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crash_recovery.hpp"
#include "gtk_backend.hpp"
#include "navigation.hpp"

namespace platform::gtk {

class GtkWindowShell;

class GtkWebViewShell final : public WebView {
 public:
  GtkWebViewShell(GtkWindowShell& window, std::string label, WebKitWebView* view)
      : window_(window), label_(std::move(label)), view_(view) {}

  const std::string& label() const override { return label_; }
  Window& window() override;
  Result<> evaluate_script(std::string script) override;
  std::string url() const override;
  // In window_queries_gtk.cpp.
  Result<WebViewBounds> bounds() const override;
  Result<> toggle_devtools() override;
  WebKitWebView* widget() const { return view_; }
  // Evaluations asked for before the first page has committed wait for it: until then the view
  // holds no document of its own to run them in.
  void committed();
  // The view is loading its first page again after its web process ended: the evaluations that
  // were waiting for the first document run again in the next one, as they did at start-up.
  void restarting() { replay_ = true; }

 private:
  GtkWindowShell& window_;
  std::string label_;
  WebKitWebView* view_;
  bool has_document_ = false;
  std::string document_url_;  // of the document last committed
  std::vector<std::string> waiting_;
  std::vector<std::string> first_document_scripts_;
  bool replay_ = false;
};

class GtkWindowShell final : public Window {
 public:
  GtkWindowShell(GtkBackend& backend, WebKitWebContext* context, const WindowDefinition& definition,
                 const AppConfiguration& config, const detail::PageScripts& scripts);
  ~GtkWindowShell() override;

  const std::string& label() const override { return label_; }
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

  GtkWindow* widget() const { return window_; }
  // The backend has compiled the window's top-level rule (nullptr: it could not).
  void top_level_rule_ready(WebKitUserContentFilter* filter);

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
  void install_page_scripts(const detail::PageScripts& scripts);
  WebKitWebView* create_web_view(WebKitWebContext* context, const WindowDefinition& definition);
  void take_dropped_files(WebKitWebView* view);
  void attach_web_view(WebKitWebView* view);
  void load_first_page();
  void show_web_view(const WindowDefinition& definition);

  static gboolean on_first_map(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  void recover(const detail::CrashRecovery::Reload& reload);
  // Loads `url` itself (its first page again, or the recovery address) into the top-level frame.
  void reload_top(const std::string& url);
  static gboolean on_probe(gpointer self);
  static void on_probe_answered(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer self);
  static void on_resource_started(WebKitWebView* view, WebKitWebResource* resource,
                                  WebKitURIRequest* request, gpointer self);
  static void on_resource_failed(WebKitWebResource* resource, GError* error, gpointer self);
  static void on_resource_tls_failed(WebKitWebResource* resource, GTlsCertificate*,
                                     GTlsCertificateFlags, gpointer self);
  void document_failed(WebKitWebResource* resource);

  GtkBackend& backend_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::optional<GtkWebViewShell> view_;
  WebView* view_pointer_ = nullptr;
  std::optional<Press> last_press_;
  const RgbaImage* icon_ = nullptr;  // the window's icon until the window is first mapped
  // Addresses that a frame has been allowed to navigate to and whose load has not started yet:
  // the engine tells which of its loads are a frame's document only this way.
  std::vector<std::string> navigations_;
  detail::TopLevelDocuments documents_;
  detail::CrashRecovery recovery_;
  detail::HangWatch hang_;
  guint probe_source_ = 0;     // the page's next responsiveness probe
  bool probe_waiting_ = false;  // a probe sent and not yet answered
  // Cancelled when the window shell goes, so that no engine completion reaches it afterwards.
  GCancellable* cancellable_ = nullptr;
  guint recovery_source_ = 0;    // a reload after a crash waiting for its time
  bool reload_stopped_ = false;  // that reload shows the first page stopped
  guint close_source_ = 0;       // a close request waiting for the loop
  bool gone_ = false;            // GTK has destroyed the window
};

}  // namespace platform::gtk
