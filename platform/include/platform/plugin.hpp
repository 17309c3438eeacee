#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/context.hpp"
#include "platform/invocation.hpp"

namespace platform {

// A plugin: a command group of its own plus script for every top-level page.
struct Plugin {
  std::string name;
  std::string page_script;
  // Runs an admitted command of the group (name without the group); false: no such command.
  std::function<bool(std::string_view command, Invocation&, const Context&)> handler;
};

}  // namespace platform
