// The URL-launching plugin: its scope rules, and its commands through the real bridge under
// Halvorine's policy, with services that record instead of launching.

#include "platform/plugins/opener.hpp"

#include <gtest/gtest.h>

#include "bridge.hpp"
#include "fake_window.hpp"
#include "halvorine_policy.hpp"
#include "platform/command_groups.hpp"

namespace {

using nlohmann::json;
using platform::ScopeLists;
using platform::plugins::opener_scope_allows;

// Each row runs opener_scope_allows on one scope, URL and optional application and compares the
// verdict. The Halvorine rows show URLs matched as plain text: capitals, a leading space or
// missing slashes are not normalised before matching.
TEST(OpenerScope, MatchesDenyThenAllowValuesAsTextAndByApplication) {
  // The result of group_scope is dereferenced at once, so the test relies on the policy giving the
  // opener group a scope.
  const ScopeLists halvorine =
      *halvorine::make_access_policy("https://example.com").group_scope("opener");
  const ScopeLists custom{
      {{{"url", "https://*"}}, {{"url", "https://docs.test/*"}, {"app", "viewer"}}},
      {{{"url", "https://blocked.test/*"}},
       {{"url", "https://docs.test/secret"}, {"app", "viewer"}}}};
  // The deny list holds the number 42 instead of a record, and the rows expect that to refuse even
  // a URL the allow list admits.
  const ScopeLists unreadable_deny{{{{"url", "https://*"}}}, {json(42)}};
  // The allow list holds a bare string instead of a record with "url", and the deny list is empty.
  const ScopeLists bare_strings{{json("https://*")}, {}};

  struct Row {
    const char* what;
    const ScopeLists* scope;
    std::string url;
    // The application to open the URL with; empty means the default handler.
    std::optional<std::string> with;
    bool allowed;
  };
  const std::vector<Row> rows = {
      {"tel: is allowed", &halvorine, "tel:+49301234567", {}, true},
      {"https: is allowed", &halvorine, "https://example.org/page?q=1", {}, true},
      {"http: is allowed", &halvorine, "http://example.org/", {}, true},
      {"mailto: is allowed", &halvorine, "mailto:someone@example.org", {}, true},
      {"HTTPS: in capitals is text that no value matches",
       &halvorine,
       "HTTPS://EXAMPLE.ORG/",
       {},
       false},
      {"file: is refused", &halvorine, "file:///etc/passwd", {}, false},
      {"javascript: is refused", &halvorine, "javascript:alert(1)", {}, false},
      {"a leading space is not trimmed", &halvorine, " https://example.org/", {}, false},
      {"https without slashes is not https://", &halvorine, "https:example.org", {}, false},
      {"the empty URL is refused", &halvorine, "", {}, false},
      {"an https URL with a named application is refused", &halvorine, "https://example.org/",
       "firefox", false},
      {"a deny value wins over an allow value", &custom, "https://blocked.test/a", {}, false},
      {"allowed when no deny value matches", &custom, "https://fine.test/", {}, true},
      {"a value for an application admits that application", &custom, "https://docs.test/a",
       "viewer", true},
      {"and no other", &custom, "https://docs.test/a", "editor", false},
      {"a deny value for an application leaves the default handler alone",
       &custom,
       "https://docs.test/secret",
       {},
       true},
      {"and refuses its application", &custom, "https://docs.test/secret", "viewer", false},
      {"a deny value that cannot be read refuses everything",
       &unreadable_deny,
       "https://a.test/",
       {},
       false},
      {"allow values that are not records admit nothing",
       &bare_strings,
       "https://a.test/",
       {},
       false},
  };
  for (const Row& row : rows) {
    // Tags any failing expectation with the row's text, so a table failure names its row.
    SCOPED_TRACE(row.what);
    EXPECT_EQ(opener_scope_allows(*row.scope, row.url, row.with), row.allowed);
  }
}

// The opener behind the real bridge and Halvorine's policy, recording what it would launch.
struct OpenerThroughBridge : ::testing::Test {
  platform::Context context{
      {}, halvorine::make_access_policy("https://example.com"), platform::AssetTable({})};
  // Every URL the launcher was asked to open, in order. The rows compare it to tell whether a call
  // reached the service at all.
  std::vector<std::string> launched;
  std::vector<std::string> revealed;
  std::vector<platform::Plugin> plugins;
  platform::InvokeHandler handler = [](platform::Invocation) { return false; };
  std::unique_ptr<platform::detail::Bridge> bridge;
  fakes::FakeWindow window{"main"};

  void SetUp() override {
    // Both services only record their argument and succeed, and the launcher ignores the
    // application name. A refusal is therefore seen only in the answer text and in an empty
    // record.
    platform::plugins::OpenerServices services{
        [this](const std::string& url, const std::optional<std::string>&) -> platform::Result<> {
          launched.push_back(url);
          return {};
        },
        [this](const std::string& path) -> platform::Result<> {
          revealed.push_back(path);
          return {};
        }};
    plugins.push_back(platform::plugins::opener(services));
    // Constructed once plugins already holds the opener, since the plugin list is handed to the
    // bridge here.
    bridge =
        std::make_unique<platform::detail::Bridge>(context, plugins, handler, "app://localhost");
  }

