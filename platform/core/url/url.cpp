// The WHATWG URL Standard: hosts, the basic URL parser, serializing and the URL API's getters.
// Each block names the standard's algorithm or parser state that it implements.

#include "platform/url.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "text.hpp"

namespace platform {

namespace {

using text::is_ascii_alpha;
using text::is_ascii_digit;
using text::is_ascii_hex_digit;

// The value lies above every Unicode code point, so it never matches input. at() returns it for
// any index past the end.
constexpr char32_t kEof = 0xFFFFFFFF;  // URL Standard: the EOF code point

// URL Standard: forbidden host code point.
bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// URL Standard: forbidden domain code point.
bool is_forbidden_domain_code_point(char32_t c) {
  // This adds C0 controls, '%' and DEL to the host set. It is applied to the ASCII result of
  // domain_to_ascii.
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// URL Standard, URL miscellaneous: Windows drive letter, normalized Windows drive letter and
// starts with a Windows drive letter.
bool is_windows_drive_letter(std::u32string_view s) {
  // '|' counts as well as ':', so "C|" is a drive letter but only "C:" is a normalized one.
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char32_t c = s[2];
  // "C:/x" and "C:" start with a drive letter, but "C:x" does not.
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// URL Standard: single-dot and double-dot URL path segments.
bool is_single_dot(std::string_view s) { return s == "." || text::iequals(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  // The comparisons ignore ASCII case, so "%2E." and ".%2E" are double dots too.
  return s == ".." || text::iequals(s, ".%2e") || text::iequals(s, "%2e.") ||
         text::iequals(s, "%2e%2e");
}

// IPv4 ---------------------------------------------------------------------------------------

// URL Standard, host parsing: IPv4 number parser. Values saturate well above 2^32 so that huge
// inputs stay cheap.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // An empty part fails, which makes parse_ipv4 reject "1..2".
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // A "0x" prefix selects hex and any other leading '0' selects octal. A lone "0" stays decimal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // A bare "0x" or "0" prefix with no digits after it yields 0.
  if (input.empty()) return 0;
  constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (char c : input) {
    int digit;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = text::hex_value(c);
    } else if (radix == 10 && is_ascii_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    // value never exceeds 2^40, so value*16+15 cannot overflow 64 bits. Any saturated value is
    // above every limit that parse_ipv4 checks, so it is rejected there.
    value = std::min(kCap, value * radix + digit);
  }
  return value;
}

// URL Standard, host parsing: ends in a number checker.
bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = text::split(input, '.');
  // One trailing dot is ignored. "." leaves an empty last part, which parse_ipv4_number rejects,
  // so the result is false.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // Runs of only digits count even when they are not valid numbers. "1.09" is therefore sent to
  // parse_ipv4, which fails on the octal "09".
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit<char>)) return true;
  return parse_ipv4_number(last).has_value();
}

// URL Standard, host parsing: IPv4 parser, and the IPv4 serializer at its end.
Result<std::string> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = text::split(input, '.');
  // A single trailing dot is dropped: "1.2.3.4." has four parts.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("IPv4 address has too many parts");
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return fail("IPv4 address part is not a number");
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("IPv4 address part out of range");
  }
  // The last number fills the bytes that the earlier ones leave. With n numbers it may use 5-n
  // bytes: "0x7f.1" has limit 2^24, and 127<<24 plus 1 serializes as 127.0.0.1.
  std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail("IPv4 address out of range");
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift) out += '.';
  }
  return out;
}

// IPv6 ---------------------------------------------------------------------------------------

