// The access policy: Halvorine's grant as data, the check algorithm, origin rules, and what the
// real bridge answers under Halvorine's policy for commands from every kind of origin.

#include <gtest/gtest.h>

#include <algorithm>

#include "bridge.hpp"
#include "fake_window.hpp"
#include "halvorine_policy.hpp"
#include "platform/command_groups.hpp"
#include "platform/url_pattern.hpp"

namespace {

using nlohmann::json;
using platform::GrantEntry;
using platform::InvokeOrigin;
using platform::OriginRule;

constexpr const char* kRemote = "https://example.com";
// The origin text of the local pages; the bridge fixture gets it as its local origin, and local
// rows pass it with the local flag set.
constexpr const char* kLocal = "app://localhost";

TEST(HalvorinePolicy, ResolvesEveryGroupsGrantIntoTwoEntriesPerCommand) {
  struct Group {
    const char* name;
    std::size_t commands;
    std::size_t granted;
  };
  // Per built-in group, how many commands it has and how many of them the policy grants. For
  // example, the window group has 76 commands and 29 are granted, and the opener group has 3
  // commands and 2 are granted.
  const std::vector<Group> groups = {
      {"app", 14, 7},     {"event", 4, 4},     {"image", 5, 5},  {"menu", 22, 22},
      {"path", 8, 8},     {"resources", 1, 1}, {"tray", 11, 11}, {"webview", 18, 4},
      {"window", 76, 29}, {"opener", 3, 2},
  };
  const platform::AccessPolicy policy = halvorine::make_access_policy(kRemote);

  // Equal sizes, plus a successful lookup for each of the ten distinct names, mean the table
  // covers every built-in group.
  ASSERT_EQ(platform::builtin_command_groups().size(), groups.size());
  for (const Group& expected : groups) {
    SCOPED_TRACE(expected.name);
    const platform::CommandGroup* group = platform::find_command_group(expected.name);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->commands.size(), expected.commands);
    const std::string prefix = std::string(expected.name) + ".";
    // The trailing dot in the prefix keeps a group such as "app" from counting names of a group
    // that merely begins with the same letters.
    const auto granted =
        std::count_if(policy.allowed.begin(), policy.allowed.end(),
                      [&](const auto& entry) { return entry.first.starts_with(prefix); });
    EXPECT_EQ(static_cast<std::size_t>(granted), expected.granted);
  }
  // The granted counts add up as 7+4+5+22+8+1+11+4+29+2 = 93, so every granted name belongs to one
  // of the listed groups.
  EXPECT_EQ(policy.allowed.size(), 93u);

  for (const auto& [name, entries] : policy.allowed) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(platform::is_builtin_command(name));
    // Every granted command carries exactly two entries in this order: the local pages first, then
    // the remote origin.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].origin.kind, OriginRule::Kind::local);
    EXPECT_EQ(entries[1].origin.kind, OriginRule::Kind::remote);
    EXPECT_EQ(entries[1].origin.pattern_text, "https://example.com/*");
    EXPECT_NE(entries[1].origin.pattern, nullptr);
    for (const GrantEntry& entry : entries) {
      // The built-in grants hold only in the window labelled "main", name no web view pattern and
      // carry no scope id.
      EXPECT_EQ(entry.windows, std::vector<std::string>{"main"});
      EXPECT_TRUE(entry.webviews.empty());
      EXPECT_FALSE(entry.scope_id);
    }
  }
  // Halvorine's policy denies nothing and sets no per-command scopes. The program's own commands
  // are checked by caller only, not by name; the AccessPolicyCheck test below shows what
  // "governed" adds.
  EXPECT_TRUE(policy.denied.empty());
  EXPECT_TRUE(policy.command_scopes.empty());
  EXPECT_FALSE(policy.app_commands_governed);
  // The program's own commands, by any name: the same two origins, in any window.
  ASSERT_EQ(policy.app_commands.size(), 2u);
  EXPECT_EQ(policy.app_commands[0].origin.kind, OriginRule::Kind::local);
  EXPECT_EQ(policy.app_commands[1].origin.pattern_text, "https://example.com/*");
  for (const GrantEntry& entry : policy.app_commands) {
    // Unlike the built-in grants, which are limited to "main", the program's own commands are
    // admitted in any window.
    EXPECT_EQ(entry.windows, std::vector<std::string>{"*"});
    EXPECT_TRUE(entry.webviews.empty());
  }

  // The opener is the only group with scope lists. Its allow list admits URLs of exactly these
  // four schemes, and nothing is denied.
  ASSERT_EQ(policy.group_scopes.size(), 1u);
  const platform::ScopeLists* links = policy.group_scope("opener");
  ASSERT_NE(links, nullptr);
  EXPECT_EQ(links->allow, (std::vector<json>{{{"url", "mailto:*"}},
                                             {{"url", "tel:*"}},
                                             {{"url", "http://*"}},
                                             {{"url", "https://*"}}}));
  EXPECT_TRUE(links->deny.empty());
}

