/*
 * Picks the window holding a web view labelled `label`, or null when no window does.
 */
#include "window_lookup.hpp"

#include <algorithm>

namespace platform::detail {

Window* find_webview_window(std::span<Window* const> windows, std::string_view label) {
  for (Window* window : windows) {
    auto views = window->web_views();
    if (std::none_of(views.begin(), views.end(),
                     [&](WebView* view) { return view->label() == label; }))
      continue;
    bool consistent = std::all_of(views.begin(), views.end(),
                                  [&](WebView* view) { return view->label() == window->label(); });
    // The first matching window decides: if it is inconsistent, the search ends with null.
    return consistent ? window : nullptr;
  }
  return nullptr;
}

}  // namespace platform::detail
