#pragma once

// The web view of a window on WebKitGTK: the engine's view, the bridge's native way in, and
// what the engine reports of the pages. What to make of a report is the top-level frame's
// (top_frame.hpp) and the host's; this file only speaks to the engine.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "backend_gtk.hpp"
#include "top_frame.hpp"

namespace platform::gtk {

class GtkWindowShell;

class GtkWebViewShell final : public WebView, private detail::TopFrame::Engine {
 public:
  GtkWebViewShell(GtkBackend& backend, GtkWindowShell& window, const WindowDefinition& definition,
                  const detail::PageScripts& scripts);
  ~GtkWebViewShell() override;
  GtkWebViewShell(const GtkWebViewShell&) = delete;
  GtkWebViewShell& operator=(const GtkWebViewShell&) = delete;

  const std::string& label() const override { return label_; }
  Window& window() override;
  Result<> evaluate_script(std::string script) override;
  std::string url() const override;
  // In window_queries_gtk.cpp.
  Result<WebViewBounds> bounds() const override;
  Result<> toggle_devtools() override;

  WebKitWebView* widget() const { return view_; }
  const detail::TopLevelDocuments& top_level_documents() const { return top_.documents(); }
  // The shell of an engine's view, if it is one of ours.
  static GtkWebViewShell* of(WebKitWebView* view);
  // Loads the first page and begins asking the page whether it answers.
  void start();
  // The backend has compiled the window's top-level rule (nullptr: it could not).
  void top_level_rule_ready(WebKitUserContentFilter* filter);
  // Keeps a request of the asset scheme until the engine has the top-level rule: a page of ours
  // holds the frame in which another document could try to take the top-level frame, so the
  // rule must be in the engine before any of ours is. The engine starts meanwhile, and the rule
  // is compiled long before its first request. False: answer it now.
  bool hold(WebKitURISchemeRequest* request);
  // The window is gone, and its web view with it: nothing reaches the host any more.
  void window_gone() { gone_ = true; }

 private:
  // TopFrame::Engine
  void evaluate_now(const std::string& script) override;
  void load(const std::string& url, bool new_engine) override;
  void run_later(detail::TopFrame::Clock::duration delay, std::function<void()> then) override;
  void end_page_process() override;

  void install_page_scripts(const detail::PageScripts& scripts);
  void create_view(GtkBackend& backend, const WindowDefinition& definition);
  void listen();

  static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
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
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static gboolean on_probe(gpointer self);
  static void on_probe_answered(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult*, gpointer self);

  GtkBackend& backend_;
  GtkWindowShell& window_;
  std::string label_;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  detail::TopFrame top_;
  std::string document_url_;  // of the document last committed
  bool has_document_ = false;
  // Addresses that a frame has been allowed to navigate to and whose load has not started yet:
  // the engine tells which of its loads are a frame's document only this way.
  std::vector<std::string> navigations_;
  std::function<void()> later_;  // what run_later left for the loop
  guint later_source_ = 0;
  guint probe_source_ = 0;      // the page's next responsiveness probe
  bool probe_waiting_ = false;  // a probe sent and not yet answered
  // Cancelled when the web view goes, so that no engine completion reaches it afterwards.
  GCancellable* cancellable_ = nullptr;
  bool gone_ = false;
  bool rule_ready_ = false;
  std::vector<WebKitURISchemeRequest*> held_;  // referenced, until the rule is there
};

}  // namespace platform::gtk
