#pragma once

#include <string>

#include "platform/error.hpp"

namespace platform {

// Hands `url` to the handler that the desktop associates with it, as one string that no
// command interpreter parses. Returns once the handler has been launched or refused.
Result<> open_with_default_handler(const std::string& url);

}  // namespace platform
