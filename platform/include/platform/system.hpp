#pragma once

#include <string>

#include "platform/error.hpp"

namespace platform {

// Hands `url` to the handler that the desktop associates with it, as one string that no
// command interpreter parses. Returns once the handler has been launched or refused.
Result<> open_with_default_handler(const std::string& url);

// The same without waiting: the launch runs on a thread of the platform's own, and repeats and
// floods are dropped (platform/core/hand_over.hpp says how). Returns whether this URL goes.
bool hand_to_desktop(std::string url);

}  // namespace platform
