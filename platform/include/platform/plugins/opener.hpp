#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/access_policy.hpp"
#include "platform/file_manager.hpp"
#include "platform/plugin.hpp"
#include "platform/system.hpp"

namespace platform::plugins {

// What the URL-launching plugin hands its work to. The desktop's services by default; tests
// record instead.
struct OpenerServices {
  // Opens `url` with the named application, or with the desktop's default handler when none is
  // named.
  std::function<Result<>(const std::string& url, const std::optional<std::string>& with)> open_url;
  std::function<Result<>(const std::string& path)> reveal;

  // Inline, so that the desktop functions are linked from the program that asks for them.
  static OpenerServices desktop() {
    return {[](const std::string& url, const std::optional<std::string>& with) -> Result<> {
              if (with) return fail("opening with a named application is not supported");
              return open_with_default_handler(url);
            },
            [](const std::string& path) { return reveal_in_file_manager(path); }};
  }
};

// Whether the URL-launching plugin's scope lets `url` be opened with `with` (nothing: the
// default handler). Deny values are tried first, then allow values; each is an object whose
// "url" member is a wildcard pattern matched against the URL as sent, before any parsing, and
// whose optional "app" member names the one application it is for.
bool opener_scope_allows(const ScopeLists& scope, std::string_view url,
                         const std::optional<std::string>& with);

// The URL-launching plugin, group "opener": its page script makes a primary-button click on a
// link that targets a new browsing context, and a Ctrl- or Shift-click on any link, open the
// link through open_url instead of navigating. Commands: open_url {url, with?} as far as the
// policy's scope for the group allows, and reveal_item_in_dir {path}. open_path is not offered.
Plugin opener(OpenerServices services);
inline Plugin opener() { return opener(OpenerServices::desktop()); }

}  // namespace platform::plugins
