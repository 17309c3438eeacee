#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace platform {

class UrlPattern;
namespace detail {
struct OriginMemo;
}

// Where an invocation's document comes from: the shell's own local origin, or a remote origin
// whose URL goes to the pattern test.
struct InvokeOrigin {
  bool local = false;
  std::string url;
};

struct OriginRule {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  std::string pattern_text;                   // remote only
  std::shared_ptr<const UrlPattern> pattern;  // remote only, compiled once
  // The pattern's last answers for a few origins, shared by the rule's copies (remote only).
  std::shared_ptr<detail::OriginMemo> memo;

  static OriginRule local();
  // A rule for documents of a remote origin, from a URL pattern such as "https://example.com/*".
  // Missing or empty search and hash, and a missing, empty or "/" pathname, match anything.
  static Result<OriginRule> remote(std::string_view pattern_text);

  // Whether the rule admits a document of `origin`. A remote rule remembers its answers for the
  // last few origins it was asked about: a run's documents come from a handful of origins, and
  // each test of the pattern parses the origin as a URL again.
  bool admits(const InvokeOrigin& origin) const;
};

// remote() for a policy built at start-up: a pattern that does not compile ends the process.
OriginRule remote_origin_or_fatal(std::string_view pattern_text);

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

// Which commands page script may invoke, from where. Built once, then only read.
struct AccessPolicy {
  // Grants by command name: the groups' qualified names, and the application's own names where
  // those are governed.
  std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed;
  std::map<std::string, std::vector<GrantEntry>, std::less<>> denied;
  std::map<std::uint64_t, ScopeLists> command_scopes;
  std::map<std::string, ScopeLists, std::less<>> group_scopes;
  // Who may call the application's own commands (names without a group), whatever the name;
  // empty: nobody. Where they are governed, each name needs a grant of its own as well.
  std::vector<GrantEntry> app_commands;
  bool app_commands_governed = false;

  // The entries that admit the invocation of a group's command, in table order, or nothing.
  std::optional<std::vector<const GrantEntry*>> check(std::string_view command,
                                                      std::string_view window_label,
                                                      std::string_view webview_label,
                                                      const InvokeOrigin& origin) const;
  // The same for one of the application's own commands: the app_commands entries that admit
  // the caller, and where those commands are governed, the name's own grant too.
  std::optional<std::vector<const GrantEntry*>> check_app_command(std::string_view command,
                                                                  std::string_view window_label,
                                                                  std::string_view webview_label,
                                                                  const InvokeOrigin& origin) const;
  const ScopeLists* group_scope(std::string_view group) const;
  // Every scope value that applies to a command of `group` admitted by `grants`: those of the
  // command scopes the entries name, in entry order, then the group's own.
  ScopeLists scopes_for(std::string_view group, const std::vector<const GrantEntry*>& grants) const;
};

}  // namespace platform
