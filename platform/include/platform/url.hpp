#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace platform {

// A parsed URL as the WHATWG URL standard defines it: the record, its serializer and the getters
// of the URL API. Strings going in are UTF-8; invalid sequences read as U+FFFD.
class Url {
 public:
  // The states of the basic parser that a caller may start in, to canonicalise one component of
  // an existing record the way the URL API setters do.
  enum class State {
    scheme_start,
    host,
    hostname,
    port,
    path_start,
    opaque_path,
    query,
    fragment,
  };

  // A new, empty URL record (no scheme, no host, empty path).
  Url() = default;

  static Result<Url> parse(std::string_view input, const Url* base = nullptr);

  // Runs the basic parser over `input` with this record as the URL and `state` as the state
  // override. A failure leaves the record as the parser left it, which may be partly changed.
  Result<void> parse_component(std::string_view input, State state);

  // The URL API getters.
  std::string href() const;
  std::string origin() const;
  std::string protocol() const { return scheme_ + ":"; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  std::string host() const;
  std::string hostname() const { return host_.value_or(""); }
  std::string port() const { return port_ ? std::to_string(*port_) : std::string(); }
  std::string pathname() const;
  std::string search() const;
  std::string hash() const;

  // The raw record.
  const std::string& scheme() const { return scheme_; }
  bool is_special() const;
  bool has_opaque_path() const { return opaque_path_.has_value(); }
  bool has_host() const { return host_.has_value(); }
  std::optional<std::uint16_t> port_number() const { return port_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // Direct record edits, without the checks of the URL API setters.
  void set_scheme(std::string scheme) { scheme_ = std::move(scheme); }
  void set_username(std::string_view value);
  void set_password(std::string_view value);
  void set_opaque_path(std::string path) { opaque_path_ = std::move(path); }
  void clear_path() {
    path_.clear();
    opaque_path_.reset();
  }
  void set_query(std::optional<std::string> query) { query_ = std::move(query); }
  void set_fragment(std::optional<std::string> fragment) { fragment_ = std::move(fragment); }

 private:
  friend class UrlParser;

  bool includes_credentials() const { return !username_.empty() || !password_.empty(); }
  void shorten_path();

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // Serialized; "" is the empty host.
  std::optional<std::uint16_t> port_;
  std::vector<std::string> path_;
  std::optional<std::string> opaque_path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// The host parser: returns the serialized host, or a failure. `is_opaque` selects the opaque-host
// rules of non-special schemes.
Result<std::string> parse_host(std::string_view input, bool is_opaque);

// Domain to ASCII (UTS #46, not strict), followed by the forbidden-code-point check.
Result<std::string> domain_to_ascii(std::string_view domain);

// The default port of a special scheme, if it has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace platform
