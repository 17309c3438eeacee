// Halvorine's compiled-in configuration, the window record's defaults and version parsing.

#include "configuration.hpp"

#include <gtest/gtest.h>

#include "halvorine/build_config.hpp"

namespace {

// Pins each top-level field of make_configuration's result, so a change to the identity, remote
// origin, frontend path, icon list or security record fails here first. The remote URL is compared
// with the build-config constant, not a literal, so only its plumbing through the configuration is
// checked.
TEST(Configuration, HoldsHalvorinesIdentityWindowAndSettings) {
  const platform::AppConfiguration config = halvorine::make_configuration();
  EXPECT_EQ(config.product_name, "halvorine");
  // Compares the whole SemanticVersion, empty pre-release and build parts included, so
  // "2.1.0-rc.1" would not pass.
  EXPECT_EQ(config.version, (platform::SemanticVersion{2, 1, 0, "", ""}));
  EXPECT_EQ(config.identifier, "com.tarvessa.halvorine");
  EXPECT_TRUE(config.with_global_bridge);
  EXPECT_TRUE(config.plugins.empty());
  EXPECT_FALSE(config.tray_icon);
  EXPECT_EQ(config.remote_url, halvorine::kRemoteOrigin);
  EXPECT_EQ(config.frontend_dist, "../src");
  // Vector equality compares element by element, so the order of the icon paths matters as well as
  // their set.
  EXPECT_EQ(config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png",
                                                           "icons/icon.icns", "icons/icon.ico"}));

  // Every security switch is expected off and every list empty, so enabling a CSP, isolation, a
  // capability or a header fails this test.
  const platform::SecuritySettings& security = config.security;
  EXPECT_FALSE(security.csp);
  EXPECT_FALSE(security.dev_csp);
  EXPECT_FALSE(security.disable_csp_rewriting);
  EXPECT_FALSE(security.freeze_prototype);
  EXPECT_FALSE(security.asset_protocol.enabled);
  EXPECT_TRUE(security.asset_protocol.scope.empty());
  EXPECT_EQ(security.isolation, platform::BridgeIsolation::none);
  EXPECT_TRUE(security.capabilities.empty());
  EXPECT_TRUE(security.headers.empty());
}

TEST(Configuration, TheMainWindowDiffersFromTheRecordsDefaultsOnlyWhereIntended) {
  const platform::AppConfiguration config = halvorine::make_configuration();
  ASSERT_EQ(config.windows.size(), 1u);
  platform::WindowDefinition expected;  // the record's defaults ...
  expected.title = "Halvorine";         // ... and what window main changes
  expected.width = 1000;
  expected.height = 600;
  // Minimum and maximum equal to the size fix the window at 1000x600, in line with resizable being
  // false.
  expected.min_width = expected.max_width = 1000;
  expected.min_height = expected.max_height = 600;
  expected.resizable = false;
  expected.decorations = false;
  expected.background_color = platform::Rgba{25, 25, 32, 255};

  const platform::WindowDefinition& main = config.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_TRUE(main.create);
  EXPECT_EQ(main.url.kind, platform::WindowUrl::Kind::app);
  EXPECT_EQ(main.url.value, "index.html");
  // Gathers every compared field into one tuple so that a single EXPECT_EQ covers them all.
  // Optional fields such as position and window_effects go in only as has_value(), so their
  // contents are not compared. A field added to WindowDefinition is not checked until it is listed
  // here.
  auto fields = [](const platform::WindowDefinition& w) {
    return std::tuple(
        w.title, w.width, w.height, w.min_width, w.min_height, w.max_width, w.max_height,
        w.position.has_value(), w.center, w.prevent_overflow_margin, w.resizable, w.maximizable,
        w.minimizable, w.closable, w.decorations, w.shadow, w.transparent, w.fullscreen,
        w.maximized, w.visible, w.focus, w.focusable, w.always_on_top, w.always_on_bottom,
        w.skip_taskbar, w.content_protected, w.background_color, w.theme,
        w.window_effects.has_value(), w.window_class_name, w.parent, w.drag_drop_enabled,
        w.zoom_hotkeys_enabled, w.javascript_disabled, w.incognito, w.use_https_scheme,
        w.user_agent, w.additional_browser_args, w.proxy_url, w.browser_extensions_enabled,
        w.data_directory, w.data_store_identifier, w.devtools, w.background_throttling,
        w.scroll_bar_style);
  };
  // Because expected starts from the record's defaults, this passes only if main differs from them
  // in title, sizes, resizable, decorations and background colour.
  EXPECT_EQ(fields(main), fields(expected));

  // The record's own defaults, where they matter.
  const platform::WindowDefinition defaults;
  // The comparison above would still pass if a default changed on both sides, so these checks pin
  // the defaults themselves: 800x600, and the listed switches on or off.
  EXPECT_EQ(defaults.width, 800);
  EXPECT_EQ(defaults.height, 600);
  EXPECT_TRUE(defaults.resizable && defaults.decorations && defaults.shadow && defaults.visible);
  EXPECT_TRUE(defaults.drag_drop_enabled);
  EXPECT_FALSE(defaults.zoom_hotkeys_enabled || defaults.incognito ||
               defaults.devtools.has_value());
}

