#pragma once

#include "platform/config.hpp"

namespace halvorine {

// 256 x 256 RGBA, the same picture as the largest image of the icon set.
platform::RgbaImage default_window_icon();

}  // namespace halvorine
