#pragma once

#include <string_view>

#include "platform/access_policy.hpp"

namespace halvorine {

// Which of the platform's commands Halvorine's pages may call: in the window "main", the local
// pages and documents of `remote_origin` (e.g. "https://example.com") get the default grant of
// every built-in group, plus closing, minimising and moving the window. Links may open only
// mailto:, tel:, http: and https: URLs. Halvorine's own five commands are not governed here.
platform::AccessPolicy make_access_policy(std::string_view remote_origin);

}  // namespace halvorine
