/*
 * Converts text between UTF-8 and UTF-16 and turns system error codes and HRESULTs into one-line
 * diagnostics. Each conversion calls the system twice: first with no buffer to learn the length,
 * then into a string of exactly that length.
 */
#include "text_win32.hpp"

#include <cstdio>
#include <limits>

namespace platform::win32 {

Result<std::wstring> to_utf16(std::string_view text) {
  // Empty input returns at once, since a zero length from the sizing call would otherwise read as
  // failure.
  if (text.empty()) return std::wstring();
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return fail("the text is too long for the system");
  const int size = static_cast<int>(text.size());
  const int wide =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  // With MB_ERR_INVALID_CHARS the sizing call already returns 0 for invalid bytes, so the second
  // call is not checked.
  if (wide <= 0) return fail("the text is not valid UTF-8");
  std::wstring out(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, out.data(), wide);
  return out;
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int narrow =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (narrow <= 0) return {};
  std::string out(static_cast<std::size_t>(narrow), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), narrow, nullptr, nullptr);
  return out;
}

std::string describe_error(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  // The code is always named, so a code the system has no text for still gives "error N".
  std::string description = "error " + std::to_string(code);
  if (length > 0 && text) {
    std::wstring_view message(text, length);
    // System messages end in a line break; a diagnostic is one line.
    while (!message.empty() &&
           (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
      message.remove_suffix(1);
    if (!message.empty()) {
      std::string line = to_utf8(message);
      // Inner line breaks become spaces, so "Access is denied.\r\n" ends as "error 5: Access is
      // denied."
      for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
      description += ": " + line;
    }
  }
  // The buffer was allocated by FormatMessageW, so it is freed with LocalFree.
  if (text) LocalFree(text);
  return description;
}

std::string describe_last_error() { return describe_error(GetLastError()); }

std::unexpected<Error> fail_with(std::string_view what, HRESULT result) {
  char code[16];
  // 16 bytes hold "0x", eight hex digits and the terminator, as in "0x80070002".
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
  return fail(std::string(what) + " (HRESULT " + code + ")");
}

}  // namespace platform::win32
