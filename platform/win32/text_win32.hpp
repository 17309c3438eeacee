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

// "<what> (HRESULT 0x80070002)": a failed call of the engine or of COM, as every message of the
// backend says it.
std::unexpected<Error> fail_with(std::string_view what, HRESULT result);

}  // namespace platform::win32
