#include "platform/access_policy.hpp"

#include <algorithm>

#if __has_include("platform/url_pattern.hpp")
#include "platform/url_pattern.hpp"
#define PLATFORM_HAVE_URL_PATTERN 1
#endif
#include "platform/wildcard.hpp"

namespace platform {
namespace {

bool origin_matches(const OriginRule& rule, const InvokeOrigin& origin) {
  if (rule.kind == OriginRule::Kind::local) return origin.local;
#if PLATFORM_HAVE_URL_PATTERN
  return !origin.local && rule.pattern && rule.pattern->test(origin.url);
#else
  return false;
#endif
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return wildcard_match(pattern, label); });
}

}  // namespace

std::optional<std::vector<const GrantEntry*>> AccessPolicy::check(std::string_view command,
                                                                  std::string_view window_label,
                                                                  std::string_view webview_label,
                                                                  const InvokeOrigin& origin) const {
  if (denied.contains(command)) return std::nullopt;
  auto entries = allowed.find(command);
  if (entries == allowed.end()) return std::nullopt;
  std::vector<const GrantEntry*> admitted;
  for (const GrantEntry& entry : entries->second) {
    if (!origin_matches(entry.origin, origin)) continue;
    // Web view patterns first; either kind of match admits.
    if (any_matches(entry.webviews, webview_label) || any_matches(entry.windows, window_label)) {
      admitted.push_back(&entry);
    }
  }
  if (admitted.empty()) return std::nullopt;
  return admitted;
}

const ScopeLists* AccessPolicy::group_scope(std::string_view group) const {
  auto found = group_scopes.find(group);
  return found == group_scopes.end() ? nullptr : &found->second;
}

}  // namespace platform
