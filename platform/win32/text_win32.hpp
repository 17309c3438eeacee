#pragma once

// Text at the border to the Windows API: the platform speaks UTF-8, Windows speaks UTF-16.

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace platform::win32 {

// Fails on text that is not valid UTF-8 rather than guess what it meant.
Result<std::wstring> to_utf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);

// "error 126: The specified module could not be found." for a system error code.
std::string describe_error(DWORD code);
// The same for GetLastError() as it stands.
std::string describe_last_error();

}  // namespace platform::win32
