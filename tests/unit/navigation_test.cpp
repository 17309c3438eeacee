// Where documents go that would replace the window's top-level document or open a new window.

#include "navigation.hpp"

#include <gtest/gtest.h>

#include "access_policy.hpp"
#include "platform/command_groups.hpp"

namespace {

using platform::detail::Navigation;

constexpr std::string_view kLocal = "app://localhost";

TEST(Navigation, OnlyLocalDocumentsTakeTheTopAndWhatLeavesPassesTheOpenersScope) {
  const platform::AccessPolicy policy = halvorine::make_access_policy("https://example.com");
  const platform::ScopeLists* scope = policy.group_scope(platform::group_names::opener);
  ASSERT_NE(scope, nullptr);
  struct Row {
    const char* url;
    Navigation top;
    Navigation new_window;
  };
  const Row rows[] = {
      {"app://localhost/index.html", Navigation::allow, Navigation::drop},
      {"app://localhost/", Navigation::allow, Navigation::drop},
      {"app://localhost", Navigation::allow, Navigation::drop},
      {"app://localhost.evil.test/", Navigation::drop, Navigation::drop},
      {"app://localhostx/index.html", Navigation::drop, Navigation::drop},
      // The remote application is a stranger at the top too: it lives in the frame.
      {"https://example.com/", Navigation::hand_to_desktop, Navigation::hand_to_desktop},
      {"https://example.org/help?x=1", Navigation::hand_to_desktop, Navigation::hand_to_desktop},
      {"http://example.org/", Navigation::hand_to_desktop, Navigation::hand_to_desktop},
      {"mailto:a@b.test", Navigation::hand_to_desktop, Navigation::hand_to_desktop},
      {"file:///etc/passwd", Navigation::drop, Navigation::drop},
      {"javascript:alert(1)", Navigation::drop, Navigation::drop},
      {"about:blank", Navigation::drop, Navigation::drop},
      {"data:text/html,x", Navigation::drop, Navigation::drop},
      {"halvorine-test:thing", Navigation::drop, Navigation::drop},
      {"", Navigation::drop, Navigation::drop},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(platform::detail::decide_top_navigation(row.url, kLocal, scope), row.top);
    EXPECT_EQ(platform::detail::decide_new_window(row.url, scope), row.new_window);
  }
}

TEST(Navigation, WithoutAnOpenerScopeNothingLeaves) {
  EXPECT_EQ(platform::detail::decide_new_window("https://example.org/", nullptr), Navigation::drop);
  EXPECT_EQ(platform::detail::decide_top_navigation("https://example.org/", kLocal, nullptr),
            Navigation::drop);
  EXPECT_EQ(platform::detail::decide_top_navigation("app://localhost/", kLocal, nullptr),
            Navigation::allow);
}

}  // namespace
