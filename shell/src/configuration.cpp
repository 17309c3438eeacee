/*
 * Describes Halvorine to the platform: its product identity, the remote origin, the local frontend
 * directory, the bundle icons and one window labelled "main". make_configuration fills the record
 * field by field from the build constants and leaves every other field at the record's default.
 */
#include "configuration.hpp"

#include <string_view>

#include "halvorine/build_config.hpp"
#include "halvorine/icon.hpp"

namespace halvorine {
namespace {

platform::WindowDefinition main_window() {
  platform::WindowDefinition window;  // the record's defaults, except:
  window.label = "main";
  window.title = std::string(kDisplayName);
  window.width = 1000;
  window.height = 600;
  // The minimum and maximum equal the size, so with resizable false the window stays at 1000 x
  // 600.
  window.min_width = 1000;
  window.min_height = 600;
  window.max_width = 1000;
  window.max_height = 600;
  window.resizable = false;
  // No system frame or title bar: the page moves, minimises and closes the window through
  // Halvorine's window commands.
  window.decorations = false;
  window.background_color = platform::Rgba{25, 25, 32, 255};
  return window;
}

}  // namespace

platform::AppConfiguration make_configuration() {
  platform::AppConfiguration config;
  config.product_name = std::string(kProductName);
  // The version is a constant; a parse failure here is a build mistake, caught by the tests.
  config.version = platform::SemanticVersion::parse(kVersion).value_or(platform::SemanticVersion{});
  config.identifier = std::string(kIdentifier);
  config.windows = {main_window()};
  config.with_global_bridge = true;
  config.remote_url = std::string(kRemoteOrigin);
  config.frontend_dist = "../src";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.default_window_icon = default_window_icon();
  return config;
}

}  // namespace halvorine
