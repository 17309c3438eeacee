/*
 * Shows a file or folder in the desktop's file manager. It first asks the session bus FileManager1
 * service to select the item. If that call cannot be made or fails, it opens the folder holding
 * the item with that folder URI's default handler instead. Both routes need an absolute path that
 * exists.
 */
#include <gio/gio.h>

#include "platform/file_manager.hpp"

namespace platform {
namespace {

// Returns the error's message, or `fallback` when there is none, and frees the error, leaving the
// pointer null.
std::string take_message(GError*& error, const char* fallback) {
  std::string message = error ? error->message : fallback;
  g_clear_error(&error);
  return message;
}

// The freedesktop.org file manager interface selects the item; most file managers offer it.
bool show_items(const char* uri) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  const char* uris[] = {uri, nullptr};
  // The 5000 ms timeout bounds the wait for a service that never answers; any failure only means
  // false.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  g_clear_error(&error);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace

Result<> reveal_in_file_manager(const std::string& path) {
  if (!g_path_is_absolute(path.c_str())) return fail("the path to reveal is not absolute: " + path);
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
    return fail("no such file or folder: " + path);
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) return fail(take_message(error, "the path cannot be written as a URI"));
  const bool shown = show_items(uri);
  g_free(uri);
  if (shown) return {};

  // No file manager answers on the bus: open the folder that holds the item instead.
  gchar* folder = g_path_get_dirname(path.c_str());
  // `error` is still null here, because the first conversion succeeded and left it untouched.
  gchar* folder_uri = g_filename_to_uri(folder, nullptr, &error);
  g_free(folder);
  if (!folder_uri) return fail(take_message(error, "the folder cannot be written as a URI"));
  const bool opened = g_app_info_launch_default_for_uri(folder_uri, nullptr, &error);
  g_free(folder_uri);
  if (!opened) return fail(take_message(error, "no file manager"));
  return {};
}

}  // namespace platform
