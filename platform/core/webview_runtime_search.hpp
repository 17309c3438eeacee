#pragma once

// Where the Windows web view engine is when no loader library ships beside the program. The
// engine's redistributable loader finds the installed runtime itself; without it we make the same
// search: the settings a user or an administrator gives the engine (environment variables, then
// policy values, machine-wide before per-user), the release channels in their order, and each
// channel's Edge Update registration, machine-wide before per-user. What is decided here is
// portable; the backend supplies the lookups (environment, registry) and loads what was found.
//
// All text is UTF-8; paths are Windows paths.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail::webview_runtime {

// A runtime's version: four numbers, "120.0.2210.91".
struct Version {
  std::array<std::uint32_t, 4> parts{};
  auto operator<=>(const Version&) const = default;
  std::string text() const;
};
// Exactly four decimal numbers separated by dots; anything else is no version.
std::optional<Version> parse_version(std::string_view text);

// The oldest runtime whose interfaces the backend relies on: an older one is passed over.
inline constexpr Version kOldestUsable{{86, 0, 616, 0}};

// The version a registration's "pv" value gives, when it says the runtime is installed: a
// missing or empty value, "0.0.0.0" (what an uninstall leaves) or one that is no version says
// it is not.
std::optional<Version> installed_version(const std::optional<std::string>& pv);

// The release channels, numbered as the release-channel settings number them.
enum class Channel { stable = 0, beta = 1, dev = 2, canary = 3 };
struct ChannelInfo {
  Channel channel;
  std::string_view name;       // as messages name it
  std::string_view client_id;  // its Edge Update client id
};
const ChannelInfo& info_of(Channel channel);

// Which channels are searched, in order. From most to least stable unless `search_kind` is "1";
// all four unless `release_channels` lists some ("0,2": the stable runtime and Dev, in the
// search kind's order; an entry that is not one of 0..3 counts as the stable runtime).
std::vector<Channel> search_order(const std::optional<std::string>& search_kind,
                                  const std::optional<std::string>& release_channels);

enum class Scope { machine, user };

// One engine setting given from outside, and where it came from (for messages).
struct Given {
  std::string value;
  std::string source;
  bool operator==(const Given&) const = default;
};

// The settings the engine documents for its loader. Each is read from its environment variable
// when that is set and not empty, otherwise from its policy value: machine-wide policy before
// per-user, and in each the value named after the process's application ids in order, then the
// one named "*" (which never sets the user data folder).
struct Overrides {
  std::optional<Given> browser_executable_folder;
  std::optional<Given> user_data_folder;
  std::optional<Given> additional_browser_arguments;
  std::optional<Given> channel_search_kind;
  std::optional<Given> release_channels;
};

// Lookups the backend supplies: an environment variable's value; a policy value (the key's name
// below the engine's policy key, and the value's name).
using Environment = std::function<std::optional<std::string>(std::string_view name)>;
using Policy = std::function<std::optional<std::string>(Scope scope, std::string_view key,
                                                        std::string_view value_name)>;

// `app_ids`: the process's explicit application user model id when it has one, then its
// executable's file name.
Overrides read_overrides(const Environment& environment, const Policy& policy,
                         const std::vector<std::string>& app_ids);

// What a channel's Edge Update registration says in one scope: the version value and the
// version folder the runtime was installed into.
struct Registration {
  std::optional<std::string> version;
  std::optional<std::string> folder;
};
using Registry = std::function<Registration(Channel channel, Scope scope)>;

// The runtime types the engine's entry point takes.
inline constexpr int kEvergreen = 0;
inline constexpr int kFixedVersion = 1;

struct Candidate {
  std::string library;  // the engine's library in the runtime's folder
  int runtime_type;
  std::string what;  // "the WebView2 Runtime 120.0.2210.91, machine-wide"
  bool operator==(const Candidate&) const = default;
};

struct Search {
  // To be tried in this order; the first that loads and has the entry point is the engine.
  std::vector<Candidate> candidates;
  // Registrations that say installed but cannot be used, each with the reason.
  std::vector<std::string> passed_over;
  // What was looked at, for the message when nothing is found.
  std::string looked_for;
};

// A folder given for the browser is the only place looked at (a relative one is taken from
// `executable_folder`); otherwise the channels' registrations are, in search order, each
// machine-wide before per-user.
Search find_runtimes(const Overrides& overrides, const Registry& registry,
                     std::string_view executable_folder);

// The engine's library inside a runtime's version folder.
std::string library_in(std::string_view folder);

// The browser arguments the program asks for followed by those given from outside, which the
// loader appends rather than lets replace.
std::string joined_arguments(std::string_view ours, std::string_view given);

}  // namespace platform::detail::webview_runtime
