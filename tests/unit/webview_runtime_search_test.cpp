// How the Windows backend finds the web view engine when no loader library ships beside it: the
// decisions, with the environment and the registry played by tables.

#include "webview_runtime_search.hpp"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace {

namespace rt = platform::detail::webview_runtime;
using rt::Channel;
using rt::Scope;

// parse_version accepts exactly four dot-separated decimal numbers, each of which fits in 32 bits.
// There is no trimming, no sign and no empty part, as the rows below show.
TEST(WebViewRuntimeVersion, ParsesFourNumbersAndNothingElse) {
  struct Case {
    const char* text;
    std::optional<std::array<std::uint32_t, 4>> parts;
  };
  const Case cases[] = {
      {"120.0.2210.91", {{120, 0, 2210, 91}}},
      {"0.0.0.0", {{0, 0, 0, 0}}},
      {"4294967295.0.0.1", {{4294967295u, 0, 0, 1}}},
      {"4294967296.0.0.1", std::nullopt},  // past 32 bits
      {"120.0.2210", std::nullopt},
      {"120.0.2210.91.1", std::nullopt},
      {"120..2210.91", std::nullopt},
      {"120.0.2210.91.", std::nullopt},
      {"120.0.2210.-1", std::nullopt},
      {"120.0.2210.9a", std::nullopt},
      {" 120.0.2210.91", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto version = rt::parse_version(c.text);
    ASSERT_EQ(version.has_value(), c.parts.has_value());
    if (version) {
      EXPECT_EQ(version->parts, *c.parts);
      // An accepted version prints back exactly as given, so text() can be used in messages and
      // compared with the input.
      EXPECT_EQ(version->text(), c.text);
    }
  }
}

// The versions compare part by part as numbers. 2210.100 beats 2210.91 even though "1" sorts
// before "9" as text.
TEST(WebViewRuntimeVersion, ComparesNumberByNumberNotAsText) {
  const std::tuple<const char*, const char*, std::strong_ordering> cases[] = {
      {"120.0.2210.100", "120.0.2210.91", std::strong_ordering::greater},
      {"100.0.0.0", "99.9.9999.9", std::strong_ordering::greater},
      {"86.0.616.0", "86.0.615.999", std::strong_ordering::greater},
      {"86.0.616.0", "86.0.616.0", std::strong_ordering::equal},
      {"85.9.9999.9", "86.0.0.0", std::strong_ordering::less},
  };
  for (const auto& [a, b, order] : cases) {
    SCOPED_TRACE(std::string(a) + " vs " + b);
    EXPECT_EQ(*rt::parse_version(a) <=> *rt::parse_version(b), order);
  }
}

TEST(WebViewRuntimeVersion, OnlyARealVersionSaysInstalled) {
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},  // no value: never installed
      {"", std::nullopt},
      {"0.0.0.0", std::nullopt},  // what an uninstall leaves
      {"not a version", std::nullopt},
      {"120.0.2210", std::nullopt},
      {"120.0.2210.91", "120.0.2210.91"},
      {" 120.0.2210.91 ", "120.0.2210.91"},
  };
  for (const auto& [pv, installed] : cases) {
    SCOPED_TRACE(pv.value_or("(missing)"));
    const auto version = rt::installed_version(pv);
    ASSERT_EQ(version.has_value(), installed.has_value());
    if (version) {
      EXPECT_EQ(version->text(), *installed);
    }
  }
}

