// The scenario reader: what a scenario writer can say, and the message for what they cannot.

#include "scenario.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace standin {
namespace {

// One case is a whole scenario of a single line: `what` labels the failure trace, `text` is fed to
// parse_scenario as is, and `words` is what the parser must return.
struct StepCase {
  const char* what;
  const char* text;
  std::vector<std::string> words;  // verb first
};

// Verb and arguments are joined back into one list so that a single comparison checks where the
// verb ends and how each later word was split and unquoted; for example "await post 250" must give
// verb "await" and args "post" and "250", the timeout staying a word.
TEST(StandInScenario, ReadsStepsWordByWord) {
  const StepCase cases[] = {
      {"plain words",
       "request GET http://x.localhost/ document",
       {"request", "GET", "http://x.localhost/", "document"}},
      {"a quoted word keeps its spaces and escapes",
       R"(message http://a/ "say \"hi\"\n")",
       {"message", "http://a/", "say \"hi\"\n"}},
      {"a comment ends the line, but not inside quotes",
       R"(note "a # b" # comment)",
       {"note", "a # b"}},
      {"\\u escapes become UTF-8, surrogate pairs too",
       R"(note "\u00e9\ud83d\ude00")",
       {"note", "\xc3\xa9\xf0\x9f\x98\x80"}},
      {"headers follow the context",
       R"(request GET http://a/ fetch header "Origin: http://b")",
       {"request", "GET", "http://a/", "fetch", "header", "Origin: http://b"}},
      {"a timeout is optional", "await post 250", {"await", "post", "250"}},
  };
  // ASSERT_TRUE and ASSERT_EQ return from the whole test body, so a case that fails to parse or
  // yields other than one step ends the loop there; later cases then go unchecked until it is
  // mended.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto scenario = parse_scenario(c.text);
    ASSERT_TRUE(scenario.has_value()) << scenario.error();
    ASSERT_EQ(scenario->steps.size(), 1u);
    const Step& step = scenario->steps[0];
    // The verb comes first, matching the order of `words` in each case.
    std::vector<std::string> words{step.verb};
    words.insert(words.end(), step.args.begin(), step.args.end());
    EXPECT_EQ(words, c.words);
  }
}

// Empty text must still parse, give no step and keep the default of 22; a `runtime` line sets only
// newest_webview and adds no step, the bare ICoreWebView2 counting as 1 and a suffix _N as N.
TEST(StandInScenario, TheRuntimeHasEveryInterfaceUnlessAScenarioSaysWhichIsItsNewest) {
  const struct {
    const char* text;
    int newest;
  } cases[] = {
      {"", 22},
      {"runtime ICoreWebView2", 1},
      {"runtime ICoreWebView2_3", 3},
      {"runtime ICoreWebView2_11", 11},
      {"runtime ICoreWebView2_22", 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto scenario = parse_scenario(c.text);
    ASSERT_TRUE(scenario.has_value()) << scenario.error();
    EXPECT_EQ(scenario->newest_webview, c.newest);
    EXPECT_TRUE(scenario->steps.empty());
  }
}

// Setup lines fill the Scenario's answers instead of adding steps, while blank and comment lines
// are skipped but still counted.
TEST(StandInScenario, SetupLinesChangeTheAnswersAndAddNoStep) {
  auto scenario = parse_scenario(
      "environment fail 0x80070002\n"
      "controller fail 0x80004004\r\n"
      "navigation https://app.example/ fail host-name-not-resolved\n"
      "navigation https://other.example/ fail-once timeout\n"
      "\n"
      "# only a comment\n"
      "close-parent\n");
  ASSERT_TRUE(scenario.has_value()) << scenario.error();
  // `environment fail` sets the at-once failure, the one where the create call fails and no
  // handler runs; the later failure stays empty.
  EXPECT_EQ(scenario->environment_fails_at_once, HRESULT(0x80070002));
  EXPECT_FALSE(scenario->environment_fails_later);
  EXPECT_EQ(scenario->controller_fails, HRESULT(0x80004004));
  // Failing navigations keep the order they were written in: `fail` gives once false, `fail-once`
  // gives once true.
  ASSERT_EQ(scenario->failing_navigations.size(), 2u);
  EXPECT_EQ(scenario->failing_navigations[0].url_prefix, "https://app.example/");
  EXPECT_EQ(scenario->failing_navigations[0].status,
            wv::COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED);
  EXPECT_FALSE(scenario->failing_navigations[0].once);
  EXPECT_EQ(scenario->failing_navigations[1].status, wv::COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT);
  EXPECT_TRUE(scenario->failing_navigations[1].once);
  ASSERT_EQ(scenario->steps.size(), 1u);
  // close-parent sits on the seventh line after five setup lines and one blank line, so the number
  // proves that skipped lines are counted.
  EXPECT_EQ(scenario->steps[0].line, 7);
}

// A scenario that must be refused, and the exact message parse_scenario must return for it.
struct ErrorCase {
  const char* text;
  const char* message;
};

TEST(StandInScenario, RefusesWhatItCannotPlayAndNamesTheLine) {
  const ErrorCase cases[] = {
      {"dance", "scenario line 1: unknown step: dance"},
      {"wait", "scenario line 1: wrong number of words for wait"},
      {"wait soon", "scenario line 1: bad milliseconds: soon"},
      {"await lunch", "scenario line 1: unknown thing to await: lunch"},
      {"note \"open", "scenario line 1: a string is not closed"},
      {R"(note "\q")", "scenario line 1: unknown escape \\q"},
      {R"(note "\u12")", "scenario line 1: a \\u escape needs four hex digits"},
      {"request GET http://a/ sideways", "scenario line 1: unknown resource context: sideways"},
      {"request GET http://a/ header NoColon", "scenario line 1: a header needs a colon"},
      {"process-failed tired", "scenario line 1: unknown process failure: tired"},
      {"environment fail 0", "scenario line 1: expected a failing HRESULT such as 0x80070002"},
      {"\n\nnavigation https://a/ fail slowly",
       "scenario line 3: unknown web error status: slowly"},
      {"script-dialog shout https://a/ \"hi\"", "scenario line 1: unknown script dialog: shout"},
      {"context-menu cut :submenu", "scenario line 1: bad menu item: :submenu"},
      {"context-menu cut copy:separator", "scenario line 1: bad menu item: copy:separator"},
      {"context-menu more:flyout", "scenario line 1: bad menu item: more:flyout"},
      {"runtime ICoreWebView2_23",
       "scenario line 1: expected runtime ICoreWebView2 or ICoreWebView2_2 ... ICoreWebView2_22"},
      {"runtime ICoreWebView2_1",
       "scenario line 1: expected runtime ICoreWebView2 or ICoreWebView2_2 ... ICoreWebView2_22"},
      {"request GET http://a/ fetch source elsewhere",
       "scenario line 1: expected source page|frame|shared-worker|service-worker"},
      {"frame-navigation https://a/ fail slowly",
       "scenario line 1: expected frame-navigation <url> [fail <status>]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto scenario = parse_scenario(c.text);
    // error() may only be read when no value is held, so this must be an ASSERT that stops the
    // test rather than an EXPECT that would go on to read it.
    ASSERT_FALSE(scenario.has_value());
    EXPECT_EQ(scenario.error(), c.message);
  }
}

}  // namespace
}  // namespace standin
