/*
 * Applies the top-level navigation rules: the first page is normalised once, recovery() arms a
 * one-time recovery address that admit() uses up, and may_hold() and addresses() also accept the
 * stopped recovery address.
 */
#include "navigation.hpp"

#include "crash_recovery.hpp"
#include "platform/url.hpp"
#include "platform/plugins/opener.hpp"

namespace platform::detail {

TopLevelDocuments::TopLevelDocuments(std::string_view first_page) {
  auto parsed = Url::parse(first_page);
  // A first page that does not parse is kept as given, and comparisons are made against it
  // exactly.
  first_page_ = parsed ? parsed->href() : std::string(first_page);
}

std::string TopLevelDocuments::recovery(bool stopped) {
  expected_ = recovery_url(first_page_, stopped);
  return expected_;
}

bool TopLevelDocuments::admit(std::string_view url) {
  if (!expected_.empty() && url == expected_) {
    expected_.clear();
    return true;
  }
  return url == first_page_;
}

bool TopLevelDocuments::may_hold(std::string_view url) const {
  return url == first_page_ || url == recovery_url(first_page_, true);
}

std::vector<std::string> TopLevelDocuments::addresses() const {
  return {first_page_, recovery_url(first_page_, true)};
}

std::string first_page_address(const WindowUrl& url, std::string_view local_origin) {
  if (url.kind == WindowUrl::Kind::external) return url.value;
  return std::string(local_origin) + "/" + url.value;
}

bool leaves_for_desktop(std::string_view url, const ScopeLists* opener_scope) {
  return opener_scope && plugins::opener_scope_allows(*opener_scope, url, std::nullopt);
}

}  // namespace platform::detail
