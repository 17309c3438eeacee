#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "backend.hpp"
#include "local_origin.hpp"

namespace platform::gtk {

inline constexpr const char* kAssetScheme = detail::kAssetSchemeName;
// The script world in which the native half of the bridge lives; page script never sees it.
inline constexpr const char* kBridgeWorld = "platform-bridge";
inline constexpr const char* kBridgeHandler = "platformBridge";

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
  // Where the engine keeps the content rule lists it has compiled for the windows.
  WebKitUserContentFilterStore* content_rules() const { return content_rules_; }
  bool running() const { return running_; }

 private:
  static void serve_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_download(WebKitWebContext*, WebKitDownload* download, gpointer);

  detail::Host& host_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentFilterStore* content_rules_ = nullptr;
  bool running_ = false;
  int exit_status_ = 0;
};

}  // namespace platform::gtk
