#pragma once

// The built-in command groups that the platform serves itself. Every group of
// platform/command_groups.hpp stays in the access policy's vocabulary; of those, these are the
// ones that answer:
//   app      version, name, identifier, platform_version, bundle_type
//   window   list, the 24 read-only queries, toggle_maximize, close, minimize, start_dragging
//   webview  list, position, size, toggle_devtools
// and the URL-launching plugin (plugins/opener.hpp) serves open_url and reveal_item_in_dir.
// Every other command, and every command of the event, image, menu, path, resources and tray
// groups, is answered as not found once the policy has admitted it.

#include <string_view>
#include <vector>

#include "platform/plugin.hpp"

namespace platform {

// The platform layer's own version, reported by app.platform_version.
inline constexpr std::string_view kPlatformVersion = "0.1.0";

namespace plugins {

Plugin app_group();
Plugin window_group();
Plugin webview_group();
// The three above, for registering on a builder.
std::vector<Plugin> builtin_groups();

}  // namespace plugins
}  // namespace platform
