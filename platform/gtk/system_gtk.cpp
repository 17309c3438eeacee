#include <gio/gio.h>

#include "platform/system.hpp"

namespace platform {

Result<> open_with_default_handler(const std::string& url) {
  // GIO passes the URL to the handler as one argument of its own; no shell is involved.
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
  std::string message = error ? error->message : "no handler";
  g_clear_error(&error);
  return fail(message);
}

}  // namespace platform
