#pragma once

// The compiled-in configuration types of an application built on the platform. Values are the
// application's; the records' defaults are the platform's.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace platform {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // empty: none
  std::string build;        // empty: none

  // Strict semantic versioning 2.0.0: MAJOR.MINOR.PATCH[-pre][+build], no leading zeros.
  static Result<SemanticVersion> parse(std::string_view text);
  bool operator==(const SemanticVersion&) const = default;
};

struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
  bool operator==(const Rgba&) const = default;
};

// Pixels in the order red, green, blue, alpha, rows from the top.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> pixels;
};

enum class Theme { light, dark };
enum class ScrollBarStyle { system_default, fluent_overlay };
enum class BackgroundThrottling { disabled, suspend, throttle };
enum class TitleBarStyle { visible, transparent, overlay };

// What a window opens first: a path within the embedded assets, or an external URL.
struct WindowUrl {
  enum class Kind { app, external };
  Kind kind = Kind::app;
  std::string value = "index.html";
};

struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Rgba> color;
};

struct Position {
  double x = 0;
  double y = 0;
};

// One window and the web view that fills it. Sizes are logical pixels.
struct WindowDefinition {
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  std::string title = "app";
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<Position> position;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool fullscreen = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool focusable = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  std::optional<Rgba> background_color;
  std::optional<Theme> theme;
  std::optional<std::string> window_class_name;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool javascript_disabled = false;
  bool incognito = false;
  std::optional<std::string> user_agent;
  std::optional<std::string> additional_browser_args;
  std::optional<std::string> proxy_url;
  std::optional<std::filesystem::path> data_directory;
  std::optional<bool> devtools;

  // Carried for the definition's sake; no backend honours these yet.
  std::optional<double> prevent_overflow_margin;  // keep inside the monitor's work area
  bool shadow = true;
  bool transparent = false;
  bool content_protected = false;
  std::optional<WindowEffects> window_effects;
  std::optional<std::string> parent;
  bool use_https_scheme = false;
  bool browser_extensions_enabled = false;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  std::optional<BackgroundThrottling> background_throttling;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::system_default;

  // Attributes that only other desktop systems use; kept so a definition means the same
  // everywhere. Neither backend reads them.
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  bool hidden_title = false;
  std::optional<Position> traffic_light_position;
  std::optional<std::string> tabbing_identifier;
  bool visible_on_all_workspaces = false;
  bool accept_first_mouse = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
};

// The security and tray records are carried for the definition's sake; nothing in the platform
// reads them yet.
struct AssetProtocolSettings {
  bool enabled = false;
  std::vector<std::string> scope;
};

enum class BridgeIsolation { none, isolated_frame };

struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool disable_csp_rewriting = false;
  bool freeze_prototype = false;
  AssetProtocolSettings asset_protocol;
  BridgeIsolation isolation = BridgeIsolation::none;
  std::vector<std::string> capabilities;  // empty: every capability of the project applies
  std::map<std::string, std::string> headers;
};

struct TrayIconSettings {
  std::string icon_path;
  std::optional<std::string> tooltip;
};

struct AppConfiguration {
  std::string product_name;
  SemanticVersion version;
  std::string identifier;
  std::vector<WindowDefinition> windows;
  bool with_global_bridge = false;
  std::string remote_url;  // the remote application: https, scheme and host only
  RgbaImage default_window_icon;

  // Carried for the definition's sake; nothing reads these yet. The build embeds the front end
  // and installs the icons itself.
  SecuritySettings security;
  std::map<std::string, std::string> plugins;  // each plugin's settings, as JSON text
  std::filesystem::path frontend_dist;
  std::optional<TrayIconSettings> tray_icon;
  std::vector<std::string> bundle_icons;
};

}  // namespace platform
