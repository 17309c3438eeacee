/*
 * Holds the fixed table of built-in command groups, pairing each group name with every command it
 * offers and the subset that a default grant gives. Lookups run linearly over kGroups. A qualified
 * name is the group, kGroupSeparator and the command. is_builtin_command and default_grant both go
 * through find_command_group, so a group or command absent from these arrays is neither built in
 * nor granted by default.
 */
#include "platform/command_groups.hpp"

#include <algorithm>
#include <array>

namespace platform {
namespace {

using namespace std::string_view_literals;

// Application information. Its default grant is what any page may want to know about the
// program, plus the listener for application events.
constexpr std::array kAppCommands = {
    "version"sv,
    "name"sv,
    "identifier"sv,
    "platform_version"sv,
    "bundle_type"sv,
    "register_listener"sv,
    "remove_listener"sv,
    "show"sv,
    "hide"sv,
    "set_theme"sv,
    "data_store_identifiers"sv,
    "remove_data_store"sv,
    "set_dock_visibility"sv,
    "default_window_icon"sv,
};
// default_grant qualifies these names without checking them against kAppCommands, so a name listed
// here but not there would be granted yet not count as built in.
constexpr std::array kAppDefaults = {
    "version"sv,          "name"sv,        "identifier"sv,
    "platform_version"sv, "bundle_type"sv, "register_listener"sv,
    "remove_listener"sv,
};

constexpr std::array kEventCommands = {"emit"sv, "emit_to"sv, "listen"sv, "unlisten"sv};

constexpr std::array kImageCommands = {"new"sv, "from_bytes"sv, "from_path"sv, "rgba"sv, "size"sv};

constexpr std::array kMenuCommands = {
    "new"sv,
    "append"sv,
    "prepend"sv,
    "insert"sv,
    "remove"sv,
    "remove_at"sv,
    "items"sv,
    "get"sv,
    "popup"sv,
    "create_default"sv,
    "set_as_app_menu"sv,
    "set_as_window_menu"sv,
    "set_as_windows_menu"sv,
    "set_as_help_menu"sv,
    "text"sv,
    "set_text"sv,
    "is_enabled"sv,
    "set_enabled"sv,
    "set_accelerator"sv,
    "is_checked"sv,
    "set_checked"sv,
    "set_icon"sv,
};

constexpr std::array kPathCommands = {
    "resolve_directory"sv, "resolve"sv, "normalize"sv, "join"sv,
    "dirname"sv,           "extname"sv, "basename"sv,  "is_absolute"sv,
};

constexpr std::array kResourcesCommands = {"close"sv};

constexpr std::array kTrayCommands = {
    "new"sv,
    "get_by_id"sv,
    "remove_by_id"sv,
    "set_icon"sv,
    "set_menu"sv,
    "set_tooltip"sv,
    "set_title"sv,
    "set_visible"sv,
    "set_temp_dir_path"sv,
    "set_icon_as_template"sv,
    "set_show_menu_on_left_click"sv,
};

constexpr std::array kWebviewCommands = {
    "list"sv,
    "position"sv,
    "size"sv,
    "toggle_devtools"sv,
    "create"sv,
    "create_in_window"sv,
    "set_position"sv,
    "set_size"sv,
    "set_focus"sv,
    "set_auto_resize"sv,
    "hide"sv,
    "show"sv,
    "close"sv,
    "reparent"sv,
    "set_zoom"sv,
    "set_background_color"sv,
    "clear_all_browsing_data"sv,
    "print"sv,
};
// Reading where the views are, and the developer tools where a window enables them.
constexpr std::array kWebviewDefaults = {"list"sv, "position"sv, "size"sv, "toggle_devtools"sv};

constexpr std::array kWindowCommands = {
    // The default grant: the list of windows, what a page may read about its window, and the
    // maximise toggle.
    "list"sv,
    "scale_factor"sv,
    "inner_position"sv,
    "outer_position"sv,
    "inner_size"sv,
    "outer_size"sv,
    "is_fullscreen"sv,
    "is_minimized"sv,
    "is_maximized"sv,
    "is_focused"sv,
    "is_decorated"sv,
    "is_resizable"sv,
    "is_maximizable"sv,
    "is_minimizable"sv,
    "is_closable"sv,
    "is_visible"sv,
    "is_enabled"sv,
    "is_always_on_top"sv,
    "title"sv,
    "theme"sv,
    "current_monitor"sv,
    "primary_monitor"sv,
    "available_monitors"sv,
    "monitor_from_point"sv,
    "cursor_position"sv,
    "toggle_maximize"sv,
    // Everything that changes a window is granted by name only.
    "close"sv,
    "minimize"sv,
    "start_dragging"sv,
    "create"sv,
    "destroy"sv,
    "center"sv,
    "request_user_attention"sv,
    "set_enabled"sv,
    "set_resizable"sv,
    "set_maximizable"sv,
    "set_minimizable"sv,
    "set_closable"sv,
    "set_title"sv,
    "maximize"sv,
    "unmaximize"sv,
    "unminimize"sv,
    "show"sv,
    "hide"sv,
    "set_decorations"sv,
    "set_shadow"sv,
    "set_effects"sv,
    "set_always_on_top"sv,
    "set_always_on_bottom"sv,
    "set_content_protected"sv,
    "set_size"sv,
    "set_min_size"sv,
    "set_max_size"sv,
    "set_size_constraints"sv,
    "set_position"sv,
    "set_fullscreen"sv,
    "set_simple_fullscreen"sv,
    "set_focus"sv,
    "set_focusable"sv,
    "set_skip_taskbar"sv,
    "set_cursor_grab"sv,
    "set_cursor_visible"sv,
    "set_cursor_icon"sv,
    "set_cursor_position"sv,
    "set_ignore_cursor_events"sv,
    "start_resize_dragging"sv,
    "set_progress_bar"sv,
    "set_badge_count"sv,
    "set_badge_label"sv,
    "set_overlay_icon"sv,
    "set_icon"sv,
    "set_visible_on_all_workspaces"sv,
    "set_background_color"sv,
    "set_title_bar_style"sv,
    "set_theme"sv,
    "set_prevent_overflow"sv,
};
// Takes the first 26 entries of kWindowCommands, "list" through "toggle_maximize". Inserting or
// removing a command above that point shifts what is granted by default unless this count changes
// with it.
constexpr auto kWindowDefaults = [] {
  std::array<std::string_view, 26> defaults{};
  std::copy_n(kWindowCommands.begin(), defaults.size(), defaults.begin());
  return defaults;
}();

// Opening a file path is never granted by default: only links and showing a file are.
constexpr std::array kOpenerCommands = {"open_url"sv, "open_path"sv, "reveal_item_in_dir"sv};
constexpr std::array kOpenerDefaults = {"open_url"sv, "reveal_item_in_dir"sv};

// Groups whose defaults are their whole command list grant every command by default; app, webview,
// window and opener grant only their subsets.
const std::array kGroups = {
    CommandGroup{group_names::app, kAppCommands, kAppDefaults},
    CommandGroup{group_names::event, kEventCommands, kEventCommands},
    CommandGroup{group_names::image, kImageCommands, kImageCommands},
    CommandGroup{group_names::menu, kMenuCommands, kMenuCommands},
    CommandGroup{group_names::path, kPathCommands, kPathCommands},
    CommandGroup{group_names::resources, kResourcesCommands, kResourcesCommands},
    CommandGroup{group_names::tray, kTrayCommands, kTrayCommands},
    CommandGroup{group_names::webview, kWebviewCommands, kWebviewDefaults},
    CommandGroup{group_names::window, kWindowCommands, kWindowDefaults},
    CommandGroup{group_names::opener, kOpenerCommands, kOpenerDefaults},
};

}  // namespace

// The span views a table with static storage, so it stays valid for the life of the program.
std::span<const CommandGroup> builtin_command_groups() { return kGroups; }

// Returns a pointer into the static table, or null for an unknown name; the comparison is exact
// and case-sensitive.
const CommandGroup* find_command_group(std::string_view name) {
  auto found = std::find_if(kGroups.begin(), kGroups.end(),
                            [&](const CommandGroup& group) { return group.name == name; });
  return found == kGroups.end() ? nullptr : &*found;
}

// Reserves room for the group, the separator and the command, so the appends below do not
// reallocate.
std::string qualified_name(std::string_view group, std::string_view command) {
  std::string name;
  name.reserve(group.size() + 1 + command.size());
  name.append(group);
  name += kGroupSeparator;
  name.append(command);
  return name;
}

// A name without a separator is never built in. Otherwise the part before the first separator must
// name a group, and the rest must be among that group's full command list, not just its defaults.
bool is_builtin_command(std::string_view qualified) {
  const std::size_t separator = qualified.find(kGroupSeparator);
  if (separator == std::string_view::npos) return false;
  const CommandGroup* group = find_command_group(qualified.substr(0, separator));
  if (!group) return false;
  return std::ranges::find(group->commands, qualified.substr(separator + 1)) !=
         group->commands.end();
}

// An unknown group yields an empty list rather than an error; names come out in the order of the
// group's defaults array.
std::vector<std::string> default_grant(std::string_view group_name) {
  std::vector<std::string> names;
  if (const CommandGroup* group = find_command_group(group_name)) {
    for (std::string_view command : group->defaults)
      names.push_back(qualified_name(group->name, command));
  }
  return names;
}

}  // namespace platform
