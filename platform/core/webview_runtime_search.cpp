/*
 * Works out where the web view engine's library should be looked for, without loading anything.
 * read_overrides fills each setting from the backend's environment lookup first, then its policy
 * lookup. find_runtimes turns those overrides and the backend's registry lookup into an ordered
 * list of candidates. A browser folder override limits the search to that one folder. Otherwise
 * search_order picks and orders the channels, and each channel's registration is read machine-wide
 * then per-user, checked by installed_version and then kept or passed over against kOldestUsable.
 */
#include "webview_runtime_search.hpp"

#include <algorithm>
#include <charconv>

namespace platform::detail::webview_runtime {
namespace {

// info_of and search_order index this table by the Channel's numeric value, so its rows must stay
// in the enum's order 0..3.
constexpr ChannelInfo kChannels[] = {
    {Channel::stable, "the WebView2 Runtime", "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"},
    {Channel::beta, "Beta", "{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}"},
    {Channel::dev, "Dev", "{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}"},
    {Channel::canary, "Canary", "{65C35B14-6C1D-4122-AC46-7148CC9D6497}"},
};

// The settings as the loader names them: its environment variable, and its key below
// Software\Policies\Microsoft\Edge\WebView2. The user data folder is the one a "*" value, which
// applies to every program, cannot set.
struct Setting {
  // read_overrides writes through overrides.*field, so each row fills exactly one member of
  // Overrides.
  std::optional<Given> Overrides::*field;
  std::string_view variable;
  std::string_view policy_key;
  // When true, a policy value named "*" is tried after the program's own ids.
  bool any_program;
};
constexpr Setting kSettings[] = {
    {&Overrides::browser_executable_folder, "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
     "BrowserExecutableFolder", true},
    {&Overrides::user_data_folder, "WEBVIEW2_USER_DATA_FOLDER", "UserDataFolder", false},
    {&Overrides::additional_browser_arguments, "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
     "AdditionalBrowserArguments", true},
    {&Overrides::channel_search_kind, "WEBVIEW2_CHANNEL_SEARCH_KIND", "ChannelSearchKind", true},
    {&Overrides::release_channels, "WEBVIEW2_RELEASE_CHANNELS", "ReleaseChannels", true},
};

// Strips spaces and tabs at both ends: " 2 " gives "2", and an all-blank string gives an empty
// view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // find_last_not_of cannot return npos here, because a non-blank character was already found.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string_view scope_name(Scope scope) {
  return scope == Scope::machine ? "machine-wide" : "per-user";
}

// Lowers ASCII letters only; every other byte passes through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A browser's own installation, which the engine refuses to run from as a fixed runtime.
bool inside_browser_install(std::string_view folder) {
  std::string text;
  // Uses one slash style and lower case so that "C:/Program Files/Edge/Application/" matches
  // "\edge\application\".
  for (char c : folder) text += c == '/' ? '\\' : lower(c);
  return text.find("\\edge\\application\\") != std::string::npos ||
         text.ends_with("\\edge\\application");
}

// "C:\x", "\\server\share", and "\x" (the current drive's root) do not depend on the program's
// folder; everything else is taken from it, as the loader documents.
bool independent_of_program(std::string_view path) {
  const auto slash = [](char c) { return c == '\\' || c == '/'; };
  // A leading slash covers both "\x" and "\\server\share".
  if (!path.empty() && slash(path[0])) return true;
  // A drive letter alone, as in "C:x", does not count, so such a path is joined to the program's
  // folder.
  return path.size() >= 3 &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':' && slash(path[2]);
}

std::string without_trailing_slashes(std::string_view folder) {
  // The size check keeps a lone "\" whole; "C:\" becomes "C:".
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
    folder.remove_suffix(1);
  return std::string(folder);
}

std::string listed(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // ["a","b","c"] gives "a, b and c", two names give "a and b", and none gives "".
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

std::string Version::text() const {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '.';
    out += std::to_string(parts[i]);
  }
  return out;
}

std::optional<Version> parse_version(std::string_view text) {
  Version version;
  for (std::size_t i = 0; i < version.parts.size(); ++i) {
    const std::size_t dot = text.find('.');
    const bool last = i + 1 == version.parts.size();
    // Each of the first three parts needs a dot after it and the fourth none. "1.2.3" fails at
    // i=2, and "1.2.3.4.5" fails at i=3.
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    const std::string_view part = text.substr(0, dot);
    // Only digits are allowed, which rejects signs, spaces and empty parts such as "1..2.3.4".
    if (part.empty() ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    const auto [end, error] =
        std::from_chars(part.data(), part.data() + part.size(), version.parts[i]);
    // A part over the uint32 range, such as 4294967296, makes from_chars report an error, so the
    // whole text is rejected.
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    if (!last) text.remove_prefix(dot + 1);
  }
  return version;
}

std::optional<Version> installed_version(const std::optional<std::string>& pv) {
  if (!pv) return std::nullopt;
  auto version = parse_version(trimmed(*pv));
  if (!version || *version == Version{}) return std::nullopt;
  return version;
}

const ChannelInfo& info_of(Channel channel) { return kChannels[static_cast<int>(channel)]; }

std::vector<Channel> search_order(const std::optional<std::string>& search_kind,
                                  const std::optional<std::string>& release_channels) {
  std::array<bool, 4> wanted{true, true, true, true};
  // A missing or blank list leaves all four channels wanted.
  if (release_channels && !trimmed(*release_channels).empty()) {
    wanted.fill(false);
    std::string_view rest = *release_channels;
    for (;;) {
      const std::size_t comma = rest.find(',');
      const std::string_view entry = trimmed(rest.substr(0, comma));
      int number = -1;
      const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), number);
      const bool valid =
          error == std::errc() && end == entry.data() + entry.size() && number >= 0 && number < 4;
      // An entry that is not a number from 0 to 3 marks stable. "1,5" wants beta and stable, and
      // "0,,2" marks stable for its empty entry.
      wanted[valid ? number : 0] = true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  std::vector<Channel> order;
  // The order comes from kChannels, not from the list: "3,1" gives Beta, then Canary.
  for (const ChannelInfo& channel : kChannels) {
    if (wanted[static_cast<int>(channel.channel)]) order.push_back(channel.channel);
  }
  // Only "1", after trimming, reverses the order; any other value keeps the most stable channel
  // first.
  if (search_kind && trimmed(*search_kind) == "1") std::reverse(order.begin(), order.end());
  return order;
}

Overrides read_overrides(const Environment& environment, const Policy& policy,
                         const std::vector<std::string>& app_ids) {
  Overrides overrides;
  for (const Setting& setting : kSettings) {
    std::optional<Given>& field = overrides.*setting.field;
    // A non-empty environment value wins, and the policy lookup is not called for that setting.
    if (auto value = environment(setting.variable); value && !value->empty()) {
      field = Given{*value, std::string(setting.variable)};
      continue;
    }
    // The list is rebuilt for each setting because "*" is appended only where any_program holds.
    std::vector<std::string_view> names(app_ids.begin(), app_ids.end());
    if (setting.any_program) names.push_back("*");
    // The first non-empty machine-wide value beats every per-user one. Within a scope, the app ids
    // are tried in order, then "*".
    for (Scope scope : {Scope::machine, Scope::user}) {
      for (std::string_view name : names) {
        auto value = policy(scope, setting.policy_key, name);
        if (!value || value->empty()) continue;
        field = Given{*value, "the " + std::string(scope_name(scope)) + " policy " +
                                  std::string(setting.policy_key) + " for \"" + std::string(name) +
                                  "\""};
        break;
      }
      // The inner break only leaves the name loop; this one stops the per-user scope from being
      // read.
      if (field) break;
    }
  }
  return overrides;
}

Search find_runtimes(const Overrides& overrides, const Registry& registry,
                     std::string_view executable_folder) {
  Search search;
  // With this override the registry is never consulted, and at most one candidate results.
  if (const auto& given = overrides.browser_executable_folder) {
    std::string folder = given->value;
    if (!independent_of_program(folder))
      folder = without_trailing_slashes(executable_folder) + "\\" + folder;
    search.looked_for = folder + " (from " + given->source + ")";
    // A browser install yields no candidate at all, only the reason in passed_over.
    if (inside_browser_install(folder)) {
      search.passed_over.push_back(folder + " is a browser's own installation, not a runtime");
    } else {
      search.candidates.push_back({library_in(folder), kFixedVersion, "the runtime in " + folder});
    }
    return search;
  }

  // Only the values are passed on; the sources of the overrides are dropped here.
  const auto order = search_order(
      overrides.channel_search_kind ? std::optional(overrides.channel_search_kind->value)
                                    : std::nullopt,
      overrides.release_channels ? std::optional(overrides.release_channels->value) : std::nullopt);
  std::vector<std::string_view> names;
  for (Channel channel : order) {
    // Each searched channel is named for the message, whether or not it has a registration.
    names.push_back(info_of(channel).name);
    for (Scope scope : {Scope::machine, Scope::user}) {
      const Registration registration = registry(channel, scope);
      const auto version = installed_version(registration.version);
      // A registration that is not installed is skipped silently, without a passed_over entry.
      if (!version) continue;
      const std::string what = std::string(info_of(channel).name) + " " + version->text() + ", " +
                               std::string(scope_name(scope));
      if (*version < kOldestUsable) {
        search.passed_over.push_back(what + ": older than " + kOldestUsable.text());
      } else if (!registration.folder || trimmed(*registration.folder).empty()) {
        search.passed_over.push_back(what + ": its folder is not recorded");
      } else {
        search.candidates.push_back({library_in(*registration.folder), kEvergreen, what});
      }
    }
  }
  search.looked_for =
      "the Edge Update registrations of " + listed(names) + ", machine-wide and per-user";
  return search;
}

std::string library_in(std::string_view folder) {
  // "C:\rt\" gives "C:\rt\EBWebView\x64\EmbeddedBrowserWebView.dll".
  return without_trailing_slashes(folder) + "\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
}

std::string joined_arguments(std::string_view ours, std::string_view given) {
  // An empty side is dropped, so the result never starts or ends with the joining space.
  if (ours.empty()) return std::string(given);
  if (given.empty()) return std::string(ours);
  return std::string(ours) + " " + std::string(given);
}

}  // namespace platform::detail::webview_runtime
