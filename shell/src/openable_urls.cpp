// The URLs that may leave the window for the desktop's default handler: one list for the
// open_url command and the opener plugin's links alike. It stands alone, without the rest of the
// configuration's generated data, so that everything that checks a URL can link it.
#include <array>
#include <string_view>

#include "configuration.hpp"

namespace halvorine {
namespace {

// Web pages, mail and phone calls; anything else (file:, javascript:, a custom scheme that
// would start some program) stays inside.
constexpr std::array<std::string_view, 4> kOpenableUrls = {"mailto:*", "tel:*", "http://*",
                                                           "https://*"};

}  // namespace

platform::ScopeLists openable_urls() {
  platform::ScopeLists scope;
  for (std::string_view pattern : kOpenableUrls) scope.allow.push_back({{"url", pattern}});
  return scope;
}

}  // namespace halvorine
