// The compiled-in default window icon against its PNG, decoded by gdk-pixbuf. Linux only (see
// tests/CMakeLists.txt): there is no PNG decoder for the Windows build, and the pixels come from
// the same build-machine tool (icon_to_rgba) in both builds.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "configuration.hpp"

namespace {

TEST(Configuration, TheWindowIconIsTheLargestIconImageAsRgba) {
  const platform::RgbaImage icon = halvorine::make_configuration().default_window_icon;
  ASSERT_EQ(icon.width, 256u);
  ASSERT_EQ(icon.height, 256u);
  ASSERT_EQ(icon.pixels.size(), 262144u);

  GdkPixbuf* source =
      gdk_pixbuf_new_from_file(HALVORINE_SOURCE_DIR "/shell/icons/128x128@2x.png", nullptr);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(gdk_pixbuf_get_n_channels(source), 4);
  const int stride = gdk_pixbuf_get_rowstride(source);
  const guchar* pixels = gdk_pixbuf_get_pixels(source);
  bool same = true;
  for (int y = 0; y < 256 && same; ++y)
    same =
        std::equal(pixels + y * stride, pixels + y * stride + 1024, icon.pixels.data() + y * 1024);
  g_object_unref(source);
  EXPECT_TRUE(same);
}

}  // namespace
