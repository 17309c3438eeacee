#pragma once

#include <string_view>

namespace platform {

// Whole-text, case-sensitive match in which "*" stands for any run of characters, the empty
// run and "/" included. Every other character matches itself.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace platform
