#pragma once

#include <string_view>

#include "platform/access_policy.hpp"

namespace halvorine {

// Which commands Halvorine's pages may call: in the window "main", the local pages and documents
// of `remote_origin` (e.g. "https://example.com") get the default grant of every built-in group,
// plus closing, minimising and moving the window. Links open only the URLs that openable_urls()
// lets out. Halvorine's own commands answer the same two origins in any window, by any name
// (an unknown name is the command handler's to answer).
platform::AccessPolicy make_access_policy(std::string_view remote_origin);

}  // namespace halvorine