// The channel numbers map as 0 stable, 1 beta, 2 dev and 3 canary, as "2,0" giving stable then dev
// shows. The list only filters, and the order always comes from the kind.
TEST(WebViewRuntimeChannels, SearchKindOrdersAndReleaseChannelsLimit) {
  using C = Channel;
  struct Case {
    const char* what;
    std::optional<std::string> kind;
    std::optional<std::string> channels;
    std::vector<Channel> order;
  };
  const Case cases[] = {
      {"default: most stable first",
       std::nullopt,
       std::nullopt,
       {C::stable, C::beta, C::dev, C::canary}},
      {"1 reverses", "1", std::nullopt, {C::canary, C::dev, C::beta, C::stable}},
      {"0 is the default order", "0", std::nullopt, {C::stable, C::beta, C::dev, C::canary}},
      {"anything else too", "least", std::nullopt, {C::stable, C::beta, C::dev, C::canary}},
      {"a set in either spelling keeps the kind's order", std::nullopt, "2,0", {C::stable, C::dev}},
      {"and is reversed with it", "1", "0,2", {C::dev, C::stable}},
      {"spaces around entries", std::nullopt, " 3 , 1 ", {C::beta, C::canary}},
      {"an invalid entry counts as the stable runtime",
       std::nullopt,
       "3,x,7",
       {C::stable, C::canary}},
      {"an empty list is no list", std::nullopt, "", {C::stable, C::beta, C::dev, C::canary}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rt::search_order(c.kind, c.channels), c.order);
  }
}

// Environment variables and policy values as maps.
struct Outside {
  // std::less<> makes the map accept a string_view in find, so the variable lookup needs no
  // temporary string.
  std::map<std::string, std::string, std::less<>> variables;
  // Keyed by scope, setting name and program name, which is either an application id or "*" for
  // any program.
  std::map<std::tuple<Scope, std::string, std::string>, std::string> policies;

  // Adapts the two maps into the lookup callbacks that read_overrides takes. An absent key yields
  // nullopt, so the tables model unset values.
  rt::Overrides read(const std::vector<std::string>& app_ids) const {
    return rt::read_overrides(
        [this](std::string_view name) -> std::optional<std::string> {
          auto found = variables.find(name);
          if (found == variables.end()) return std::nullopt;
          return found->second;
        },
        [this](Scope scope, std::string_view key,
               std::string_view name) -> std::optional<std::string> {
          // The tuple key holds std::string, so the views are copied to build it.
          auto found = policies.find({scope, std::string(key), std::string(name)});
          if (found == policies.end()) return std::nullopt;
          return found->second;
        },
        app_ids);
  }
};

