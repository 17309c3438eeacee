// Looking a window up by its web view's label.

#include "window_lookup.hpp"

#include <gtest/gtest.h>

#include "fake_window.hpp"

namespace {

TEST(WindowLookup, FindsAWindowOnlyWhenAllItsWebViewsCarryItsLabel) {
  fakes::FakeWindow main_window("main");
  fakes::FakeWindow other_window("other");
  fakes::FakeWindow mislabelled("main", "viewer");  // window "main" holding web view "viewer"
  fakes::FakeWindow borrowed("other", "main");      // web view "main" inside window "other"
  using Windows = std::vector<platform::Window*>;
  struct Row {
    const char* what;
    Windows windows;
    const char* label;
    platform::Window* found;
  };
  const std::vector<Row> rows = {
      {"the window main", {&other_window, &main_window}, "main", &main_window},
      {"no window at all", {}, "main", nullptr},
      {"only other windows", {&other_window}, "main", nullptr},
      {"window main whose web view has another label", {&mislabelled}, "main", nullptr},
      {"web view main inside a window of another label", {&borrowed}, "main", nullptr},
      {"labels are case-sensitive", {&main_window}, "Main", nullptr},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(platform::detail::find_webview_window(row.windows, row.label), row.found) << row.what;
  }
}

}  // namespace
