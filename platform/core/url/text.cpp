/*
 * ASCII case folding, splitting, UTF-8 decoding and encoding, and percent-encoding for the URL
 * code. Decoding turns bytes into code points, with one U+FFFD for each invalid sequence, and
 * encoding turns them back. utf8_scrub is a round trip through both, so its output is always valid
 * UTF-8. percent_encode asks in_encode_set about each code point and writes the UTF-8 bytes of an
 * encoded one as %XX.
 */
#include "text.hpp"

namespace platform::text {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string to_ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Empty parts are kept: "a..b" gives "a", "", "b", and "" gives one empty part. The result is
// never empty, which the URL parser's calls to back() rely on.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

std::u32string utf8_to_code_points(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    unsigned char b = byte(i);
    if (b < 0x80) {
      out += b;
      ++i;
      continue;
    }
    // Decoding follows the WHATWG UTF-8 decoder: a maximal invalid prefix becomes one U+FFFD.
    int needed = 0;
    char32_t cp = 0;
    // These bounds apply to the first continuation byte only and reject overlong forms and
    // surrogates. After E0 it must be A0 or above, after ED 9F or below, after F0 90 or above, and
    // after F4 8F or below.
    unsigned char lower = 0x80, upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;
      needed = 2;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
      needed = 3;
      cp = b & 0x07;
    } else {
      // Bytes 80–C1 and F5–FF cannot start a sequence, so each becomes its own U+FFFD.
      out += U'\uFFFD';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < needed; ++k, ++j) {
      if (j >= n || byte(j) < lower || byte(j) > upper) {
        ok = false;
        break;
      }
      // The later continuation bytes only need to be 80–BF.
      lower = 0x80;
      upper = 0xBF;
      cp = (cp << 6) | (byte(j) & 0x3F);
    }
    if (!ok) {
      out += U'\uFFFD';
      // j stops on the byte that failed, so that byte is read again as a new start. For E2 82 41
      // the result is one U+FFFD followed by 'A'.
      i = j;
      continue;
    }
    out += cp;
    i = j;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  // The byte form follows the code point's range. For example, U+00E9 is below 0x800 and becomes
  // C3 A9: 0xC0|(0xE9>>6) and 0x80|(0xE9&0x3F).
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string code_points_to_utf8(std::u32string_view s) {
  std::string out;
  // One byte per code point is only a lower bound; the string grows as needed.
  out.reserve(s.size());
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

std::string utf8_scrub(std::string_view s) { return code_points_to_utf8(utf8_to_code_points(s)); }

// Each set as the standard builds it from the one it extends: fragment and query from the C0
// control set, special-query and path from query, userinfo from path, component from userinfo.
bool in_encode_set(char32_t c, EncodeSet set) {
  // Everything outside printable ASCII is in every set, so all non-ASCII code points are encoded.
  if (c < 0x20 || c > 0x7E) return true;
  if (set == EncodeSet::c0_control) return false;
  auto is_fragment = [](char32_t x) {
    return x == ' ' || x == '"' || x == '<' || x == '>' || x == '`';
  };
  auto is_query = [](char32_t x) {
    return x == ' ' || x == '"' || x == '#' || x == '<' || x == '>';
  };
  auto is_path = [&](char32_t x) {
    return is_query(x) || x == '?' || x == '^' || x == '`' || x == '{' || x == '}';
  };
  auto is_userinfo = [&](char32_t x) {
    return is_path(x) || x == '/' || x == ':' || x == ';' || x == '=' || x == '@' ||
           (x >= '[' && x <= ']') || x == '|';
  };
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      return is_fragment(c);
    case EncodeSet::query:
      return is_query(c);
    case EncodeSet::special_query:
      return is_query(c) || c == '\'';
    case EncodeSet::path:
      return is_path(c);
    case EncodeSet::userinfo:
      return is_userinfo(c);
    case EncodeSet::component:
      // The range '$' to '&' adds '$', '%' and '&'.
      return is_userinfo(c) || (c >= '$' && c <= '&') || c == '+' || c == ',';
  }
  // Reached only for a value outside the listed enumerators.
  return true;
}

void percent_encode(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    // Here c is printable ASCII, so the narrowing cast keeps its value.
    out += static_cast<char>(c);
    return;
  }
  std::string bytes;
  append_utf8(bytes, c);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char b : bytes) {
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
}

std::string percent_encode(std::string_view utf8, EncodeSet set) {
  std::string out;
  for (char32_t c : utf8_to_code_points(utf8)) percent_encode(out, c, set);
  return out;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A '%' that is not followed by two hex digits is copied as is. "%41" gives 'A', while "%4G"
    // and a trailing "%4" stay literal. The output may hold any bytes, including invalid UTF-8.
    if (s[i] == '%' && i + 2 < s.size() && is_ascii_hex_digit(s[i + 1]) &&
        is_ascii_hex_digit(s[i + 2])) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace platform::text
