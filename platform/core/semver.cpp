/*
 * Parses a semantic version string, MAJOR.MINOR.PATCH with optional "-pre-release" and "+build"
 * parts, into SemanticVersion. parse splits off build metadata at the first '+', then the
 * pre-release at the first '-' of what is left, and checks each with valid_identifiers. The rest
 * must be three dot-separated numbers, each read by number. Every failure returns a message that
 * quotes the whole input.
 */
#include <charconv>

#include "platform/config.hpp"

namespace platform {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated identifiers; numeric ones in a pre-release may not have leading zeros.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    // With no dot left, substr takes the rest of the text; "a..b" gives an empty part and fails.
    std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty()) return false;
    bool numeric = true;
    for (char c : part) {
      if (!is_identifier_char(c)) return false;
      numeric = numeric && c >= '0' && c <= '9';
    }
    // Only pre-release numbers refuse leading zeros: "01" fails in "1.0.0-01" but passes in
    // "1.0.0+01".
    if (numeric && numeric_without_leading_zero && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

Result<std::uint64_t> number(std::string_view text, std::string_view whole) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Empty, signed, partly numeric or overflowing text fails, and so does a leading zero: "07" is
  // refused, "0" is not.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
      (text.size() > 1 && text[0] == '0')) {
    return fail("invalid version number in '" + std::string(whole) + "'");
  }
  return value;
}

}  // namespace

Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
  SemanticVersion version;
  std::string_view core = text;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(version.build, false))
      return fail("invalid build metadata in '" + std::string(text) + "'");
    core = core.substr(0, plus);
  }
  // The '-' is looked for only after the build part is cut off, so the '-' in "1.0.0+a-b" stays in
  // the build; in "1.0.0-rc-1" the pre-release is "rc-1".
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(version.pre_release, true))
      return fail("invalid pre-release in '" + std::string(text) + "'");
    core = core.substr(0, dash);
  }
  std::size_t first = core.find('.');
  std::size_t second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos || core.find('.', second + 1) != std::string_view::npos) {
    return fail("version '" + std::string(text) + "' is not MAJOR.MINOR.PATCH");
  }
  auto major = number(core.substr(0, first), text);
  auto minor = number(core.substr(first + 1, second - first - 1), text);
  auto patch = number(core.substr(second + 1), text);
  if (!major) return std::unexpected(major.error());
  if (!minor) return std::unexpected(minor.error());
  if (!patch) return std::unexpected(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace platform