// URL Standard, host parsing: IPv6 parser.
Result<std::array<std::uint16_t, 8>> parse_ipv6(std::u32string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  std::optional<int> compress;
  std::size_t pointer = 0;
  auto at = [&](std::size_t i) -> char32_t { return i < input.size() ? input[i] : kEof; };
  // A leading "::" puts compress at index 1, pointing just past the zero piece it stands for.
  if (at(0) == ':') {
    if (at(1) != ':') return fail("IPv6 address starts with a single colon");
    pointer += 2;
    compress = ++piece_index;
  }
  while (at(pointer) != kEof) {
    if (piece_index == 8) return fail("IPv6 address has too many pieces");
    if (at(pointer) == ':') {
      if (compress) return fail("IPv6 address has more than one compression");
      ++pointer;
      // For "1::2", piece 0 is 1 and compress becomes 2. The second piece then lands at index 2.
      compress = ++piece_index;
      continue;
    }
    std::uint32_t value = 0;
    int length = 0;
    // At most four hex digits are read. In "12345" the fifth digit reaches the invalid code point
    // branch.
    while (length < 4 && is_ascii_hex_digit(at(pointer))) {
      value = value * 0x10 + text::hex_value(static_cast<char>(at(pointer)));
      ++pointer;
      ++length;
    }
    // An IPv4 address in the last two pieces.
    if (at(pointer) == '.') {
      if (length == 0) return fail("IPv4 part of IPv6 address is empty");
      // The digits just read as hex are read again as decimal IPv4 numbers.
      pointer -= length;
      // The IPv4 form needs two free pieces.
      if (piece_index > 6) return fail("IPv4 part of IPv6 address comes too late");
      int numbers_seen = 0;
      while (at(pointer) != kEof) {
        std::optional<std::uint32_t> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return fail("IPv4 part of IPv6 address is malformed");
          }
        }
        if (!is_ascii_digit(at(pointer))) return fail("IPv4 part of IPv6 address is malformed");
        while (is_ascii_digit(at(pointer))) {
          std::uint32_t number = at(pointer) - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return fail("IPv4 part of IPv6 address has a leading zero");
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return fail("IPv4 part of IPv6 address out of range");
          ++pointer;
        }
        address[piece_index] = address[piece_index] * 0x100 + *ipv4_piece;
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return fail("IPv4 part of IPv6 address is too short");
      break;
    } else if (at(pointer) == ':') {
      ++pointer;
      // A lone trailing colon fails. A trailing "::" instead goes through the compression branch
      // on the next pass.
      if (at(pointer) == kEof) return fail("IPv6 address ends with a colon");
    } else if (at(pointer) != kEof) {
      return fail("IPv6 address has an invalid code point");
    }
    // value fits 16 bits because at most four hex digits were read.
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // The pieces after the compression move to the end of the address.
  if (compress) {
    int swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      // For "1::2" the pieces are [1,0,2] with compress 2 and one swap. Piece 2 moves to index 7,
      // giving 1:0:0:0:0:0:0:2.
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // Without compression, all eight pieces must be present.
    return fail("IPv6 address is too short");
  }
  return address;
}

// URL Standard, host serializing: IPv6 serializer.
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is compressed.
  int compress = -1;
  // best starts at 1, so a lone zero piece is never compressed. The strict '>' keeps the first of
  // two runs of equal length.
  int best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    // ignore0 skips the rest of the compressed run, and the first nonzero piece clears it.
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // At index 0 no earlier piece has written a ':', so both colons are emitted. Elsewhere the
      // previous piece already wrote one.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string piece;
    std::uint16_t v = address[i];
    // This writes lowercase hex without leading zeros. [0,0,1,0,0,0,0,2] compresses the run at 3
    // and serializes as [0:0:1::2].
    do {
      piece.insert(piece.begin(), kHex[v & 0xF]);
      v >>= 4;
    } while (v);
    out += piece;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// Hosts --------------------------------------------------------------------------------------

// URL Standard, host parsing: opaque-host parser.
Result<std::string> parse_opaque_host(std::u32string_view input) {
  for (char32_t c : input) {
    if (is_forbidden_host_code_point(c)) return fail("opaque host has a forbidden code point");
  }
  std::string out;
  // Opaque hosts are neither lowercased nor percent-decoded. Controls and non-ASCII code points
  // are percent-encoded, and other printable ASCII is kept.
  for (char32_t c : input) text::percent_encode(out, c, text::EncodeSet::c0_control);
  return out;
}

// URL Standard, IDNA: domain to ASCII with beStrict false, through ICU's UTS #46 processor.
const UIDNA* uts46() {
  // The function-local static is created once; its initialization is thread-safe in C++. A failed
  // open is cached as nullptr, so every later idna_to_ascii call fails with "unavailable".
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* created =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return U_SUCCESS(status) ? created : nullptr;
  }();
  return idna;
}

