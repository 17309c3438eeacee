#pragma once

#include <string>

#include "platform/error.hpp"

namespace platform {

// Shows the file or folder at the absolute `path` in the desktop's file manager, selected where
// the file manager can do that, or else opens the folder that holds it.
Result<> reveal_in_file_manager(const std::string& path);

}  // namespace platform
