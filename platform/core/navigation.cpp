#include "navigation.hpp"

#include "platform/plugins/opener.hpp"

namespace platform::detail {

bool is_local_document(std::string_view url, std::string_view local_origin) {
  if (!url.starts_with(local_origin)) return false;
  const std::string_view rest = url.substr(local_origin.size());
  return rest.empty() || rest.front() == '/';
}

Navigation decide_new_window(std::string_view url, const ScopeLists* opener_scope) {
  const bool may_leave =
      opener_scope && plugins::opener_scope_allows(*opener_scope, url, std::nullopt);
  return may_leave ? Navigation::hand_to_desktop : Navigation::drop;
}

Navigation decide_top_navigation(std::string_view url, std::string_view local_origin,
                                 const ScopeLists* opener_scope) {
  if (is_local_document(url, local_origin)) return Navigation::allow;
  return decide_new_window(url, opener_scope);
}

}  // namespace platform::detail
