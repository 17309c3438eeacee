#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backend.hpp"
#include "local_origin.hpp"
#include "navigation.hpp"

namespace platform::gtk {

inline constexpr const char* kAssetScheme = detail::kAssetSchemeName;
// The script world in which the native half of the bridge lives; page script never sees it.
inline constexpr const char* kBridgeWorld = "platform-bridge";
inline constexpr const char* kBridgeHandler = "platformBridge";

class GtkWebViewShell;

class GtkBackend final : public detail::Backend {
 public:
  GtkBackend(detail::Host& host, const AppConfiguration& config);
  ~GtkBackend() override;

  Result<std::unique_ptr<Window>> create_window(const WindowDefinition& definition,
                                                const AppConfiguration& config,
                                                const detail::PageScripts& scripts) override;
  int run() override;
  void quit(int status) override;
  std::string local_origin() const override;

  detail::Host& host() { return host_; }
  // The engine turns a top-level navigation away before its request leaves only when it has
  // the window's rule beforehand (navigation.hpp), compiled into its own form. The backend
  // compiles one for each window of the configuration as it starts, while the windows are
  // made; `web_view` hears when its rule is there, now or later.
  void when_top_level_rule_ready(const std::string& label,
                                 const detail::TopLevelDocuments& documents,
                                 GtkWebViewShell* web_view);
  // `web_view` is going: it hears nothing more.
  void forget(GtkWebViewShell* web_view);
  WebKitWebContext* context() const { return context_; }
  // Answers a request of the asset scheme from the asset table.
  void answer(WebKitURISchemeRequest* request);
  // The address of a window's first page.
  std::string first_page(const WindowUrl& url) const;
  bool running() const { return running_; }

 private:
  static void serve_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_download(WebKitWebContext*, WebKitDownload* download, gpointer);
  struct TopLevelRule {
    bool done = false;
    WebKitUserContentFilter* filter = nullptr;  // done and compiled
    std::vector<GtkWebViewShell*> waiting;
  };
  void compile_top_level_rule(const std::string& label, const detail::TopLevelDocuments& documents);
  static void on_top_level_rule(GObject* store, GAsyncResult* result, gpointer data);

  detail::Host& host_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentFilterStore* content_rules_ = nullptr;
  std::map<std::string, TopLevelRule> rules_;  // by window label
  GCancellable* cancellable_ = nullptr;        // what is being compiled when the backend goes
  bool running_ = false;
  int exit_status_ = 0;
};

}  // namespace platform::gtk
