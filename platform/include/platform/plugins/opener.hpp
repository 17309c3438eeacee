#pragma once

#include "platform/app.hpp"

namespace platform::plugins {

// The URL-launching plugin: opens links with the desktop's default handler, as far as the
// access policy's scope for it allows.
Plugin opener();

}  // namespace platform::plugins
