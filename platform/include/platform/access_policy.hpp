#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

class UrlPattern;

// Where an invocation's document comes from: the shell's own local origin, or a remote origin
// whose URL goes to the pattern test.
struct InvokeOrigin {
  bool local = false;
  std::string url;
};

struct OriginRule {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  std::string pattern_text;                  // remote only
  std::shared_ptr<const UrlPattern> pattern;  // remote only, compiled once
};

// One admitted combination of origin and window or web view.
struct GrantEntry {
  OriginRule origin;
  std::vector<std::string> windows;   // wildcard patterns for the holding window's label
  std::vector<std::string> webviews;  // wildcard patterns for the invoking web view's label
  std::optional<std::uint64_t> scope_id;
};

struct ScopeLists {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Which built-in commands page script may invoke, from where. Built once, then only read.
struct AccessPolicy {
  std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed;
  std::map<std::string, std::vector<GrantEntry>, std::less<>> denied;
  std::map<std::uint64_t, ScopeLists> command_scopes;
  std::map<std::string, ScopeLists, std::less<>> group_scopes;
  bool app_commands_governed = false;

  // The entries that admit the invocation, in table order, or nothing.
  std::optional<std::vector<const GrantEntry*>> check(std::string_view command,
                                                      std::string_view window_label,
                                                      std::string_view webview_label,
                                                      const InvokeOrigin& origin) const;
  const ScopeLists* group_scope(std::string_view group) const;
};

}  // namespace platform
