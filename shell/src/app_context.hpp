#pragma once

#include "platform/context.hpp"

namespace halvorine {

// The application context: configuration, access policy and embedded assets. Start-up calls
// this on its short-lived 8 MiB thread (see main).
platform::Context make_context();

}  // namespace halvorine
