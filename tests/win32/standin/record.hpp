#pragma once

// The stand-in's record: one line per call the host makes and per event the stand-in raises,
// appended to the file named by HALVORINE_STANDIN_LOG (standard error when it is unset) and
// flushed line by line, so a host that crashes leaves everything up to the crash.
//
// A line is a head word (call, event, response, fault, ...) and a name, then key=value fields.
// Strings are JSON string literals, results are 0x%08x, flags are true/false, bytes are hex.

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace standin {

std::string utf8(std::wstring_view text);
std::wstring wide(std::string_view text);

std::string quoted(std::string_view utf8_text);
std::string hresult_text(HRESULT result);
std::string guid_text(REFGUID guid);
std::string hex(std::span<const std::uint8_t> bytes);

// A copy of `text` that the host frees with CoTaskMemFree, as the engine hands out strings.
HRESULT copy_out(std::wstring_view text, LPWSTR* out);

// Builds one record line and writes it when it goes out of scope.
class Line {
 public:
  explicit Line(std::string_view head);
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  ~Line();

  Line& text(std::string_view key, std::wstring_view value);
  Line& text(std::string_view key, std::string_view utf8_value);
  // A string the host may pass as null.
  Line& text_or_null(std::string_view key, const wchar_t* value);
  Line& number(std::string_view key, long long value);
  Line& flag(std::string_view key, bool value);
  Line& word(std::string_view key, std::string_view value);
  Line& result(std::string_view key, HRESULT value);

 private:
  std::string line_;
};

// Something a real engine would refuse, or a rule of the API the host broke.
void fault(std::string_view what);

}  // namespace standin
