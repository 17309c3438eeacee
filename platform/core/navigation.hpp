#pragma once

// Where a document goes that would take the place of a window's top-level document, or open in
// a window of its own. A window keeps showing the application's own page: its top-level frame
// holds the first page and, when the window itself loads it after its engine failed, that
// page's recovery address (crash_recovery.hpp); no other asset, no recovery address asked for
// by page content, never a document that the engine makes up (about:, data:, blob:,
// javascript:). No document gets a second window. What is turned away goes to the desktop's
// default handler when the opener plugin's scope lets its URL out, once, and otherwise nowhere.
// Navigations inside the frames of a page are not asked about.

#include <string>
#include <string_view>
#include <vector>

#include "platform/access_policy.hpp"
#include "platform/config.hpp"

namespace platform::detail {

// The documents one window's top-level frame may hold.
class TopLevelDocuments {
 public:
  // `first_page` is kept in the form an engine reports addresses in (the URL standard's
  // serialisation: "https://app.example" is "https://app.example/").
  explicit TopLevelDocuments(std::string_view first_page);

  const std::string& first_page() const { return first_page_; }
  // The address the window is about to load itself after its engine failed; the top-level
  // frame takes it once.
  std::string recovery(bool stopped);
  // Whether the top-level frame may go to `url` now. Taking the recovery address uses it up.
  bool admit(std::string_view url);
  // Whether the frame may hold `url` at all: for documents that an engine shows without asking
  // first, checked once they are there.
  bool may_hold(std::string_view url) const;
  // Every address that admit() can let through, for an engine that is given the rule before
  // any navigation.
  std::vector<std::string> addresses() const;

 private:
  std::string first_page_;
  std::string expected_;  // a recovery address being loaded, until the frame has taken it
};

// The address of a window's first page: an asset under the local origin, or a URL as given.
std::string first_page_address(const WindowUrl& url, std::string_view local_origin);

// Whether a document that the window turned away from its top-level frame, or that a frame of
// the page asked for in a new window, goes to the desktop's default handler; if not, nothing
// opens it.
bool leaves_for_desktop(std::string_view url, const ScopeLists* opener_scope);

}  // namespace platform::detail
