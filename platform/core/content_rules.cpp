/*
 * Applies two of the content rules: which documents may open a titled script dialog, and which
 * context-menu items survive.
 */
#include "content_rules.hpp"

#include <utility>

namespace platform::detail {

std::optional<std::string> script_dialog_title(std::string_view origin,
                                               std::string_view application_name,
                                               std::string_view local_origin,
                                               std::string_view remote_origin) {
  // An empty origin is refused before the comparisons, so it never matches the local or remote
  // origin.
  if (origin.empty()) return std::nullopt;
  if (origin == local_origin) return std::string(application_name);
  if (origin == remote_origin) return std::string(application_name) + " \u2014 " + std::string(origin);
  return std::nullopt;
}

std::vector<bool> kept_menu_items(std::span<const MenuItem> items) {
  std::vector<bool> kept(items.size(), false);
  std::optional<std::size_t> separator;  // one waiting for an item after it
  bool any = false;
  // A separator is kept only when an item comes before it and another follows it. Items of kind
  // other are skipped without clearing a waiting separator, so [copy, separator, other, paste]
  // keeps copy, the separator and paste, and a trailing separator is dropped.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == MenuItem::other) continue;
    if (items[i] == MenuItem::separator) {
      if (any && !separator) separator = i;
      continue;
    }
    if (separator) kept[*std::exchange(separator, std::nullopt)] = true;
    kept[i] = true;
    any = true;
  }
  return kept;
}

}  // namespace platform::detail
