// Script dialogs and the engine's context menu, as far as pages get them.

#include "content_rules.hpp"

#include <gtest/gtest.h>

namespace {

using platform::detail::MenuItem;

// Only an origin that matches the local or the remote origin in scheme, host and port gets a
// title; the remote one is named after an em dash. The remote origin on port 8443 or over http,
// the http-form local spelling, "null" and "" all get nullopt.
TEST(ScriptDialogs, OnlyTheApplicationsOwnOriginsAndTitledWithWhoAsked) {
  struct Row {
    const char* origin;
    std::optional<std::string> title;
  };
  const Row rows[] = {
      {"https://example.com", "Halvorine \u2014 https://example.com"},
      // The local pages are the application itself; their address is never shown.
      {"app://localhost", "Halvorine"},
      {"http://app.localhost", std::nullopt},
      {"https://ads.example.net", std::nullopt},
      {"https://example.com:8443", std::nullopt},
      {"http://example.com", std::nullopt},
      {"null", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.origin);
    EXPECT_EQ(platform::detail::script_dialog_title(row.origin, "Halvorine", "app://localhost",
                                                     "https://example.com"),
              row.title);
  }
}

// kept_menu_items returns one bool per item. A separator is kept only between kept items, and at
// most once. In the third row the separator after copy stays, the one right after it goes as a
// duplicate, and those bordering dropped items go.
TEST(ContextMenu, KeepsEditingItemsWithSeparatorsOnlyBetweenThem) {
  struct Row {
    const char* what;
    std::vector<MenuItem> items;
    std::vector<bool> kept;
  };
  const MenuItem other = MenuItem::other;
  const MenuItem line = MenuItem::separator;
  const Row rows[] = {
      {"a link's menu: nothing", {other, other, line, other, other}, {false, false, false, false, false}},
      {"an editable field",
       {MenuItem::spelling, line, MenuItem::cut, MenuItem::copy, MenuItem::paste, line,
        MenuItem::select_all, line, other},
       {true, true, true, true, true, true, true, false, false}},
      {"inspect and reload go, their separators with them",
       {other, line, MenuItem::copy, line, line, other, line, MenuItem::select_all},
       {false, false, true, true, false, false, false, true}},
      {"an empty menu", {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(platform::detail::kept_menu_items(row.items), row.kept);
  }
}

}  // namespace
