#include "asset_request.hpp"

#include <array>
#include <optional>
#include <utility>

namespace platform::assets {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

std::optional<int> hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// A "%" that is not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto high = hex_value(text[i + 1]);
      const auto low = hex_value(text[i + 2]);
      if (high && low) {
        bytes.push_back(static_cast<char>(*high * 16 + *low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return bytes;
}

// Replaces every maximal invalid subsequence with U+FFFD, as browsers decode UTF-8, so that a
// name is always valid text.
std::string valid_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      text.push_back(bytes[i++]);
      continue;
    }
    int needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) lower = 0xA0;  // overlong forms
      if (lead == 0xED) upper = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) lower = 0x90;  // overlong forms
      if (lead == 0xF4) upper = 0x8F;  // beyond U+10FFFF
    } else {
      text += replacement_character;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    int seen = 0;
    while (seen < needed && end < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[end]);
      if (next < lower || next > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++end;
      ++seen;
    }
    if (seen == needed) {
      text.append(bytes.substr(i, end - i));
    } else {
      text += replacement_character;
    }
    // A byte that broke a sequence starts the next one.
    i = end;
  }
  return text;
}

bool is_html_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool starts_with_tag(std::span<const std::uint8_t> content, std::size_t at, std::string_view tag) {
  if (content.size() - at <= tag.size()) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    unsigned char c = content[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c != static_cast<unsigned char>(tag[i])) return false;
  }
  const unsigned char after = content[at + tag.size()];
  return after == '>' || is_html_space(after);
}

// True for a document that opens with a doctype or an <html> tag, after an optional byte order
// mark and white space.
bool begins_as_html_document(std::span<const std::uint8_t> content) {
  std::size_t at = 0;
  if (content.size() >= 3 && content[0] == 0xEF && content[1] == 0xBB && content[2] == 0xBF) {
    at = 3;
  }
  while (at < content.size() && is_html_space(content[at])) ++at;
  return starts_with_tag(content, at, "<!doctype html") || starts_with_tag(content, at, "<html");
}

// The extension of the last segment, without its ".", or nothing when it has no ".".
std::optional<std::string_view> extension(std::string_view name) {
  const auto slash = name.find_last_of("/\\");
  const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const auto dot = file.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return file.substr(dot + 1);
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> registered_types{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"txt", "text/plain"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/vnd.microsoft.icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"wasm", "application/wasm"},
}};

}  // namespace

std::string requested_name(std::string_view request_url, std::string_view origin) {
  const auto query_or_fragment = request_url.find_first_of("?#");
  const std::string_view url = request_url.substr(0, query_or_fragment);

  // Only a path right behind the origin counts: "app://localhostile/x" is not ours.
  std::string_view path;
  if (url.starts_with(origin)) {
    path = url.substr(origin.size());
    if (!path.starts_with('/')) path = {};
  }
  if (path.ends_with('/')) path.remove_suffix(1);

  const std::string decoded = valid_utf8(percent_decode(path));
  if (decoded.empty()) return "index.html";
  return decoded.substr(1);
}

std::string key_from_name(std::string_view name) {
  std::string key;
  while (true) {
    const auto separator = name.find_first_of("/\\");
    const std::string_view segment = name.substr(0, separator);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    if (separator == std::string_view::npos) break;
    name.remove_prefix(separator + 1);
  }
  if (key.empty()) key = "/";
  return key;
}

std::string_view content_type(std::string_view name, std::span<const std::uint8_t> content) {
  if (name.ends_with(".svg")) return "image/svg+xml";
  if (begins_as_html_document(content)) return "text/html";
  const auto ext = extension(name);
  if (!ext) return "application/octet-stream";
  for (const auto& [registered, type] : registered_types) {
    if (*ext == registered) return type;
  }
  // Unregistered extensions (".ts" among them) are served as pages.
  return "text/html";
}

}  // namespace platform::assets
