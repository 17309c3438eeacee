// The command handler against a fake window shell: which names it takes, what each asks of the
// window, how open_url's argument is decoded, and that every call is answered exactly once.

#include "commands.hpp"

#include <gtest/gtest.h>

#include "fake_window.hpp"
#include "halvorine_policy.hpp"
#include "platform/command_groups.hpp"
#include "platform/plugins/opener.hpp"

namespace {

using nlohmann::json;

// One table row for dispatch. recognised is its return value, and window_requests is the fake
// window's log of shell calls in order. An empty answer means dispatch is not expected to answer
// at all.
struct Case {
  const char* what;
  std::string name;
  platform::InvokeBody body;
  bool recognised;
  std::vector<std::string> window_requests;
  std::optional<std::string> opened;  // the URL handed to the system, if any
  std::optional<platform::Answer> answer;
};

// A raw bytes body. Window commands ignore it; open_url refuses it because it needs a keyed value.
const std::vector<std::uint8_t> kBytes{1, 2, 3};
// The successful answer every window command and every accepted open_url gives: ok with the JSON
// text null.
const platform::Answer kNull{true, "null"};

// Wraps a reason as the JSON-encoded failure text for a bad url argument. For example, the reason
// "invalid type: null, expected a string" becomes one quoted JSON string with the command prefix
// in front.
platform::Answer invalid_url(const std::string& reason) {
  return {false, json("invalid args `url` for command `open_url`: " + reason).dump()};
}

// The failure for a URL whose scheme the opener refuses; the URL appears in the text exactly as
// given.
platform::Answer not_allowed(const std::string& url) {
  return {false, json("Not allowed to open url " + url).dump()};
}

// Four groups: window commands, open_url URLs handed over or refused, open_url arguments that fail
// to decode, and names dispatch does not take. The scheme check is plain text comparison, so upper
// case, a leading space, a longer scheme and the empty URL are all refused. Unrecognised names
// expect no answer.
std::vector<Case> cases() {
  const json empty = json::object();
  return {
      {"close_app asks for a close", "close_app", empty, true, {"request_close"}, {}, kNull},
      {"minimize_app minimises", "minimize_app", empty, true, {"set_minimized(true)"}, {}, kNull},
      {"show_window shows", "show_window", empty, true, {"set_visible(true)"}, {}, kNull},
      {"start_drag begins a move", "start_drag", empty, true, {"begin_move_drag"}, {}, kNull},
      {"window commands ignore arguments",
       "show_window",
       json{{"url", "https://x.test/"}},
       true,
       {"set_visible(true)"},
       {},
       kNull},
      {"window commands ignore raw bytes", "close_app", kBytes, true, {"request_close"}, {}, kNull},
      {"window commands ignore a non-object",
       "minimize_app",
       json(5),
       true,
       {"set_minimized(true)"},
       {},
       kNull},

      {"open_url hands the string over",
       "open_url",
       json{{"url", "https://example.org/a?b=1"}},
       true,
       {},
       "https://example.org/a?b=1",
       kNull},
      {"open_url ignores other members",
       "open_url",
       json{{"url", "mailto:a@b.test"}, {"x", 1}},
       true,
       {},
       "mailto:a@b.test",
       kNull},
      {"open_url passes the text unchanged",
       "open_url",
       json{{"url", "https://x.test/ \"a&b|c^%20$(x)`y` \u00e9 "}},
       true,
       {},
       "https://x.test/ \"a&b|c^%20$(x)`y` \u00e9 ",
       kNull},
      {"open_url hands a phone number over",
       "open_url",
       json{{"url", "tel:+4930123"}},
       true,
       {},
       "tel:+4930123",
       kNull},
      {"open_url hands plain http over",
       "open_url",
       json{{"url", "http://x.test/"}},
       true,
       {},
       "http://x.test/",
       kNull},
      {"open_url refuses a file",
       "open_url",
       json{{"url", "file:///etc/passwd"}},
       true,
       {},
       {},
       not_allowed("file:///etc/passwd")},
      {"open_url refuses script",
       "open_url",
       json{{"url", "javascript:alert(1)"}},
       true,
       {},
       {},
       not_allowed("javascript:alert(1)")},
      {"open_url refuses a scheme that would start some program",
       "open_url",
       json{{"url", "halvorine-test:thing"}},
       true,
       {},
       {},
       not_allowed("halvorine-test:thing")},
      {"open_url compares the scheme as text, before any parsing",
       "open_url",
       json{{"url", "HTTPS://x.test/"}},
       true,
       {},
       {},
       not_allowed("HTTPS://x.test/")},
      {"open_url does not trim",
       "open_url",
       json{{"url", " https://x.test/"}},
       true,
       {},
       {},
       not_allowed(" https://x.test/")},
      {"open_url refuses a scheme that only begins like one it takes",
       "open_url",
       json{{"url", "https-helper://x.test/"}},
       true,
       {},
       {},
       not_allowed("https-helper://x.test/")},
      {"open_url refuses the empty URL",
       "open_url",
       json{{"url", ""}},
       true,
       {},
       {},
       not_allowed("")},
      {"an empty record has no url",
       "open_url",
       empty,
       true,
       {},
       {},
       invalid_url("command open_url missing required key url")},
      {"member names are case-sensitive",
       "open_url",
       json{{"URL", "https://x.test/"}},
       true,
       {},
       {},
       invalid_url("command open_url missing required key url")},
      {"a non-object has no url",
       "open_url",
       json::array({"https://x.test/"}),
       true,
       {},
       {},
       invalid_url("command open_url missing required key url")},
      {"raw bytes are refused",
       "open_url",
       kBytes,
       true,
       {},
       {},
       invalid_url(
           "command open_url expected a value for key url but the IPC call used a bytes payload")},
      {"null is no string",
       "open_url",
       json{{"url", nullptr}},
       true,
       {},
       {},
       invalid_url("invalid type: null, expected a string")},
      {"true is no string",
       "open_url",
       json{{"url", true}},
       true,
       {},
       {},
       invalid_url("invalid type: boolean `true`, expected a string")},
      {"5 is no string",
       "open_url",
       json{{"url", 5}},
       true,
       {},
       {},
       invalid_url("invalid type: integer `5`, expected a string")},
      {"-5 is no string",
       "open_url",
       json{{"url", -5}},
       true,
       {},
       {},
       invalid_url("invalid type: integer `-5`, expected a string")},
      {"1.5 is no string",
       "open_url",
       json{{"url", 1.5}},
       true,
       {},
       {},
       invalid_url("invalid type: floating point `1.5`, expected a string")},
      {"an array is a sequence",
       "open_url",
       json{{"url", json::array()}},
       true,
       {},
       {},
       invalid_url("invalid type: sequence, expected a string")},
      {"an object is a map",
       "open_url",
       json{{"url", json::object()}},
       true,
       {},
       {},
       invalid_url("invalid type: map, expected a string")},

      {"letter case matters", "Close_app", empty, false, {}, {}, {}},
      {"a leading space matters", " close_app", empty, false, {}, {}, {}},
      {"a trailing space matters",
       "open_url ",
       json{{"url", "https://x.test/"}},
       false,
       {},
       {},
       {}},
      {"a frame-message text is no command", "close", empty, false, {}, {}, {}},
      {"a frame-message text is no command", "minimize", empty, false, {}, {}, {}},
      {"a frame-message text is no command",
       "openUrl",
       json{{"url", "https://x.test/"}},
       false,
       {},
       {},
       {}},
      {"a page-function name is no command", "closeApp", empty, false, {}, {}, {}},
      {"a page-function name is no command", "startDrag", empty, false, {}, {}, {}},
      {"the empty name is no command", "", empty, false, {}, {}, {}},
  };
}

// A fresh window and log per case keep requests and answers from carrying over between rows.
TEST(CommandHandler, AnswersEachRecognisedCallOnceAndAsksTheWindowAsTheTableSays) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(std::string(c.what) + " [" + c.name + "]");
    fakes::FakeWindow window("main");
    fakes::AnswerLog log;
    std::vector<std::string> opened;
    // The opener callback stands in for the system: it only records each URL dispatch hands over.
    bool recognised = halvorine::dispatch(
        platform::Invocation{c.name, c.body, window.view(), log.responder(), {}},
        [&](const std::string& url) { opened.push_back(url); });

