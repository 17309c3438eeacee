#pragma once

#include "platform/config.hpp"

namespace halvorine {

// Everything Halvorine knows about itself. Built once, at start-up, and only read afterwards.
platform::AppConfiguration make_configuration();

}  // namespace halvorine
