#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backend.hpp"

namespace platform::gtk {

inline constexpr const char* kAssetScheme = "app";
inline constexpr const char* kAssetHost = "localhost";
// The script world in which the native half of the bridge lives; page script never sees it.
inline constexpr const char* kBridgeWorld = "platform-bridge";
inline constexpr const char* kBridgeHandler = "platformBridge";

class GtkWindowShell;

class GtkBackend final : public detail::Backend {
 public:
  GtkBackend(detail::Host& host, const AppConfiguration& config);
  ~GtkBackend() override;

  Result<Window*> create_window(const WindowDefinition& definition, const AppConfiguration& config,
                                const detail::PageScripts& scripts) override;
  int run() override;
  void quit(int status) override;
  std::string local_origin() const override;

  detail::Host& host() { return host_; }
  bool running() const { return running_; }
  // A queued close names its window by id, so a request that outlives the window does nothing.
  GtkWindowShell* find(unsigned id);
  // Every open window, oldest first (in window_queries_gtk.cpp).
  std::vector<Window*> windows() const;
  void destroyed(GtkWindowShell& window);

 private:
  static void serve_request(WebKitURISchemeRequest* request, gpointer self);

  detail::Host& host_;
  WebKitWebContext* context_ = nullptr;
  std::map<unsigned, std::unique_ptr<GtkWindowShell>> windows_;
  std::vector<std::unique_ptr<GtkWindowShell>> retired_;
  unsigned next_id_ = 1;
  bool running_ = false;
  int exit_status_ = 0;
};

}  // namespace platform::gtk
