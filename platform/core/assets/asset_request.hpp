#pragma once

// How the asset scheme reads a request: from the URL to the requested name, from a name to a
// table key, and from the name and the content to a content type.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform::assets {

// The name a request asks for, without query, fragment, origin, a trailing "/" and its leading
// "/", percent-decoded into valid UTF-8. The root (and anything outside `origin`) is
// "index.html".
std::string requested_name(std::string_view request_url, std::string_view origin);

// The table key for a name: its segments between "/" and "\" without empty and "." segments,
// joined with "/" behind a leading "/". ".." stays a segment of its own, so it cannot climb.
std::string key_from_name(std::string_view name);

// The content type for a name and the content that was found for it.
std::string_view content_type(std::string_view name, std::span<const std::uint8_t> content);

}  // namespace platform::assets
