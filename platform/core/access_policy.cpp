/*
 * Decides whether a bridge call may run. A command's grant entries are filtered by their origin
 * rule and by wildcard matches on the window or web view label, and the entries that pass are
 * returned so their scopes can be gathered later. An origin rule is either local, which admits
 * only local origins, or remote, which is compiled from a URL pattern whose empty query, fragment
 * and root path are widened to "*". A remote rule caches its verdicts per origin in a memo that
 * its copies share. check looks at the deny set before the allow map, check_app_command can also
 * require grants by name, and scopes_for merges the allow and deny lists of the grants with the
 * group's own scope.
 */
#include "platform/access_policy.hpp"

#include <algorithm>
#include <array>
#include <mutex>

#include "platform/url_pattern.hpp"
#include "platform/wildcard.hpp"

namespace platform {
namespace detail {

// A small ring of (origin, answer) pairs. Bounded: a page that keeps making up origins only
// costs the test it would have cost anyway. The lock is there because admits() is const and the
// memo is shared by a rule's copies, so any thread may read a policy; today every check comes
// from the bridge, on the main thread.
struct OriginMemo {
  struct Slot {
    std::string origin;
    bool admitted = false;
  };
  std::mutex lock;
  // When all sixteen slots are full, keep overwrites the oldest slot because next wraps around:
  // after 17 distinct origins, slot 0 holds the 17th and used stays at 16.
  std::array<Slot, 16> slots;
  std::size_t used = 0;
  std::size_t next = 0;

  std::optional<bool> find(std::string_view origin) {
    std::lock_guard guard(lock);
    // Only the first `used` slots hold entries, so a lookup is a linear scan of at most sixteen
    // strings.
    for (std::size_t i = 0; i < used; ++i) {
      if (slots[i].origin == origin) return slots[i].admitted;
    }
    return std::nullopt;
  }

  void keep(std::string_view origin, bool admitted) {
    std::lock_guard guard(lock);
    slots[next] = Slot{std::string(origin), admitted};
    next = (next + 1) % slots.size();
    if (used < slots.size()) ++used;
  }
};

}  // namespace detail

namespace {

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return wildcard_match(pattern, label); });
}

bool missing_or_empty(const std::optional<std::string>& component) {
  return !component || component->empty();
}

std::vector<const GrantEntry*> admitting(const std::vector<GrantEntry>& entries,
                                         std::string_view window_label,
                                         std::string_view webview_label,
                                         const InvokeOrigin& origin) {
  std::vector<const GrantEntry*> admitted;
  for (const GrantEntry& entry : entries) {
    // The origin is tested before any label, so an entry for another origin is skipped whatever
    // its labels say.
    if (!entry.origin.admits(origin)) continue;
    // Web view patterns first; either kind of match admits.
    if (any_matches(entry.webviews, webview_label) || any_matches(entry.windows, window_label)) {
      admitted.push_back(&entry);
    }
  }
  return admitted;
}

}  // namespace

// A local rule has no pattern and no memo, and admits answers from origin.local alone.
OriginRule OriginRule::local() { return OriginRule{Kind::local, {}, nullptr, nullptr}; }

Result<OriginRule> OriginRule::remote(std::string_view pattern_text) {
  auto init = UrlPattern::parse_constructor_string(pattern_text);
  if (!init)
    return fail("invalid origin pattern \"" + std::string(pattern_text) +
                "\": " + init.error().message);
  // A pattern written as an origin means every document of it, whatever its query or fragment.
  if (missing_or_empty(init->search)) init->search = "*";
  if (missing_or_empty(init->hash)) init->hash = "*";
  if (missing_or_empty(init->pathname) || *init->pathname == "/") init->pathname = "*";
  auto compiled = UrlPattern::compile(*init);
  if (!compiled) {
    return fail("invalid origin pattern \"" + std::string(pattern_text) +
                "\": " + compiled.error().message);
  }
  return OriginRule{Kind::remote, std::string(pattern_text),
                    std::make_shared<const UrlPattern>(std::move(*compiled)),
                    std::make_shared<detail::OriginMemo>()};
}

bool OriginRule::admits(const InvokeOrigin& origin) const {
  if (kind == Kind::local) return origin.local;
  // A remote rule never admits a local origin, and a remote rule without a pattern admits nothing.
  if (origin.local || !pattern) return false;
  // Without a memo, every call runs the pattern test again.
  if (!memo) return pattern->test(origin.url);
  if (auto known = memo->find(origin.url)) return *known;
  // Tested outside the memo's lock: the answer is the same whichever caller keeps it.
  const bool admitted = pattern->test(origin.url);
  // Two callers that miss the same origin may both keep it, so one origin can fill two slots; find
  // returns the first one.
  memo->keep(origin.url, admitted);
  return admitted;
}

// An invalid pattern here ends the process through fatal instead of returning an error.
OriginRule remote_origin_or_fatal(std::string_view pattern_text) {
  auto rule = OriginRule::remote(pattern_text);
  if (!rule) fatal(rule.error().message);
  return std::move(*rule);
}

std::optional<std::vector<const GrantEntry*>> AccessPolicy::check(
    std::string_view command, std::string_view window_label, std::string_view webview_label,
    const InvokeOrigin& origin) const {
  // Deny wins: a command in denied is refused even when allowed lists it. An empty admitted list
  // is also a refusal, so a returned value is never empty.
  if (denied.contains(command)) return std::nullopt;
  auto entries = allowed.find(command);
  if (entries == allowed.end()) return std::nullopt;
  auto admitted = admitting(entries->second, window_label, webview_label, origin);
  if (admitted.empty()) return std::nullopt;
  return admitted;
}

std::optional<std::vector<const GrantEntry*>> AccessPolicy::check_app_command(
    std::string_view command, std::string_view window_label, std::string_view webview_label,
    const InvokeOrigin& origin) const {
  auto admitted = admitting(app_commands, window_label, webview_label, origin);
  if (admitted.empty()) return std::nullopt;
  // When governed, the command must also pass check by name. The result then lists the app-command
  // entries followed by the named ones, and scopes_for sees both.
  if (!app_commands_governed) return admitted;
  auto named = check(command, window_label, webview_label, origin);
  if (!named) return std::nullopt;
  admitted.insert(admitted.end(), named->begin(), named->end());
  return admitted;
}

const ScopeLists* AccessPolicy::group_scope(std::string_view group) const {
  auto found = group_scopes.find(group);
  return found == group_scopes.end() ? nullptr : &found->second;
}

ScopeLists AccessPolicy::scopes_for(std::string_view group,
                                    const std::vector<const GrantEntry*>& grants) const {
  ScopeLists gathered;
  auto add = [&](const ScopeLists& lists) {
    gathered.allow.insert(gathered.allow.end(), lists.allow.begin(), lists.allow.end());
    gathered.deny.insert(gathered.deny.end(), lists.deny.begin(), lists.deny.end());
  };
  for (const GrantEntry* entry : grants) {
    // Null pointers and entries without a scope id add nothing, and a scope id that command_scopes
    // lacks is skipped without an error.
    if (!entry || !entry->scope_id) continue;
    if (auto scope = command_scopes.find(*entry->scope_id); scope != command_scopes.end())
      add(scope->second);
  }
  // The group's own scope is appended after every grant's lists, and duplicates are kept.
  if (const ScopeLists* own = group_scope(group)) add(*own);
  return gathered;
}

}  // namespace platform
