#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/error.hpp"

namespace platform {

// The dictionary form of a URL pattern or of a URL to test. An absent component differs from an
// empty one: absent pattern components match anything, empty ones only the empty string.
struct UrlPatternInit {
  std::optional<std::string> protocol = std::nullopt;
  std::optional<std::string> username = std::nullopt;
  std::optional<std::string> password = std::nullopt;
  std::optional<std::string> hostname = std::nullopt;
  std::optional<std::string> port = std::nullopt;
  std::optional<std::string> pathname = std::nullopt;
  std::optional<std::string> search = std::nullopt;
  std::optional<std::string> hash = std::nullopt;
  std::optional<std::string> base_url = std::nullopt;

  bool operator==(const UrlPatternInit&) const = default;
};

struct UrlPatternOptions {
  bool ignore_case = false;
};

// What one component matched. A group that did not take part in the match has no value (the
// standard's "undefined"), which differs from a group that matched the empty string.
struct UrlPatternComponentResult {
  std::string input;
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternResult {
  std::vector<UrlPatternInput> inputs;
  UrlPatternComponentResult protocol;
  UrlPatternComponentResult username;
  UrlPatternComponentResult password;
  UrlPatternComponentResult hostname;
  UrlPatternComponentResult port;
  UrlPatternComponentResult pathname;
  UrlPatternComponentResult search;
  UrlPatternComponentResult hash;
};

namespace url_pattern_detail {
class Component;
}

// A compiled pattern of the WHATWG URL Pattern standard. Compile once, then test many URLs:
// components that are fixed text or whole wildcards are matched without a regular expression,
// the others with RE2 (linear time).
class UrlPattern {
 public:
  static Result<UrlPattern> compile(std::string_view constructor_string,
                                    std::optional<std::string_view> base_url = {},
                                    UrlPatternOptions options = {});
  static Result<UrlPattern> compile(const UrlPatternInit& init, UrlPatternOptions options = {});

  // The dictionary that a constructor string stands for, so that a caller can adjust components
  // before compiling it. Fails, as compiling the string would, when the string is relative and
  // no base URL is given.
  static Result<UrlPatternInit> parse_constructor_string(
      std::string_view constructor_string, std::optional<std::string_view> base_url = {});

  bool test(std::string_view url, std::optional<std::string_view> base_url = {}) const;
  // A dictionary input carries its own base URL; passing another one is an error.
  Result<bool> test(const UrlPatternInit& input,
                    std::optional<std::string_view> base_url = {}) const;

  std::optional<UrlPatternResult> exec(std::string_view url,
                                       std::optional<std::string_view> base_url = {}) const;
  Result<std::optional<UrlPatternResult>> exec(const UrlPatternInit& input,
                                               std::optional<std::string_view> base_url = {}) const;

  // The normalised pattern string of each component.
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;
  bool has_regexp_groups() const;

 private:
  using Components = std::array<std::shared_ptr<const url_pattern_detail::Component>, 8>;
  explicit UrlPattern(Components components) : components_(std::move(components)) {}

  std::optional<UrlPatternResult> match(const std::array<std::string, 8>& values,
                                        std::vector<UrlPatternInput> inputs) const;

  Components components_;
};

}  // namespace platform
