#pragma once

// The platform's built-in command groups, as data: every command of every group, and the subset
// that each group names as its own default grant. Access policies are resolved from these lists,
// so a grant can only ever name commands that exist.
//
// Naming: page script calls a group's command by its qualified name "<group>.<command>", the
// group's name, a full stop, and the command's name, for example "window.inner_size" or
// "opener.open_url". Group and command names are lower case with underscores and never hold a
// full stop, so the first full stop splits a qualified name. A name without a full stop is one of
// the application's own commands. The bridge hands an admitted qualified call to the plugin whose
// name is the group's name.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What joins a group's name and a command's name in a qualified name.
inline constexpr char kGroupSeparator = '.';

struct CommandGroup {
  std::string_view name;
  std::span<const std::string_view> commands;  // every command of the group
  std::span<const std::string_view> defaults;  // the group's own default grant, in the same order
};

namespace group_names {
inline constexpr std::string_view app = "app";
inline constexpr std::string_view event = "event";
inline constexpr std::string_view image = "image";
inline constexpr std::string_view menu = "menu";
inline constexpr std::string_view path = "path";
inline constexpr std::string_view resources = "resources";
inline constexpr std::string_view tray = "tray";
inline constexpr std::string_view webview = "webview";
inline constexpr std::string_view window = "window";
inline constexpr std::string_view opener = "opener";
}  // namespace group_names

// Every built-in group, in a fixed order.
std::span<const CommandGroup> builtin_command_groups();
const CommandGroup* find_command_group(std::string_view name);

// "<group>.<command>".
std::string qualified_name(std::string_view group, std::string_view command);
// Whether `qualified` names a command of a built-in group.
bool is_builtin_command(std::string_view qualified);
// A group's default grant as qualified names; empty for a group that does not exist.
std::vector<std::string> default_grant(std::string_view group);

}  // namespace platform
