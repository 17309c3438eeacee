#pragma once

// The orders that window_remote.exe posts to window_probe.exe, by name.

#include <windows.h>

#include <array>
#include <string_view>

namespace probe {

// The probe's message-only window, which window_remote finds by class.
inline constexpr const wchar_t* kControlClass = L"HalvorineWindowProbe";
// wparam: the order's code.
inline constexpr UINT kOrder = WM_APP + 7;

struct Order {
  std::string_view name;
  WPARAM code;
};

inline constexpr std::array kOrders = {
    Order{"close", 1},        // one close request
    Order{"close-twice", 2},  // two close requests in a row
    Order{"minimize", 3},     // set minimised
    Order{"show", 4},         // set visible
    Order{"hide", 5},         // set hidden
    Order{"drag", 6},         // begin a mouse-driven move
    Order{"report", 7},       // print the window's flags and geometry
    Order{"styles", 8},       // print the window's styles, sizes and handle
};

}  // namespace probe
