#include "local_origin.hpp"

#include <algorithm>
#include <cctype>

#include "platform/url.hpp"

namespace platform::detail {

LocalOrigin::LocalOrigin(std::string origin) : origin_(std::move(origin)) {
  if (auto parsed = Url::parse(origin_)) {
    scheme_ = parsed->scheme();
    host_ = parsed->hostname();
    port_ = parsed->port();
  }
}

bool LocalOrigin::contains(std::string_view url) const {
  // Most addresses arrive in the engine's canonical form: one of another scheme, or the origin
  // itself followed by a path, query or fragment, needs no parse.
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon != scheme_.size() ||
      !std::ranges::equal(url.substr(0, colon), scheme_, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
      }))
    return false;
  if (url.starts_with(origin_) &&
      (url.size() == origin_.size() || std::string_view("/?#").find(url[origin_.size()]) !=
                                           std::string_view::npos))
    return true;
  auto parsed = Url::parse(url);
  return parsed && parsed->scheme() == scheme_ && parsed->hostname() == host_ &&
         parsed->port() == port_;
}

std::optional<std::string> LocalOrigin::spelled(std::string_view url) const {
  if (!contains(url)) return std::nullopt;
  auto parsed = Url::parse(url);
  if (!parsed) return std::nullopt;
  return origin_ + parsed->pathname() + parsed->search();
}

std::optional<std::string> document_origin(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed || parsed->hostname().empty()) return std::nullopt;
  // Not Url::origin(): the asset scheme is not a web scheme, yet its documents have an origin
  // of scheme and host as far as the engine is concerned.
  return parsed->scheme() + "://" + parsed->host();
}

}  // namespace platform::detail
