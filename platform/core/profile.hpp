#pragma once

#include <string>

#include "platform/config.hpp"

namespace platform::detail {

// The name under which the desktop keeps the application's web profile and knows its windows:
// the identifier, or the product name when there is none.
inline const std::string& profile_name(const AppConfiguration& config) {
  return config.identifier.empty() ? config.product_name : config.identifier;
}

}  // namespace platform::detail
