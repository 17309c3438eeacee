#pragma once

#include "platform/context.hpp"

namespace halvorine {

// The application context: configuration, access policy and embedded assets. Large, so it is
// built on a thread with a big stack (see main).
platform::Context make_context();

}  // namespace halvorine
