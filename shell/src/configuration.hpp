#pragma once

#include "platform/access_policy.hpp"
#include "platform/config.hpp"

namespace halvorine {

// Everything Halvorine knows about itself. Built once, at start-up, and only read afterwards.
platform::AppConfiguration make_configuration();

// The URLs that may leave the window for the desktop's handlers, as the opener plugin's scope
// values: wildcard patterns matched against the URL as sent, before any parsing. open_url and
// the links that the opener plugin takes both go by this one list, so a scheme added here is
// accepted by both.
platform::ScopeLists openable_urls();

}  // namespace halvorine