// Collects the granted window commands without their "window." prefix, which is 7 characters long.
// The comparison with the sorted list holds only if allowed yields its names in sorted order.
TEST(HalvorinePolicy, GrantsTheWindowDefaultsAndExactlyThreeMoreWindowCommands) {
  const platform::AccessPolicy policy = halvorine::make_access_policy(kRemote);
  std::vector<std::string> granted;
  for (const auto& [name, entries] : policy.allowed) {
    if (name.starts_with("window.")) granted.push_back(name.substr(7));
  }
  // These are 29 names: the group's defaults up to toggle_maximize, plus close, minimize and
  // start_dragging. The total matches the 29 granted in the table above.
  std::vector<std::string> expected = {"list",
                                       "scale_factor",
                                       "inner_position",
                                       "outer_position",
                                       "inner_size",
                                       "outer_size",
                                       "is_fullscreen",
                                       "is_minimized",
                                       "is_maximized",
                                       "is_focused",
                                       "is_decorated",
                                       "is_resizable",
                                       "is_maximizable",
                                       "is_minimizable",
                                       "is_closable",
                                       "is_visible",
                                       "is_enabled",
                                       "is_always_on_top",
                                       "title",
                                       "theme",
                                       "current_monitor",
                                       "primary_monitor",
                                       "available_monitors",
                                       "monitor_from_point",
                                       "cursor_position",
                                       "toggle_maximize",
                                       "close",
                                       "minimize",
                                       "start_dragging"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(granted, expected);
  // The opener's path command is the one of its three that stays ungranted.
  EXPECT_FALSE(policy.allowed.contains("opener.open_path"));
}

// Checks every built-in group for three things: no command listed twice, no dot inside a command
// name, and every default being one of the group's own commands.
TEST(CommandGroups, ListEachCommandOnceWithDefaultsDrawnFromTheGroup) {
  for (const platform::CommandGroup& group : platform::builtin_command_groups()) {
    SCOPED_TRACE(std::string(group.name));
    std::vector<std::string_view> commands(group.commands.begin(), group.commands.end());
    std::sort(commands.begin(), commands.end());
    // adjacent_find on the sorted copy finds the first pair of equal neighbours, which is a
    // duplicate.
    EXPECT_EQ(std::adjacent_find(commands.begin(), commands.end()), commands.end()) << "duplicate";
    for (std::string_view command : commands) {
      EXPECT_EQ(command.find('.'), std::string_view::npos) << command;
    }
    for (std::string_view command : group.defaults) {
      // binary_search relies on the sort done above.
      EXPECT_TRUE(std::binary_search(commands.begin(), commands.end(), command)) << command;
    }
  }
}

TEST(OriginRule, WidensMissingComponentsOfARemotePatternOnly) {
  struct Row {
    const char* what;
    std::string pattern;
    std::string url;
    bool matches;
  };
  // Missing path components are widened. A pattern with no path, or with path "/", admits every
  // path. A written path or query is kept exactly, while a query and fragment stay free when only
  // the path is written. Port and host are compared as origins, so :443 matches and :8443 does
  // not.
  const std::vector<Row> rows = {
      {"the origin pattern admits any path, query and fragment", "https://example.com/*",
       "https://example.com/a/b?c=d#e", true},
      {"a pattern without a path admits any path", "https://example.com",
       "https://example.com/deep/path?q#f", true},
      {"a pattern whose path is \"/\" admits any path", "https://example.com/",
       "https://example.com/deep", true},
      {"a written path is kept", "https://example.com/app", "https://example.com/other", false},
      {"a written path still admits any query and fragment", "https://example.com/app",
       "https://example.com/app?x=1#y", true},
      {"a written query is kept", "https://example.com/app?only", "https://example.com/app?other",
       false},
      {"another port is another origin", "https://example.com/*", "https://example.com:8443/",
       false},
      {"the default port is the same origin", "https://example.com/*", "https://example.com:443/",
       true},
      {"hosts compare canonically", "https://example.com/*", "https://EXAMPLE.com/", true},
      {"a longer host is another host", "https://example.com/*", "https://example.com.evil.test/",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each pattern must compile, keep its text unchanged and decide the row's URL through its
    // compiled pattern.
    auto rule = OriginRule::remote(row.pattern);
    ASSERT_TRUE(rule) << rule.error().message;
    EXPECT_EQ(rule->pattern_text, row.pattern);
    EXPECT_EQ(rule->pattern->test(row.url), row.matches);
  }
}

TEST(OriginRule, RemembersAnswersWithoutMixingThemUpAcrossManyOrigins) {
  // More origins than the rule remembers, asked about in turn and again, by the rule and by a
  // copy of it: each answer must stay the pattern's own, whichever answers were evicted.
  const OriginRule rule = platform::remote_origin_or_fatal("https://example.com/*");
  // The copy is asked the same questions as the rule, so whatever it takes over from the rule must
  // still give this pattern's answers.
  const OriginRule copy = rule;
  std::vector<std::pair<std::string, bool>> origins = {{"https://example.com", true},
                                                       {"https://EXAMPLE.com:443", true},
                                                       {"https://example.com:8443", false}};
  // Forty foreign hosts plus the three origins above make 43, asked three rounds each.
  for (int i = 0; i < 40; ++i)
    origins.emplace_back("https://host" + std::to_string(i) + ".test", false);
  for (int round = 0; round < 3; ++round) {
    for (const auto& [origin, admitted] : origins) {
      SCOPED_TRACE(origin + " in round " + std::to_string(round));
      EXPECT_EQ(rule.admits(InvokeOrigin{false, origin}), admitted);
      EXPECT_EQ(copy.admits(InvokeOrigin{false, origin}), admitted);
      // A remembered remote answer never admits the same text as a local document's.
      EXPECT_FALSE(rule.admits(InvokeOrigin{true, origin}));
    }
  }
  EXPECT_TRUE(OriginRule::local().admits(InvokeOrigin{true, kLocal}));
  EXPECT_FALSE(OriginRule::local().admits(InvokeOrigin{false, kLocal}));
}

TEST(OriginRule, APatternThatDoesNotCompileIsAnErrorAndFatalAtStartUp) {
  // A relative pattern and an unbalanced parenthesis both fail to compile and come back as an
  // error.
  EXPECT_FALSE(OriginRule::remote("/relative/*"));
  EXPECT_FALSE(OriginRule::remote("https://example.com/(unclosed"));
  // EXPECT_DEATH matches a regular expression, so the parenthesis in the expected diagnostic is
  // escaped.
  EXPECT_DEATH(platform::remote_origin_or_fatal("https://example.com/(unclosed"),
               "invalid origin pattern \"https://example.com/\\(unclosed\"");
}

TEST(AccessPolicyCheck, KeepsTheEntriesWhoseOriginAndLabelMatchInTableOrder) {
  platform::AccessPolicy policy;
  // The entry fields are origin rule, window patterns, web view patterns and scope id. This entry
  // can only admit through its web view pattern, because no row uses a window labelled "nowhere".
  const GrantEntry in_main{OriginRule::local(), {"main"}, {}, {}};
  const GrantEntry in_inspectors{OriginRule::local(), {"nowhere"}, {"inspector-*"}, 7};
  const GrantEntry from_remote{
      platform::remote_origin_or_fatal("https://example.com/*"), {"*"}, {}, {}};
  policy.allowed["probe.run"] = {in_main, in_inspectors, from_remote};
  policy.allowed["probe.blocked"] = {in_main};
  // The same entry appears in both tables, so the row for this command shows that the denial
  // outweighs the grant.
  policy.denied["probe.blocked"] = {in_main};

  const InvokeOrigin local{true, kLocal};
  const InvokeOrigin remote{false, kRemote};
  struct Row {
    const char* what;
    std::string command;
    std::string window;
    std::string webview;
    InvokeOrigin origin;
    std::vector<std::size_t> admitted;  // indices into probe.run's entries; empty: refused
  };
  // Each row lists the indices of the admitted entries. For example, window "main" with web view
  // "inspector-2" from the local pages matches entry 0 by window and entry 1 by web view, giving
  // {0, 1} in table order.
  const std::vector<Row> rows = {
      {"the window pattern admits", "probe.run", "main", "main", local, {0}},
      {"both label kinds admit, in table order", "probe.run", "main", "inspector-2", local, {0, 1}},
      {"a web view pattern admits in any window", "probe.run", "other", "inspector-2", local, {1}},
      {"no label matches", "probe.run", "other", "other", local, {}},
      {"a remote entry admits its origin in any window",
       "probe.run",
       "other",
       "other",
       remote,
       {2}},
      {"a local entry never admits a remote document",
       "probe.run",
       "main",
       "main",
       InvokeOrigin{false, "https://evil.test"},
       {}},
      {"a remote entry never admits the local pages", "probe.run", "x", "x", local, {}},
      {"the denied table wins over the allowed one", "probe.blocked", "main", "main", local, {}},
      {"a name in neither table is refused", "probe.missing", "main", "main", local, {}},
  };
  // check returns pointers to the admitting entries. Subtracting this vector's data() turns them
  // into indices, which only works if the pointers point into the policy's own vector and not into
  // copies.
  const std::vector<GrantEntry>& entries = policy.allowed.at("probe.run");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto admitted = policy.check(row.command, row.window, row.webview, row.origin);
    if (row.admitted.empty()) {
      EXPECT_FALSE(admitted);
      continue;
    }
    ASSERT_TRUE(admitted);
    std::vector<std::size_t> indices;
    for (const GrantEntry* entry : *admitted)
      indices.push_back(static_cast<std::size_t>(entry - entries.data()));
    EXPECT_EQ(indices, row.admitted);
  }
}

TEST(AccessPolicyCheck, AdmitsCallersOfTheApplicationsCommandsAndWhereGovernedTheNameToo) {
  const InvokeOrigin local{true, kLocal};
  const InvokeOrigin remote{false, kRemote};
  // An empty app_commands list admits nobody, whatever the command name.
  EXPECT_FALSE(platform::AccessPolicy{}.check_app_command("close_app", "main", "main", local))
      << "a policy that names no caller admits nobody";

  platform::AccessPolicy policy;
  // The caller's grant covers local pages in window "main" only.
  policy.app_commands = {{OriginRule::local(), {"main"}, {}, {}}};
  // The name's own grant covers local pages in any window; it only counts when app commands are
  // governed.
  policy.allowed["close_app"] = {{OriginRule::local(), {"*"}, {}, {}}};
  struct Row {
    const char* what;
    bool governed;
    std::string command;
    std::string window;
    InvokeOrigin origin;
    std::size_t admitting;  // entries that admit; 0: refused
  };
  // With governed off, only the caller's entry counts: "anything" from main is admitted with 1
  // entry. With governed on, the name also needs a grant of its own, which gives 2 entries for
  // close_app from main. close_app from "other" stays refused even though its name grant allows
  // "*", because the caller's entry does not admit that window.
  const std::vector<Row> rows = {
      {"any name from an admitted caller", false, "anything", "main", local, 1},
      {"a caller in another window", false, "close_app", "other", local, 0},
      {"a caller of another origin", false, "close_app", "main", remote, 0},
      {"governed: a name of its own grant, and the caller's entry", true, "close_app", "main",
       local, 2},
      {"governed: a name without a grant", true, "anything", "main", local, 0},
      {"governed: the name's grant does not admit an unadmitted caller", true, "close_app", "other",
       local, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The same policy serves every row; only the governed flag changes between them.
    policy.app_commands_governed = row.governed;
    // The window label is also passed as the web view label.
    auto admitted = policy.check_app_command(row.command, row.window, row.window, row.origin);
    EXPECT_EQ(admitted ? admitted->size() : 0u, row.admitting);
  }
}

// The real bridge over Halvorine's policy, with a stand-in plugin for every built-in group, so
// that an admitted call answers "admitted" and a refused one shows the bridge's own answer.
struct PolicyThroughBridge : ::testing::Test {
  // The fixture uses an empty configuration, Halvorine's policy for the remote origin, and an
  // empty asset table.
  platform::Context context{{}, halvorine::make_access_policy(kRemote), platform::AssetTable({})};
  std::vector<platform::Plugin> plugins;
  // The handler records every name it sees. It answers only close_app, and returns false for any
  // other name, which leaves the bridge to answer "Command <name> not found".
  platform::InvokeHandler handler = [this](platform::Invocation invocation) {
    ran.push_back(invocation.name);
    if (invocation.name != "close_app") return false;
    invocation.responder.resolve("\"own\"");
    return true;
  };
  std::vector<std::string> ran;
  std::unique_ptr<platform::detail::Bridge> bridge;

  void SetUp() override {
    // Every built-in group gets a plugin that records "group.command" and answers "admitted". A
    // call that reaches a plugin therefore passed the policy, and the "ran" list shows that it
    // did.
    for (const platform::CommandGroup& group : platform::builtin_command_groups()) {
      plugins.push_back(
          platform::Plugin{std::string(group.name),
                           {},
                           [this, group](std::string_view command, platform::Invocation& invocation,
                                         const platform::Context&) {
                             ran.push_back(std::string(group.name) + "." + std::string(command));
                             invocation.responder.resolve("\"admitted\"");
                             return true;
                           }});
    }
    // The bridge is built after every plugin is in place, since it is handed the whole plugin
    // list.
    bridge = std::make_unique<platform::detail::Bridge>(context, plugins, handler, kLocal);
  }
};

TEST_F(PolicyThroughBridge, AdmitsTheGrantAndRefusesEverythingElseWithTheExactText) {
  const platform::Answer admitted{true, "\"admitted\""};
  const platform::Answer own{true, "\"own\""};
  // This is the refusal text, as a JSON string, that the bridge answers for a command the policy
  // does not admit.
  auto refused = [](const std::string& name) {
    return platform::Answer{false, json("Command " + name + " not allowed by ACL").dump()};
  };
  struct Row {
    const char* what;
    std::string command;
    std::string origin;
    std::string window = "main";
    std::string webview = "main";
  };
  struct Expect {
    Row row;
    platform::Answer answer;
  };
  const std::vector<Expect> rows = {
      {{"a default window query from the local pages", "window.title", kLocal}, admitted},
      {{"the maximise toggle is in the default set", "window.toggle_maximize", kLocal}, admitted},
      {{"closing is granted by name", "window.close", kLocal}, admitted},
      {{"minimising is granted by name", "window.minimize", kLocal}, admitted},
      {{"moving is granted by name", "window.start_dragging", kLocal}, admitted},
      {{"resizing is outside the grant", "window.set_size", kLocal}, refused("window.set_size")},
      {{"hiding is outside the grant", "window.hide", kLocal}, refused("window.hide")},
      {{"a default-set web view command", "webview.toggle_devtools", kLocal}, admitted},
      {{"a web view command outside the default set", "webview.set_size", kLocal},
       refused("webview.set_size")},
      {{"application information outside the default set", "app.show", kLocal},
       refused("app.show")},
      {{"a whole group granted", "menu.popup", kRemote}, admitted},
      {{"the opener's URL command", "opener.open_url", kLocal}, admitted},
      {{"the opener's path command is left out", "opener.open_path", kLocal},
       refused("opener.open_path")},
      {{"the remote origin gets the same grant", "window.title", kRemote}, admitted},
      {{"the remote origin may close too", "window.close", kRemote}, admitted},
      {{"and is refused the same", "window.set_size", kRemote}, refused("window.set_size")},
      {{"any path, query and fragment of the remote origin", "window.title",
        "https://example.com/deep/path?q=1&r=2#frag"},
       admitted},
      {{"http on the remote host", "window.title", "http://example.com"}, refused("window.title")},
      {{"another https origin", "window.title", "https://example.org"}, refused("window.title")},
      {{"a subdomain of the remote host", "window.title", "https://app.example.com"},
       refused("window.title")},
      {{"another port on the remote host", "window.title", "https://example.com:8443"},
       refused("window.title")},
      {{"a local web server answering for our host is not local", "window.title",
        "http://localhost"},
       refused("window.title")},
      {{"another window", "window.title", kLocal, "settings", "settings"}, refused("window.title")},
      {{"another web view in the window main", "window.title", kLocal, "main", "side"}, admitted},
      {{"a group that does not exist", "nosuch.title", kLocal}, refused("nosuch.title")},
      {{"a command the window group does not have", "window.fly", kLocal}, refused("window.fly")},
      {{"an empty command of a group", "window.", kLocal}, refused("window.")},
      {{"group names are case-sensitive", "Window.title", kLocal}, refused("Window.title")},
      {{"the program's own command from the local pages", "close_app", kLocal}, own},
      {{"the program's own command from the remote application", "close_app", kRemote}, own},
      {{"the program's own command in any window", "close_app", kLocal, "settings", "settings"},
       own},
      {{"the program's own command from a foreign origin", "close_app", "https://evil.test"},
       refused("close_app")},
      {{"the program's own command from http on the remote host", "close_app",
        "http://example.com"},
       refused("close_app")},
      {{"an unknown plain name is the handler's business", "nope", kLocal},
       {false, json("Command nope not found").dump()}},
  };
  for (const Expect& expect : rows) {
    const Row& row = expect.row;
    SCOPED_TRACE(row.what);
    fakes::FakeWindow window(row.window, row.webview);
    fakes::AnswerLog log;
    ran.clear();
    // The call carries just the command name as {"cmd": name}, with the row's origin text and fake
    // window.
    bridge->invoke(window.view(), row.origin, json{{"cmd", row.command}}.dump(), log.responder());
    // Every call, admitted or not, must get exactly one answer.
    ASSERT_EQ(log.answers.size(), 1u);
    EXPECT_EQ(log.answers[0].ok, expect.answer.ok);
    EXPECT_EQ(log.answers[0].json, expect.answer.json);
    // A refused call runs nothing at all.
    const bool refusal = log.answers[0].json.ends_with("not allowed by ACL\"");
    // An unknown plain name still reaches the handler, which records it. That row therefore has a
    // non-empty list without a refusal, which this check accepts.
    EXPECT_EQ(ran.empty(), refusal) << (ran.empty() ? "" : ran[0]);
  }
}

}  // namespace
