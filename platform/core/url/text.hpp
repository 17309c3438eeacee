#pragma once

// Small text helpers shared by the URL parser and the URL pattern matcher: ASCII classes, UTF-8
// conversion with U+FFFD for invalid sequences, and percent-encoding.

#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

template <class C>
constexpr bool is_ascii_digit(C c) {
  return c >= '0' && c <= '9';
}
template <class C>
constexpr bool is_ascii_alpha(C c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
template <class C>
constexpr bool is_ascii_alnum(C c) {
  return is_ascii_digit(c) || is_ascii_alpha(c);
}
template <class C>
constexpr bool is_ascii_hex_digit(C c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
template <class C>
constexpr C ascii_lower(C c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<C>(c + ('a' - 'A')) : c;
}
constexpr int hex_value(char c) {
  return is_ascii_digit(c) ? c - '0' : (ascii_lower(c) - 'a' + 10);
}

bool iequals(std::string_view a, std::string_view b);
std::string to_ascii_lower(std::string_view s);
std::vector<std::string_view> split(std::string_view s, char separator);

std::u32string utf8_to_code_points(std::string_view s);
std::string code_points_to_utf8(std::u32string_view s);
void append_utf8(std::string& out, char32_t c);
// Replaces invalid UTF-8 sequences with U+FFFD.
std::string utf8_scrub(std::string_view s);

// URL Standard, percent-encoded bytes: the percent-encode sets.
enum class EncodeSet {
  c0_control,     // C0 control percent-encode set
  fragment,       // fragment percent-encode set
  query,          // query percent-encode set
  special_query,  // special-query percent-encode set
  path,           // path percent-encode set
  userinfo,       // userinfo percent-encode set
  component,      // component percent-encode set
};

bool in_encode_set(char32_t c, EncodeSet set);
// URL Standard: UTF-8 percent-encode a code point. Appends `c` to `out`, as UTF-8 bytes
// percent-encoded when `c` is in `set`.
void percent_encode(std::string& out, char32_t c, EncodeSet set);
// URL Standard: UTF-8 percent-encode a string.
std::string percent_encode(std::string_view utf8, EncodeSet set);
// URL Standard: percent-decode a byte sequence.
std::string percent_decode(std::string_view s);

}  // namespace platform::text
