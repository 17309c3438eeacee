#include "halvorine_policy.hpp"

#include <array>
#include <string>

#include "configuration.hpp"
#include "platform/command_groups.hpp"

namespace halvorine {
namespace {

using platform::group_names::window;

// Granted by name on top of the window group's default grant: the loader page has no title bar,
// so the remote application may close, minimise and move the window itself.
constexpr std::array<std::string_view, 3> kExtraWindowCommands = {"close", "minimize",
                                                                  "start_dragging"};

std::vector<std::string> granted_commands() {
  std::vector<std::string> commands;
  for (const platform::CommandGroup& group : platform::builtin_command_groups()) {
    for (std::string& name : platform::default_grant(group.name))
      commands.push_back(std::move(name));
  }
  for (std::string_view command : kExtraWindowCommands) {
    commands.push_back(platform::qualified_name(window, command));
  }
  return commands;
}

}  // namespace

platform::AccessPolicy make_access_policy(std::string_view remote_origin) {
  const platform::OriginRule local = platform::OriginRule::local();
  const platform::OriginRule remote =
      platform::remote_origin_or_fatal(std::string(remote_origin) + "/*");
  const std::vector<platform::GrantEntry> entries = {
      {local, {"main"}, {}, std::nullopt},
      {remote, {"main"}, {}, std::nullopt},
  };
  platform::AccessPolicy policy;
  // Halvorine's own commands close the window and hand URLs to the desktop: only its own pages
  // and the remote application may call them, whatever other document reaches the top frame.
  policy.app_commands = {
      {local, {"*"}, {}, std::nullopt},
      {remote, {"*"}, {}, std::nullopt},
  };
  for (std::string& command : granted_commands()) {
    // A grant naming a command that no group has would be refused silently forever.
    if (!platform::is_builtin_command(command))
      platform::fatal("the access policy grants an unknown command " + command);
    policy.allowed.emplace(std::move(command), entries);
  }

  policy.group_scopes[std::string(platform::group_names::opener)] = openable_urls();
  return policy;
}

}  // namespace halvorine