// Errors that the non-strict processing (no hyphen checks, no DNS length checks) ignores.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// An all-ASCII domain maps to its lowercase form without ICU: the standard does not validate
// the Punycode of ASCII labels.
bool is_ascii(std::string_view domain) {
  return std::all_of(domain.begin(), domain.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The IDNA mapping of a few code points changed after the Unicode version of the ICU we build
// against; the standard follows the newer table, so these are mapped before ICU sees them.
// An empty replacement means the code point is ignored.
std::string apply_newer_idna_mappings(std::string_view domain) {
  struct Remap {
    char32_t from;
    std::u32string_view to;
  };
  static constexpr Remap kRemaps[] = {
      {0x04C0, U"\u04CF"}, {0x180E, U""},       {0x1E9E, U"\u00DF"},  {0x206A, U""},
      {0x206B, U""},       {0x206C, U""},       {0x206D, U""},        {0x206E, U""},
      {0x206F, U""},       {0x2183, U"\u2184"}, {0x2F868, U"\u36FC"},
  };
  std::string out;
  out.reserve(domain.size());
  // The input is decoded with U+FFFD for invalid bytes, so the output is valid UTF-8. Each code
  // point is looked up by a linear search of the table.
  for (char32_t c : text::utf8_to_code_points(domain)) {
    auto remap = std::find_if(std::begin(kRemaps), std::end(kRemaps),
                              [c](const Remap& r) { return r.from == c; });
    if (remap == std::end(kRemaps)) {
      text::append_utf8(out, c);
    } else {
      for (char32_t to : remap->to) text::append_utf8(out, to);
    }
  }
  return out;
}

Result<std::string> idna_to_ascii(std::string_view domain) {
  // Hosts are short; this bound keeps ICU's work and our buffer finite for absurd inputs.
  if (domain.size() > (1u << 20)) return fail("domain is too long");
  if (!uts46()) return fail("IDNA processing is unavailable");
  // The first buffer allows four bytes per input byte plus slack, with 256 as the minimum.
  std::string out(std::max<std::size_t>(domain.size() * 4 + 64, 256), '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length =
        uidna_nameToASCII_UTF8(uts46(), domain.data(), static_cast<int32_t>(domain.size()),
                               out.data(), static_cast<int32_t>(out.size()), &info, &status);
    // On overflow ICU returns the length it needs. The buffer is resized to that plus one and the
    // call runs once more. A second failure ends in U_FAILURE or the final fail.
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return fail("domain cannot be converted to ASCII");
    // Any error bit outside the ignored set fails, such as a BiDi or ContextJ error. Empty or long
    // labels and hyphen placement are let through.
    if (info.errors & ~kIgnoredIdnaErrors) return fail("domain is not a valid IDNA name");
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return fail("domain cannot be converted to ASCII");
}

}  // namespace

// URL Standard, URL miscellaneous: special scheme and default port.
bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  // "file" is special but has no default port, so it yields nullopt like non-special schemes.
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// URL Standard, IDNA: domain to ASCII.
Result<std::string> domain_to_ascii(std::string_view domain) {
  std::string ascii;
  // ASCII input is only lowercased, so "EXAMPLE.com" becomes "example.com" without passing through
  // ICU.
  if (is_ascii(domain)) {
    ascii = text::to_ascii_lower(domain);
  } else {
    auto converted = idna_to_ascii(apply_newer_idna_mappings(domain));
    if (!converted) return converted;
    ascii = std::move(*converted);
  }
  // The result can be empty even for non-empty input, for example when every code point is removed
  // by the mapping.
  if (ascii.empty()) return fail("domain is empty");
  for (char c : ascii) {
    // The check runs on the converted text. "a%20b" is decoded by parse_host to "a b" and fails
    // here on the space.
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return fail("domain has a forbidden code point");
    }
  }
  return ascii;
}

// URL Standard, host parsing: host parser.
Result<std::string> parse_host(std::string_view input, bool is_opaque) {
  std::u32string code_points = text::utf8_to_code_points(input);
  std::u32string_view view = code_points;
  // Brackets are checked before the opaque flag, so non-special URLs also get IPv6 parsing and
  // serialization.
  if (!view.empty() && view.front() == '[') {
    if (view.back() != ']' || view.size() < 2) return fail("IPv6 address is not closed");
    auto address = parse_ipv6(view.substr(1, view.size() - 2));
    if (!address) return std::unexpected(address.error());
    return serialize_ipv6(*address);
  }
  if (is_opaque) return parse_opaque_host(view);
  // Only non-opaque hosts must be non-empty; an empty opaque host yields "".
  if (input.empty()) return fail("host is empty");
  // Decoding comes before IDNA, so "%41.com" becomes "A.com" and then "a.com". The scrub gives ICU
  // valid UTF-8 even when decoding produced stray bytes.
  std::string domain = text::percent_decode(input);
  auto ascii = domain_to_ascii(text::utf8_scrub(domain));
  if (!ascii) return ascii;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// The parser -----------------------------------------------------------------------------------

// URL Standard, URL parsing: the basic URL parser, with its url and state override. Its
// states are the enum below; run() is the standard's loop over the pointer, one case a state.
class UrlParser {
 public:
  // The parser writes straight into url as it goes. Url::parse returns only the error on failure,
  // so a partly filled url is dropped there.
  UrlParser(std::u32string input, const Url* base, Url& url, std::optional<Url::State> override)
      : input_(std::move(input)), base_(base), url_(url), override_(override) {}

  Result<void> run();

 private:
  enum class S {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    hostname,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
  };

  static S from_override(Url::State state) {
    switch (state) {
      case Url::State::scheme_start:
        return S::scheme_start;
      case Url::State::host:
        return S::host;
      case Url::State::hostname:
        return S::hostname;
      case Url::State::port:
        return S::port;
      case Url::State::path_start:
        return S::path_start;
      case Url::State::opaque_path:
        return S::opaque_path;
      case Url::State::query:
        return S::query;
      case Url::State::fragment:
        return S::fragment;
    }
    // Reached only for a value outside the listed enumerators.
    return S::scheme_start;
  }

  char32_t at(std::size_t i) const { return i < input_.size() ? input_[i] : kEof; }
  // The code points after the current one.
  std::u32string_view remaining() const {
    std::u32string_view all = input_;
    return pointer_ + 1 < all.size() ? all.substr(pointer_ + 1) : std::u32string_view();
  }
  // Unlike remaining(), this includes the current code point, as the Windows drive letter checks
  // need.
  std::u32string_view rest_from_pointer() const {
    std::u32string_view all = input_;
    return pointer_ < all.size() ? all.substr(pointer_) : std::u32string_view();
  }
  bool special() const { return url_.is_special(); }
  // At pointer 0 this wraps to the maximum value, and the loop's ++ brings it back to 0.
  void back() { --pointer_; }

  std::u32string input_;
  const Url* base_;
  Url& url_;
  std::optional<Url::State> override_;
  std::size_t pointer_ = 0;  // Wraps to "-1" when the parser starts over; ++ brings it to 0.
  // This single accumulator is shared by the scheme, authority, host, port, path and query states.
  // Each state clears it when it hands off.
  std::u32string buffer_;
  bool at_sign_seen_ = false;         // the standard's atSignSeen
  bool inside_brackets_ = false;      // insideBrackets
  bool password_token_seen_ = false;  // passwordTokenSeen
};

Result<void> UrlParser::run() {
  using text::EncodeSet;
  using text::percent_encode;
  S state = override_ ? from_override(*override_) : S::scheme_start;
  const bool has_override = override_.has_value();

  for (;; ++pointer_) {
    char32_t c = at(pointer_);
    switch (state) {
      case S::scheme_start:  // scheme start state
        if (is_ascii_alpha(c)) {
          // Schemes are lowercased as they are read.
          buffer_ += text::ascii_lower(c);
          state = S::scheme;
        } else if (!has_override) {
          state = S::no_scheme;
          // The same code point is processed again in no scheme state.
          back();
        } else {
          return fail("scheme must start with a letter");
        }
        break;

      case S::scheme:  // scheme state
        if (text::is_ascii_alnum(c) || c == '+' || c == '-' || c == '.') {
          buffer_ += text::ascii_lower(c);
        } else if (c == ':') {
          std::string scheme = text::code_points_to_utf8(buffer_);
          if (has_override) {
            // Under an override, the scheme setter leaves url unchanged and reports success in
            // three cases: a change between special and non-special, a change to file with
            // credentials or a port, and a change away from file with an empty host.
            if (url_.is_special() != is_special_scheme(scheme)) return {};
            if ((url_.includes_credentials() || url_.port_) && scheme == "file") return {};
            if (url_.scheme_ == "file" && url_.host_ && url_.host_->empty()) return {};
          }
          url_.scheme_ = std::move(scheme);
          if (has_override) {
            // After "http" becomes "https", an explicit port 443 becomes the default and is
            // dropped.
            if (url_.port_ && url_.port_ == default_port(url_.scheme_)) url_.port_.reset();
            return {};
          }
          buffer_.clear();
          if (url_.scheme_ == "file") {
            state = S::file;
          } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
            state = S::special_relative_or_authority;
          } else if (special()) {
            state = S::special_authority_slashes;
          } else if (!remaining().empty() && remaining()[0] == '/') {
            state = S::path_or_authority;
            ++pointer_;
          } else {
            // Anything else gets an opaque path, as in "mailto:x".
            url_.opaque_path_ = std::string();
            state = S::opaque_path;
          }
        } else if (!has_override) {
          buffer_.clear();
          state = S::no_scheme;
          // No ':' ended the scheme, as in "ab/c", so parsing restarts at index 0 without a
          // scheme. The loop's ++ turns the wrapped pointer into 0.
          pointer_ = static_cast<std::size_t>(-1);
        } else {
          return fail("scheme has an invalid code point");
        }
        break;

      case S::no_scheme:  // no scheme state
        // A base with an opaque path only accepts input that starts with '#', which replaces the
        // fragment.
        if (!base_ || (base_->has_opaque_path() && c != '#')) {
          return fail("relative URL without a usable base");
        } else if (base_->has_opaque_path() && c == '#') {
          url_.scheme_ = base_->scheme_;
          url_.opaque_path_ = base_->opaque_path_;
          url_.query_ = base_->query_;
          url_.fragment_ = std::string();
          state = S::fragment;
        } else if (base_->scheme_ != "file") {
          state = S::relative;
          back();
        } else {
          state = S::file;
          back();
        }
        break;

      case S::special_relative_or_authority:  // special relative or authority state
        if (c == '/' && !remaining().empty() && remaining()[0] == '/') {
          state = S::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          state = S::relative;
          back();
        }
        break;

      case S::path_or_authority:  // path or authority state
        if (c == '/') {
          state = S::authority;
        } else {
          state = S::path;
          back();
        }
        break;

      case S::relative:  // relative state
        url_.scheme_ = base_->scheme_;
        // In special URLs '\' acts as '/' here and in later states.
        if (c == '/' || (special() && c == '\\')) {
          state = S::relative_slash;
        } else {
          url_.username_ = base_->username_;
          url_.password_ = base_->password_;
          url_.host_ = base_->host_;
          url_.port_ = base_->port_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state = S::query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = S::fragment;
          } else if (c != kEof) {
            url_.query_.reset();
            // "c" against base path /a/b drops "b", and the path state then adds "c", giving /a/c.
            url_.shorten_path();
            state = S::path;
            back();
          }
        }
        break;

      case S::relative_slash:  // relative slash state
        if (special() && (c == '/' || c == '\\')) {
          state = S::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = S::authority;
        } else {
          // "/p" keeps the base's credentials, host and port and replaces only the path.
          url_.username_ = base_->username_;
          url_.password_ = base_->password_;
          url_.host_ = base_->host_;
          url_.port_ = base_->port_;
          state = S::path;
          back();
        }
        break;

      case S::special_authority_slashes:  // special authority slashes state
        // The two slashes are optional: "http:example.com" still reaches the authority state,
        // since back() replays the code point.
        state = S::special_authority_ignore_slashes;
        if (c == '/' && !remaining().empty() && remaining()[0] == '/') {
          ++pointer_;
        } else {
          back();
        }
        break;

      case S::special_authority_ignore_slashes:  // special authority ignore slashes state
        if (c != '/' && c != '\\') {
          state = S::authority;
          back();
        }
        break;

      case S::authority:  // authority state
        if (c == '@') {
          // An earlier '@' turns out to belong to the credentials. For "a@b@c", username becomes
          // "a%40b" and the host is c.
          if (at_sign_seen_) buffer_.insert(0, U"%40");
          at_sign_seen_ = true;
          for (char32_t cp : buffer_) {
            // Only the first ':' across all '@' sections splits username from password. Later
            // colons are encoded into the password.
            if (cp == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            percent_encode(password_token_seen_ ? url_.password_ : url_.username_, cp,
                           EncodeSet::userinfo);
          }
          buffer_.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (at_sign_seen_ && buffer_.empty()) return fail("credentials without a host");
          pointer_ -= buffer_.size() + 1;
          buffer_.clear();
          state = S::host;
        } else {
          buffer_ += c;
        }
        break;

      case S::host:      // host state
      case S::hostname:  // hostname state
        // File URLs set through an override take their host in file host state instead.
        if (has_override && url_.scheme_ == "file") {
          back();
          state = S::file_host;
        } else if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return fail("port without a host");
          if (override_ == Url::State::hostname) return fail("hostname must not have a port");
          // Non-special schemes get opaque host parsing.
          auto host = parse_host(text::code_points_to_utf8(buffer_), !special());
          if (!host) return std::unexpected(host.error());
          url_.host_ = std::move(*host);
          buffer_.clear();
          state = S::port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          back();
          if (special() && buffer_.empty()) return fail("special URL without a host");
          // The host setter cannot empty the host while credentials or a port remain.
          if (has_override && buffer_.empty() && (url_.includes_credentials() || url_.port_)) {
            return fail("cannot remove the host of a URL with credentials or a port");
          }
          auto host = parse_host(text::code_points_to_utf8(buffer_), !special());
          if (!host) return std::unexpected(host.error());
          url_.host_ = std::move(*host);
          buffer_.clear();
          state = S::path_start;
          // The host setter ends here and leaves the path untouched.
          if (has_override) return {};
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_ += c;
        }
        break;

      case S::port:  // port state
        if (is_ascii_digit(c)) {
          buffer_ += c;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\') ||
                   has_override) {
          if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (char32_t d : buffer_) {
              port = port * 10 + (d - '0');
              // The check after each digit keeps port within 32 bits. "65536" fails, and "0080"
              // becomes 80.
              if (port > 65535) return fail("port out of range");
            }
            if (default_port(url_.scheme_) == port) {
              url_.port_.reset();
            } else {
              url_.port_ = static_cast<std::uint16_t>(port);
            }
            buffer_.clear();
            if (has_override) return {};
          }
          // An override with no leading digit, such as "abc", fails.
          if (has_override) return fail("port is not a number");
          state = S::path_start;
          back();
        } else {
          return fail("port has an invalid code point");
        }
        break;

      case S::file:  // file state
        url_.scheme_ = "file";
        // The host starts empty and is replaced by the base's host only on the relative branch.
        url_.host_ = std::string();
        if (c == '/' || c == '\\') {
          state = S::file_slash;
        } else if (base_ && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state = S::query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = S::fragment;
          } else if (c != kEof) {
            url_.query_.reset();
            // Input starting with a drive letter, such as "C:/x" against a file base, replaces the
            // whole base path instead of shortening it.
            if (!starts_with_windows_drive_letter(rest_from_pointer())) {
              url_.shorten_path();
            } else {
              url_.path_.clear();
            }
            state = S::path;
            back();
          }
        } else {
          state = S::path;
          back();
        }
        break;

      case S::file_slash:  // file slash state
        if (c == '/' || c == '\\') {
          state = S::file_host;
        } else {
          if (base_ && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            if (!starts_with_windows_drive_letter(rest_from_pointer()) && !base_->path_.empty() &&
                is_normalized_windows_drive_letter(base_->path_[0])) {
              url_.path_.push_back(base_->path_[0]);
            }
          }
          state = S::path;
          back();
        }
        break;

      case S::file_host:  // file host state
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          back();
          if (!has_override && is_windows_drive_letter(buffer_)) {
            state = S::path;
          } else if (buffer_.empty()) {
            url_.host_ = std::string();
            if (has_override) return {};
            state = S::path_start;
          } else {
            auto host = parse_host(text::code_points_to_utf8(buffer_), !special());
            if (!host) return std::unexpected(host.error());
            if (*host == "localhost") host->clear();
            url_.host_ = std::move(*host);
            if (has_override) return {};
            buffer_.clear();
            state = S::path_start;
          }
        } else {
          buffer_ += c;
        }
        break;

      case S::path_start:  // path start state
        if (special()) {
          state = S::path;
          // A leading '/' or '\' is consumed here. Any other code point is read again as the start
          // of the first segment.
          if (c != '/' && c != '\\') back();
        } else if (!has_override && c == '?') {
          url_.query_ = std::string();
          state = S::query;
        } else if (!has_override && c == '#') {
          url_.fragment_ = std::string();
          state = S::fragment;
        } else if (c != kEof) {
          state = S::path;
          if (c != '/') back();
        } else if (has_override && !url_.host_) {
          // Setting an empty pathname on a URL without a host gives one empty segment.
          url_.path_.emplace_back();
        }
        break;

      case S::path:  // path state
        if (c == kEof || c == '/' || (special() && c == '\\') ||
            (!has_override && (c == '?' || c == '#'))) {
          std::string segment = text::code_points_to_utf8(buffer_);
          bool slash = c == '/' || (special() && c == '\\');
          if (is_double_dot(segment)) {
            url_.shorten_path();
            // A final ".." or "." leaves a trailing empty segment: "/a/b/.." gives segments a and
            // "" and serializes as "/a/". A "." followed by '/' adds nothing.
            if (!slash) url_.path_.emplace_back();
          } else if (is_single_dot(segment) && !slash) {
            url_.path_.emplace_back();
          } else if (!is_single_dot(segment)) {
            if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) {
              // The first segment of a file path, such as "C|", is normalized to "C:".
              segment[1] = ':';
            }
            url_.path_.push_back(std::move(segment));
          }
          buffer_.clear();
          if (c == '?') {
            url_.query_ = std::string();
            state = S::query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = S::fragment;
          }
        } else {
          std::string encoded;
          percent_encode(encoded, c, EncodeSet::path);
          // The buffer stores the already encoded ASCII form, so converting it back to UTF-8 later
          // maps one code point to one byte.
          buffer_.append(encoded.begin(), encoded.end());
        }
        break;

      case S::opaque_path:  // opaque path state
        // A state override can enter here with no opaque path yet.
        if (!url_.opaque_path_) url_.opaque_path_ = std::string();
        if (c == '?') {
          url_.query_ = std::string();
          state = S::query;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state = S::fragment;
        } else if (c == ' ') {
          char32_t next = at(pointer_ + 1);
          *url_.opaque_path_ += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          percent_encode(*url_.opaque_path_, c, EncodeSet::c0_control);
        }
        break;

      case S::query:  // query state
        // The query is buffered until '#' or the end, then encoded in one pass. Under an override,
        // '#' stays part of the query.
        if ((!has_override && c == '#') || c == kEof) {
          if (!url_.query_) url_.query_ = std::string();
          EncodeSet set = special() ? EncodeSet::special_query : EncodeSet::query;
          for (char32_t cp : buffer_) percent_encode(*url_.query_, cp, set);
          buffer_.clear();
          if (c == '#') {
            url_.fragment_ = std::string();
            state = S::fragment;
          }
        } else if (c != kEof) {
          buffer_ += c;
        }
        break;

      case S::fragment:  // fragment state
        if (!url_.fragment_) url_.fragment_ = std::string();
        if (c != kEof) percent_encode(*url_.fragment_, c, EncodeSet::fragment);
        break;
    }
    // The parser stops once a step leaves the pointer on the end of input; a step that stepped
    // back from the end runs the end once more in its new state.
    if (pointer_ != static_cast<std::size_t>(-1) && pointer_ >= input_.size()) break;
  }
  return {};
}

