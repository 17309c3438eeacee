#pragma once

// Where a document goes that would take the place of a window's top-level document, or open in
// a window of its own. A window keeps showing the application's own pages: only documents of
// the local origin may take its top-level frame, and no document gets a second window. What is
// turned away goes to the desktop's default handler when the opener plugin's scope lets its URL
// out, once, and otherwise nowhere. Navigations inside the frames of a page are not asked about.

#include <string_view>

#include "platform/access_policy.hpp"

namespace platform::detail {

enum class Navigation {
  allow,            // the window shows it
  hand_to_desktop,  // the window turns it away and the desktop's default handler opens it
  drop,             // nothing opens it
};

// A document for the window's top-level frame.
Navigation decide_top_navigation(std::string_view url, std::string_view local_origin,
                                 const ScopeLists* opener_scope);
// A document for a new window, asked for by any frame of the page.
Navigation decide_new_window(std::string_view url, const ScopeLists* opener_scope);

// Whether `url` is a document of `local_origin` ("app://localhost"): that origin exactly,
// followed by nothing or by a path.
bool is_local_document(std::string_view url, std::string_view local_origin);

}  // namespace platform::detail