  // Sends the command the way a page would, as the JSON text {"cmd": ..., "args": ...} from the
  // given origin, and collects what the bridge answers.
  platform::Answer call(const std::string& origin, const std::string& command, const json& args) {
    fakes::AnswerLog log;
    bridge->invoke(window.view(), origin, json{{"cmd", command}, {"args", args}}.dump(),
                   log.responder());
    // Each invocation must answer exactly once. With no answer, an empty Answer is returned, so
    // the row's checks fail instead of reading past the end.
    EXPECT_EQ(log.answers.size(), 1u);
    return log.answers.empty() ? platform::Answer{} : log.answers[0];
  }
};

TEST_F(OpenerThroughBridge, OpensOnlyWhatTheScopeAllowsAndSaysWhyNot) {
  // A successful command answers with the JSON text null.
  const platform::Answer ok{true, "null"};
  // An error answer carries its message as a JSON string, so the expected text is encoded the same
  // way.
  auto failure = [](const std::string& text) { return platform::Answer{false, json(text).dump()}; };
  struct Row {
    const char* what;
    std::string origin;
    std::string command;
    json args;
    platform::Answer answer;
    std::vector<std::string> launched;
  };
  // The last two rows show the ACL check coming before the scope. An unlisted origin and an
  // ungranted command get the ACL message, and nothing is launched.
  const std::vector<Row> rows = {
      {"an https link from the local pages",
       "app://localhost",
       "opener.open_url",
       {{"url", "https://example.org/a?b=1"}},
       ok,
       {"https://example.org/a?b=1"}},
      {"a tel: link from the remote application",
       "https://example.com",
       "opener.open_url",
       {{"url", "tel:+49301234567"}},
       ok,
       {"tel:+49301234567"}},
      {"a file: URL",
       "app://localhost",
       "opener.open_url",
       {{"url", "file:///etc/passwd"}},
       failure("Not allowed to open url file:///etc/passwd"),
       {}},
      {"HTTPS: in capitals",
       "app://localhost",
       "opener.open_url",
       {{"url", "HTTPS://EXAMPLE.ORG/"}},
       failure("Not allowed to open url HTTPS://EXAMPLE.ORG/"),
       {}},
      {"an https URL with a named application",
       "app://localhost",
       "opener.open_url",
       {{"url", "https://example.org/"}, {"with", "firefox"}},
       failure("Not allowed to open url https://example.org/"),
       {}},
      {"no url",
       "app://localhost",
       "opener.open_url",
       json::object(),
       failure(
           "invalid args `url` for command `open_url`: command open_url missing required key url"),
       {}},
      {"a url that is not a string",
       "app://localhost",
       "opener.open_url",
       {{"url", 5}},
       failure("invalid args `url` for command `open_url`: expected a string"),
       {}},
      {"a foreign origin never reaches the scope",
       "https://evil.test",
       "opener.open_url",
       {{"url", "https://example.org/"}},
       failure("Command opener.open_url not allowed by ACL"),
       {}},
      {"opening a path is not granted",
       "app://localhost",
       "opener.open_path",
       {{"path", "/etc/passwd"}},
       failure("Command opener.open_path not allowed by ACL"),
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Cleared per row, so each row sees only its own launch.
    launched.clear();
    platform::Answer answer = call(row.origin, row.command, row.args);
    EXPECT_EQ(answer.ok, row.answer.ok);
    EXPECT_EQ(answer.json, row.answer.json);
    EXPECT_EQ(launched, row.launched);
  }
}

TEST_F(OpenerThroughBridge, RevealsAnItemInTheFileManager) {
  EXPECT_EQ(
      call("app://localhost", "opener.reveal_item_in_dir", {{"path", "/tmp/report.pdf"}}).json,
      "null");
  EXPECT_EQ(revealed, std::vector<std::string>{"/tmp/report.pdf"});
  // A number where the path belongs is refused.
  EXPECT_FALSE(call("app://localhost", "opener.reveal_item_in_dir", {{"path", 1}}).ok);
  // Cut short at the NUL it would name another file.
  const platform::Answer cut = call("app://localhost", "opener.reveal_item_in_dir",
                                    {{"path", std::string("/tmp/report.pdf\0.txt", 20)}});
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.json,
            "\"invalid args `path` for command `reveal_item_in_dir`: the path holds a NUL "
            "character\"");
  // Neither refused call reached the service, so only the first path is recorded.
  EXPECT_EQ(revealed.size(), 1u);
}

TEST_F(OpenerThroughBridge, ConsultsTheCommandScopesThatTheAdmittingEntriesName) {
  // A deny value in a command scope binds the callers whose entry names it, on top of the
  // group's scope.
  for (auto& [name, entries] : context.policy.allowed) entries[0].scope_id = 7;
  context.policy.command_scopes[7] = ScopeLists{{}, {{{"url", "https://blocked.test/*"}}}};
  // The local page's call is refused by that deny value, although the opener group's own scope
  // admits https URLs.
  EXPECT_FALSE(call("app://localhost", "opener.open_url", {{"url", "https://blocked.test/x"}}).ok);
  // The remote origin's call still launches, so the test expects that origin to be admitted by an
  // entry the change did not touch.
  EXPECT_TRUE(
      call("https://example.com", "opener.open_url", {{"url", "https://blocked.test/x"}}).ok);
  EXPECT_EQ(launched, std::vector<std::string>{"https://blocked.test/x"});
}

TEST(OpenerPlugin, ItsPageScriptCallsTheGrantedOpenCommand) {
  // The script names the command in a literal; a rename in the group data must reach it.
  const platform::Plugin plugin = platform::plugins::opener({});
  EXPECT_EQ(plugin.name, "opener");
  // The qualified name is searched for between single quotes, the form of the literal in the
  // script.
  EXPECT_NE(plugin.page_script.find("'" + platform::qualified_name("opener", "open_url") + "'"),
            std::string::npos);
}

}  // namespace
