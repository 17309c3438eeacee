#pragma once

#include <span>
#include <string_view>

#include "platform/window.hpp"

namespace platform::detail {

// The window holding the web view labelled `label`, accepted only if every web view of that
// window carries the window's own label.
Window* find_webview_window(std::span<Window* const> windows, std::string_view label);

}  // namespace platform::detail
