#pragma once

// The front end that an application carries inside its executable: a constant table of files,
// each stored as one Brotli stream under its path key, and the rules by which the asset scheme
// turns a request into one of them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// One embedded file. The key is its path within the front-end folder ("/index.html"); the data
// is one complete Brotli stream of its content.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> data;
};

// What the asset scheme answers to one request.
struct AssetResponse {
  int status = 0;
  std::string content_type;
  // Every header of the response, Content-Type included, in this order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// Read-only and without state: every lookup decodes afresh with its own decoder, so any number
// of threads may use one table at once.
class AssetTable {
 public:
  constexpr explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}

  // The decoded content of the entry whose key equals `key` exactly, or nothing when there is no
  // such entry or its stream does not decode.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // Answers a request of the web view. `request_url` is the full URL it asked for; `origin` is
  // the local pages' origin, such as "app://localhost". Requests that name no entry get the
  // page "/index.html".
  AssetResponse serve(std::string_view request_url, std::string_view origin) const;

  constexpr std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
};

}  // namespace platform