    EXPECT_EQ(recognised, c.recognised);
    EXPECT_EQ(window.requests, c.window_requests);
    // A case hands over at most one URL, and only when it names one.
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{*c.opened} : std::vector<std::string>{});
    if (c.answer) {
      ASSERT_EQ(log.answers.size(), 1u);
      EXPECT_EQ(log.answers[0].ok, c.answer->ok);
      EXPECT_EQ(log.answers[0].json, c.answer->json);
    } else {
      // Released unanswered: the responder's own fallback, which the bridge would have
      // pre-empted, is all that comes.
      EXPECT_LE(log.answers.size(), 1u);
    }
  }
}

// fail_requests makes each of the fake window's requests fail. dispatch still returns true and
// answers a successful null, so shell errors never reach the page.
TEST(CommandHandler, WindowShellErrorsAreDroppedAndStillAnswerNull) {
  for (const char* name : {"close_app", "minimize_app", "show_window", "start_drag"}) {
    fakes::FakeWindow window("main");
    window.fail_requests = true;
    fakes::AnswerLog log;
    EXPECT_TRUE(halvorine::dispatch(
        platform::Invocation{name, json::object(), window.view(), log.responder(), {}},
        [](const std::string&) {}));
    ASSERT_EQ(log.answers.size(), 1u) << name;
    EXPECT_TRUE(log.answers[0].ok) << name;
    EXPECT_EQ(log.answers[0].json, "null") << name;
  }
}