// Url ------------------------------------------------------------------------------------------

// URL Standard, URL parsing: the basic URL parser's first steps (leading and trailing C0
// control or space and every ASCII tab or newline removed), then its states.
Result<Url> Url::parse(std::string_view input, const Url* base) {
  std::u32string code_points = text::utf8_to_code_points(input);
  // The test c <= 0x20 covers every C0 control and the space.
  auto is_c0_or_space = [](char32_t c) { return c <= 0x20; };
  auto first = std::find_if_not(code_points.begin(), code_points.end(), is_c0_or_space);
  // The reverse search stops at first, so input that is all controls or spaces gives an empty
  // range.
  auto last =
      std::find_if_not(code_points.rbegin(), std::make_reverse_iterator(first), is_c0_or_space)
          .base();
  std::u32string cleaned;
  cleaned.reserve(static_cast<std::size_t>(last - first));
  for (auto it = first; it != last; ++it) {
    if (*it != '\t' && *it != '\n' && *it != '\r') cleaned += *it;
  }
  Url url;
  UrlParser parser(std::move(cleaned), base, url, std::nullopt);
  auto result = parser.run();
  if (!result) return std::unexpected(result.error());
  return url;
}

// The basic URL parser on an existing url with a state override, as the URL API's setters run
// it; only tabs and newlines are removed first.
Result<void> Url::parse_component(std::string_view input, State state) {
  std::u32string code_points;
  for (char32_t c : text::utf8_to_code_points(input)) {
    if (c != '\t' && c != '\n' && c != '\r') code_points += c;
  }
  // There is no base, and the parser writes straight into this URL.
  UrlParser parser(std::move(code_points), nullptr, *this, state);
  return parser.run();
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

// URL Standard, URL miscellaneous: shorten a URL's path.
void Url::shorten_path() {
  if (scheme_ == "file" && path_.size() == 1 && is_normalized_windows_drive_letter(path_[0])) {
    return;
  }
  // An empty path stays empty.
  if (!path_.empty()) path_.pop_back();
}

// URL Standard: set the username, set the password.
void Url::set_username(std::string_view value) {
  username_.clear();
  // The old value is replaced, and colons and '@' are encoded by the userinfo set.
  for (char32_t c : text::utf8_to_code_points(value)) {
    text::percent_encode(username_, c, text::EncodeSet::userinfo);
  }
}

void Url::set_password(std::string_view value) {
  password_.clear();
  for (char32_t c : text::utf8_to_code_points(value)) {
    text::percent_encode(password_, c, text::EncodeSet::userinfo);
  }
}

// URL Standard, URL serializing: URL path serializer (the pathname getter).
std::string Url::pathname() const {
  // An opaque path is returned as stored, with no leading '/'.
  if (opaque_path_) return *opaque_path_;
  std::string out;
  for (const std::string& segment : path_) {
    out += '/';
    out += segment;
  }
  return out;
}

// URL Standard, URL serializing: URL serializer, fragment included (the href getter).
std::string Url::href() const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    if (includes_credentials()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += '@';
    }
    out += host();
  }
  // "/." keeps a path that starts with an empty segment from reading as a host.
  if (!host_ && !opaque_path_ && path_.size() > 1 && path_[0].empty()) out += "/.";
  out += pathname();
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

// URL Standard, origin: a URL's origin, in its ASCII serialization (the origin getter). A blob
// URL's is that of the URL in its path, when that is http(s).
std::string Url::origin() const {
  if (scheme_ == "blob") {
    auto inner = Url::parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  // ws, wss and ftp also get a tuple origin; file and non-special schemes give "null".
  if (is_special() && scheme_ != "file") return scheme_ + "://" + host();
  return "null";
}

// URL Standard, API: the host, search and hash getters.
std::string Url::host() const {
  if (!host_) return "";
  if (!port_) return *host_;
  return *host_ + ":" + std::to_string(*port_);
}

std::string Url::search() const {
  if (!query_ || query_->empty()) return "";
  return "?" + *query_;
}

std::string Url::hash() const {
  // As with search, an empty fragment gives "" although href still ends in '#'.
  if (!fragment_ || fragment_->empty()) return "";
  return "#" + *fragment_;
}

}  // namespace platform