// Its pixels against the PNG: window_icon_test (Linux only, it decodes the PNG with gdk-pixbuf).
TEST(Configuration, TheWindowIconIs256By256Rgba) {
  const platform::RgbaImage icon = halvorine::make_configuration().default_window_icon;
  EXPECT_EQ(icon.width, 256u);
  EXPECT_EQ(icon.height, 256u);
  // 4 bytes per pixel with no row padding: 256 * 256 * 4 = 262144 bytes.
  EXPECT_EQ(icon.pixels.size(), 256u * 256u * 4u);
}

TEST(SemanticVersion, ParsesStrictlyOrSaysWhy) {
  struct Row {
    const char* text;
    std::optional<platform::SemanticVersion> parsed;
  };
  // A row with an empty optional must fail to parse. Leading zeros fail in a core number ("02")
  // and in a numeric pre-release identifier ("01"), but "0a" is alphanumeric and passes.
  // 18446744073709551615 is the largest 64-bit unsigned value; one more overflows and is refused.
  const std::vector<Row> rows = {
      {"2.1.0", platform::SemanticVersion{2, 1, 0, "", ""}},
      {"0.0.0", platform::SemanticVersion{0, 0, 0, "", ""}},
      {"1.2.3-rc.1+build.5", platform::SemanticVersion{1, 2, 3, "rc.1", "build.5"}},
      {"1.2.3-0a.x-y", platform::SemanticVersion{1, 2, 3, "0a.x-y", ""}},
      {"1.2.3+001", platform::SemanticVersion{1, 2, 3, "", "001"}},
      {"18446744073709551615.0.0",
       platform::SemanticVersion{18446744073709551615ull, 0, 0, "", ""}},
      {"2.1", {}},
      {"2.1.0.0", {}},
      {"02.1.0", {}},
      {"2.1.0-01", {}},
      {"2.1.0-", {}},
      {"2.1.0+", {}},
      {"2.1.0-a..b", {}},
      {"v2.1.0", {}},
      {"2.1.x", {}},
      {"18446744073709551616.0.0", {}},
      {"", {}},
  };
  for (const Row& row : rows) {
    auto parsed = platform::SemanticVersion::parse(row.text);
    if (row.parsed) {
      // The failed result carries an error whose message is printed, and ASSERT ends the test
      // before *parsed is read.
      ASSERT_TRUE(parsed) << row.text << ": " << parsed.error().message;
      EXPECT_EQ(*parsed, *row.parsed) << row.text;
    } else {
      EXPECT_FALSE(parsed) << row.text;
    }
  }
}

}  // namespace