TEST(CommandHandler, TwoClosesInARowAreTwoRequestsEachAnswered) {
  // The window shell makes the second one a no-op once the window is gone.
  fakes::FakeWindow window("main");
  fakes::AnswerLog log;
  // Each iteration gets a fresh responder, so both calls must be answered on their own.
  for (int i = 0; i < 2; ++i) {
    halvorine::dispatch(
        platform::Invocation{"close_app", json::object(), window.view(), log.responder(), {}},
        [](const std::string&) {});
  }
  // dispatch does not suppress a repeated close; both requests reach the window.
  EXPECT_EQ(window.requests, (std::vector<std::string>{"request_close", "request_close"}));
  EXPECT_EQ(log.answers.size(), 2u);
}

TEST(CommandHandler, OpenUrlLetsOutExactlyWhatTheOpenerPluginsLinksMay) {
  // One list serves both ways out; a URL that one of them takes and the other refuses would mean
  // two lists again.
  const platform::AccessPolicy policy = halvorine::make_access_policy("https://example.com");
  // A null result stops the test here, before *links is read.
  const platform::ScopeLists* links = policy.group_scope(platform::group_names::opener);
  ASSERT_NE(links, nullptr);
  // The list mixes schemes that are taken, refused ones and near misses: wrong case, no colon,
  // bare scheme and the empty string.
  for (const char* url :
       {"https://example.org/", "http://example.org/", "mailto:a@b.test", "tel:+1", "file:///x",
        "javascript:void(0)", "ftp://x.test/", "halvorine-test:thing", "Mailto:a@b.test", "tel", "",
        "about:blank", "data:text/html,x", "https:", "http:x"}) {
    SCOPED_TRACE(url);
    fakes::FakeWindow window("main");
    fakes::AnswerLog log;
    bool opened = false;
    halvorine::dispatch(
        platform::Invocation{"open_url", json{{"url", url}}, window.view(), log.responder(), {}},
        [&](const std::string&) { opened = true; });
    // The expectation comes from opener_scope_allows itself, called with no third argument, so the
    // test holds whatever the list contains. opened becomes true only if dispatch calls the
    // callback.
    EXPECT_EQ(opened, platform::plugins::opener_scope_allows(*links, url, std::nullopt));
  }
}

}  // namespace