TEST(WebViewRuntimeOverrides, VariableThenMachinePolicyThenUserPolicyEachByAppIdThenAnyProgram) {
  // The order of these ids is part of the precedence: the first id is tried before the second, and
  // both are tried before "*".
  const std::vector<std::string> ids = {"Tarvessa.Halvorine", "halvorine.exe"};
  using G = rt::Given;
  struct Case {
    const char* what;
    Outside outside;
    std::optional<G> arguments;
  };
  // Each expected Given pairs the value with a description of where it came from. A machine-wide
  // policy sits beside the variable in the second case to show that the variable wins.
  const Case cases[] = {
      {"nothing given", {}, std::nullopt},
      {"the variable",
       {{{"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "--a"}},
        {{{Scope::machine, "AdditionalBrowserArguments", "halvorine.exe"}, "--m"}}},
       G{"--a", "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"}},
      {"an empty variable is not set",
       {{{"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", ""}},
        {{{Scope::user, "AdditionalBrowserArguments", "halvorine.exe"}, "--u"}}},
       G{"--u", "the per-user policy AdditionalBrowserArguments for \"halvorine.exe\""}},
      {"machine-wide before per-user, whatever the names",
       {{},
        {{{Scope::user, "AdditionalBrowserArguments", "Tarvessa.Halvorine"}, "--u"},
         {{Scope::machine, "AdditionalBrowserArguments", "*"}, "--m"}}},
       G{"--m", "the machine-wide policy AdditionalBrowserArguments for \"*\""}},
      {"the application id before the executable's name before any program",
       {{},
        {{{Scope::machine, "AdditionalBrowserArguments", "*"}, "--any"},
         {{Scope::machine, "AdditionalBrowserArguments", "halvorine.exe"}, "--exe"},
         {{Scope::machine, "AdditionalBrowserArguments", "Tarvessa.Halvorine"}, "--id"}}},
       G{"--id", "the machine-wide policy AdditionalBrowserArguments for \"Tarvessa.Halvorine\""}},
      {"an empty policy value is not set",
       {{},
        {{{Scope::machine, "AdditionalBrowserArguments", "halvorine.exe"}, ""},
         {{Scope::machine, "AdditionalBrowserArguments", "*"}, "--any"}}},
       G{"--any", "the machine-wide policy AdditionalBrowserArguments for \"*\""}},
      {"another setting's value is not this one",
       {{{"WEBVIEW2_USER_DATA_FOLDER", "D:\\data"}},
        {{{Scope::machine, "UserDataFolder", "halvorine.exe"}, "--no"}}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only additional_browser_arguments is checked here; the next test covers the other settings.
    EXPECT_EQ(c.outside.read(ids).additional_browser_arguments, c.arguments);
  }
}

// The browser folder, search kind and release channels each come from their own variable or policy
// names. A "*" policy for the user data folder is ignored, while a named-program policy is
// accepted.
TEST(WebViewRuntimeOverrides, EverySettingHasItsOwnNamesAndAnyProgramNeverSetsTheDataFolder) {
  Outside outside;
  outside.variables = {{"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "C:\\fixed"},
                       {"WEBVIEW2_CHANNEL_SEARCH_KIND", "1"}};
  outside.policies = {{{Scope::machine, "UserDataFolder", "*"}, "C:\\everyone"},
                      {{Scope::user, "ReleaseChannels", "*"}, "0,1"}};
  const rt::Overrides read = outside.read({"halvorine.exe"});
  EXPECT_EQ(read.browser_executable_folder,
            (rt::Given{"C:\\fixed", "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"}));
  EXPECT_EQ(read.channel_search_kind, (rt::Given{"1", "WEBVIEW2_CHANNEL_SEARCH_KIND"}));
  EXPECT_EQ(read.release_channels,
            (rt::Given{"0,1", "the per-user policy ReleaseChannels for \"*\""}));
  // The machine-wide "*" UserDataFolder policy set above is not used.
  EXPECT_EQ(read.user_data_folder, std::nullopt);

  // Adding a policy for the named program makes the same setting appear, which shows that only the
  // "*" entry is refused.
  outside.policies[{Scope::user, "UserDataFolder", "halvorine.exe"}] = "C:\\mine";
  EXPECT_EQ(outside.read({"halvorine.exe"}).user_data_folder,
            (rt::Given{"C:\\mine", "the per-user policy UserDataFolder for \"halvorine.exe\""}));
}

// Registrations by channel and scope.
using Registrations = std::map<std::pair<Channel, Scope>, rt::Registration>;

rt::Search search(const Registrations& registrations, const rt::Overrides& overrides = {}) {
  return rt::find_runtimes(
      overrides,
      [&registrations](Channel channel, Scope scope) {
        auto found = registrations.find({channel, scope});
        return found == registrations.end() ? rt::Registration{} : found->second;
      },
      "C:\\Apps\\Halvorine");
}

// Reduces a search to its candidate descriptions so the result can be compared with a list of
// strings.
std::vector<std::string> whats(const rt::Search& found) {
  std::vector<std::string> out;
  for (const rt::Candidate& candidate : found.candidates) out.push_back(candidate.what);
  return out;
}

// Candidates follow the channel search order. Within a channel the machine-wide one comes before
// the per-user one, whatever the versions.
TEST(WebViewRuntimeSearch, RegistrationsInChannelOrderMachineWideBeforePerUser) {
  const rt::Registration stable_m{
      "120.0.2210.91",
      "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91"};
  const rt::Registration stable_u{
      "121.0.1.2", "C:\\Users\\u\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\121.0.1.2"};
  const rt::Registration canary_u{
      "123.0.0.1", "C:\\Users\\u\\AppData\\Local\\Microsoft\\Edge SxS\\Application\\123.0.0.1"};
  struct Case {
    const char* what;
    Registrations registrations;
    rt::Overrides overrides;
    std::vector<std::string> candidates;
    std::vector<std::string> passed_over;
  };
  // These overrides are set directly, bypassing read_overrides, to test find_runtimes alone.
  rt::Overrides least_stable;
  least_stable.channel_search_kind = rt::Given{"1", "WEBVIEW2_CHANNEL_SEARCH_KIND"};
  rt::Overrides canary_only;
  canary_only.release_channels = rt::Given{"3", "WEBVIEW2_RELEASE_CHANNELS"};
  const Case cases[] = {
      {"nothing registered", {}, {}, {}, {}},
      {"machine-wide before per-user, even when older",
       {{{Channel::stable, Scope::user}, stable_u}, {{Channel::stable, Scope::machine}, stable_m}},
       {},
       {"the WebView2 Runtime 120.0.2210.91, machine-wide",
        "the WebView2 Runtime 121.0.1.2, per-user"},
       {}},
      {"the stable runtime before a preview channel",
       {{{Channel::canary, Scope::user}, canary_u}, {{Channel::stable, Scope::user}, stable_u}},
       {},
       {"the WebView2 Runtime 121.0.1.2, per-user", "Canary 123.0.0.1, per-user"},
       {}},
      {"least stable first when asked",
       {{{Channel::canary, Scope::user}, canary_u}, {{Channel::stable, Scope::user}, stable_u}},
       least_stable,
       {"Canary 123.0.0.1, per-user", "the WebView2 Runtime 121.0.1.2, per-user"},
       {}},
      {"only the channels asked for",
       {{{Channel::canary, Scope::user}, canary_u}, {{Channel::stable, Scope::machine}, stable_m}},
       canary_only,
       {"Canary 123.0.0.1, per-user"},
       {}},
      {"uninstalled, empty and missing versions are not there",
       {{{Channel::stable, Scope::machine}, {"0.0.0.0", stable_m.folder}},
        {{Channel::stable, Scope::user}, {"", stable_u.folder}},
        {{Channel::beta, Scope::machine}, {std::nullopt, stable_m.folder}}},
       {},
       {},
       {}},
      {"too old, or installed without a folder: passed over, and said why",
       {{{Channel::stable, Scope::machine}, {"86.0.615.9", stable_m.folder}},
        {{Channel::stable, Scope::user}, {"121.0.1.2", std::nullopt}},
        {{Channel::dev, Scope::user}, {"122.0.1.2", ""}},
        {{Channel::canary, Scope::user}, canary_u}},
       {},
       {"Canary 123.0.0.1, per-user"},
       {"the WebView2 Runtime 86.0.615.9, machine-wide: older than 86.0.616.0",
        "the WebView2 Runtime 121.0.1.2, per-user: its folder is not recorded",
        "Dev 122.0.1.2, per-user: its folder is not recorded"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const rt::Search found = search(c.registrations, c.overrides);
    EXPECT_EQ(whats(found), c.candidates);
    // passed_over lists its entries in the same channel-then-scope order as the candidates.
    EXPECT_EQ(found.passed_over, c.passed_over);
    // Every registered candidate is an evergreen runtime whose library sits under the 64-bit
    // subfolder of its version folder.
    for (const rt::Candidate& candidate : found.candidates) {
      EXPECT_EQ(candidate.runtime_type, rt::kEvergreen);
      EXPECT_TRUE(candidate.library.ends_with("\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"))
          << candidate.library;
    }
  }
}

TEST(WebViewRuntimeSearch, TheLibraryIsInTheRecordedVersionFolder) {
  const auto found = search(
      {{{Channel::stable, Scope::machine}, {"120.0.2210.91", "C:\\Runtime\\120.0.2210.91\\"}}});
  ASSERT_EQ(found.candidates.size(), 1u);
  // A trailing backslash on the recorded folder is not doubled when the library path is joined.
  EXPECT_EQ(found.candidates[0].library,
            "C:\\Runtime\\120.0.2210.91\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  // looked_for names every searched channel and both scopes, for use in messages when nothing is
  // found.
  EXPECT_EQ(found.looked_for,
            "the Edge Update registrations of the WebView2 Runtime, Beta, Dev and Canary, "
            "machine-wide and per-user");

  rt::Overrides two;
  two.release_channels = rt::Given{"2,0", "WEBVIEW2_RELEASE_CHANNELS"};
  // With release channels restricted, looked_for lists only the channels actually searched, in
  // search order.
  EXPECT_EQ(search({}, two).looked_for,
            "the Edge Update registrations of the WebView2 Runtime and Dev, machine-wide and "
            "per-user");
}

// A given folder replaces the registry search: the stable registration present in the table never
// appears as a candidate.
TEST(WebViewRuntimeSearch, AGivenBrowserFolderIsTheOnlyPlaceLookedAt) {
  struct Case {
    const char* folder;
    std::optional<std::string> library;  // none: refused
  };
  // Drive, UNC and root-relative paths are used as given, with forward slashes and a trailing
  // slash tolerated. Other paths are joined to the application folder without removing "..". A
  // browser's own application folder is refused, in either case and with either slash.
  const Case cases[] = {
      {"D:\\WebView2\\130.0.1.0",
       "D:\\WebView2\\130.0.1.0\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {"d:/WebView2/", "d:/WebView2\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {"\\\\server\\share\\rt",
       "\\\\server\\share\\rt\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {"\\rt", "\\rt\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {"runtime", "C:\\Apps\\Halvorine\\runtime\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {"..\\rt", "C:\\Apps\\Halvorine\\..\\rt\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\120.0.2210.91", std::nullopt},
      {"c:/program files/microsoft/edge/application", std::nullopt},
  };
  const Registrations installed = {
      {{Channel::stable, Scope::machine}, {"120.0.2210.91", "C:\\Runtime\\120.0.2210.91"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    rt::Overrides overrides;
    overrides.browser_executable_folder = rt::Given{c.folder, "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"};
    const rt::Search found = search(installed, overrides);
    // looked_for names the variable that supplied the folder, in every row, whether the folder was
    // accepted or refused.
    EXPECT_TRUE(found.looked_for.ends_with("(from WEBVIEW2_BROWSER_EXECUTABLE_FOLDER)"))
        << found.looked_for;
    if (c.library) {
      ASSERT_EQ(found.candidates.size(), 1u);
      EXPECT_EQ(found.candidates[0].library, *c.library);
      // A folder given this way is a fixed-version runtime, not an evergreen one.
      EXPECT_EQ(found.candidates[0].runtime_type, rt::kFixedVersion);
      EXPECT_TRUE(found.passed_over.empty());
    } else {
      EXPECT_TRUE(found.candidates.empty());
      // A refused folder leaves exactly one passed-over entry giving the reason, and no
      // candidates.
      ASSERT_EQ(found.passed_over.size(), 1u);
      EXPECT_TRUE(found.passed_over[0].ends_with("is a browser's own installation, not a runtime"));
    }
  }
}

// The backend's own arguments come first and the given ones follow, joined by one space. An empty
// side adds no stray space.
TEST(WebViewRuntimeArguments, GivenArgumentsFollowOurs) {
  EXPECT_EQ(rt::joined_arguments("--proxy-server=x", "--lang=de"), "--proxy-server=x --lang=de");
  EXPECT_EQ(rt::joined_arguments("", "--lang=de"), "--lang=de");
  EXPECT_EQ(rt::joined_arguments("--proxy-server=x", ""), "--proxy-server=x");
}

}  // namespace
