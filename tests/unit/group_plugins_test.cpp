// The built-in groups that the platform serves, through the real bridge under Halvorine's policy
// and configuration, against a fake window whose answers the test sets.

#include <gtest/gtest.h>

#include "bridge.hpp"
#include "configuration.hpp"
#include "fake_window.hpp"
#include "halvorine_policy.hpp"
#include "platform/command_groups.hpp"
#include "platform/plugins/groups.hpp"

namespace {

using nlohmann::json;

// Fields in order: name, position, size, work-area position, work-area size, scale factor, as the
// JSON in the first test shows. kLeft leaves a 32-pixel strip above its work area. kRight has no
// name and serializes it as null.
const platform::Monitor kLeft{"Left-1", {0, 0}, {1920, 1080}, {0, 32}, {1920, 1048}, 1};
const platform::Monitor kRight{std::nullopt, {1920, 0}, {2560, 1440}, {1920, 0}, {2560, 1440}, 2};

// The real Bridge under Halvorine's access policy. The application handler claims nothing, so
// every answer comes from the built-in groups or from the bridge's own refusals.
struct GroupsThroughBridge : ::testing::Test {
  platform::Context context{halvorine::make_configuration(), {}, platform::AssetTable({})};
  std::vector<platform::Plugin> plugins = platform::plugins::builtin_groups();
  platform::InvokeHandler handler = [](platform::Invocation) { return false; };
  std::unique_ptr<platform::detail::Bridge> bridge;
  fakes::FakeWindow window{"main"};

  void SetUp() override {
    // The policy is set here, before the Bridge below is built from this context.
    context.policy = halvorine::make_access_policy(context.config.remote_url);
    bridge =
        std::make_unique<platform::detail::Bridge>(context, plugins, handler, "app://localhost");
    // Scale 2, inner position (10,20), outer position (8,4), inner size 2000x1200 and outer size
    // 2004x1216, which are the values the rows expect back.
    window.geometry_value = {2, {10, 20}, {8, 4}, {2000, 1200}, {2004, 1216}};
    window.flags_value.maximized = true;
    window.flags_value.closable = true;
    window.title_value = "Halvorine";
    window.theme_value = platform::Theme::dark;
    // The two indices make kLeft the primary monitor and kRight the one the window is on, as the
    // rows expect.
    window.monitors_value = {{kLeft, kRight}, 0, 1};
    window.cursor_value = {300, 400};
    window.view().bounds_value = {{0, 0}, {2000, 1200}};
  }

  // Wraps the command and args in the {"cmd","args"} envelope, sends it from the local origin and
  // expects exactly one answer. With no answer it returns a default Answer, so the row checks fail
  // instead of reading past the log.
  platform::Answer call(const std::string& command, const json& args = json::object()) {
    fakes::AnswerLog log;
    bridge->invoke(window.view(), "app://localhost", json{{"cmd", command}, {"args", args}}.dump(),
                   log.responder());
    EXPECT_EQ(log.answers.size(), 1u);
    return log.answers.empty() ? platform::Answer{} : log.answers[0];
  }
};

// Pay attention to the two refusals: window.set_size is refused by the ACL even though the window
// group does not offer it, while app.register_listener and menu.new are granted but not offered
// and read "not found". monitor_from_point at (2000, 10.5) lies within kRight, which starts at x =
// 1920.
TEST_F(GroupsThroughBridge, AnswerWhatTheWindowAndTheConfigurationSay) {
  const json left = {
      {"name", "Left-1"},
      {"position", {{"x", 0}, {"y", 0}}},
      {"size", {{"width", 1920}, {"height", 1080}}},
      {"work_area",
       {{"position", {{"x", 0}, {"y", 32}}}, {"size", {{"width", 1920}, {"height", 1048}}}}},
      {"scale_factor", 1.0}};
  const json right = {
      {"name", nullptr},
      {"position", {{"x", 1920}, {"y", 0}}},
      {"size", {{"width", 2560}, {"height", 1440}}},
      {"work_area",
       {{"position", {{"x", 1920}, {"y", 0}}}, {"size", {{"width", 2560}, {"height", 1440}}}}},
      {"scale_factor", 2.0}};
  struct Row {
    const char* what;
    std::string command;
    json args;
    bool ok;
    json answer;
    // Defaults to empty, so a query row also asserts that the window was asked to do nothing.
    std::vector<std::string> requests = {};
  };
  const std::vector<Row> rows = {
      {"the program's version", "app.version", {}, true, "2.1.0"},
      {"its name", "app.name", {}, true, "halvorine"},
      {"its identifier", "app.identifier", {}, true, "com.tarvessa.halvorine"},
      {"the platform's version",
       "app.platform_version",
       {},
       true,
       std::string(platform::kPlatformVersion)},
      {"no known installer", "app.bundle_type", {}, true, nullptr},
      {"granted but not offered",
       "app.register_listener",
       {},
       false,
       "Command app.register_listener not found"},
      {"the windows by label", "window.list", {}, true, {"main"}},
      {"scale factor", "window.scale_factor", {}, true, 2.0},
      {"inner position", "window.inner_position", {}, true, {{"x", 10}, {"y", 20}}},
      {"outer position", "window.outer_position", {}, true, {{"x", 8}, {"y", 4}}},
      {"inner size", "window.inner_size", {}, true, {{"width", 2000}, {"height", 1200}}},
      {"outer size", "window.outer_size", {}, true, {{"width", 2004}, {"height", 1216}}},
      {"a set flag", "window.is_maximized", {}, true, true},
      {"a clear flag", "window.is_fullscreen", {}, true, false},
      {"another set flag", "window.is_closable", {}, true, true},
      {"title", "window.title", {}, true, "Halvorine"},
      {"theme", "window.theme", {}, true, "dark"},
      {"the monitor the window is on", "window.current_monitor", {}, true, right},
      {"the primary monitor", "window.primary_monitor", {}, true, left},
      {"every monitor", "window.available_monitors", {}, true, {left, right}},
      {"the monitor at a point",
       "window.monitor_from_point",
       {{"x", 2000}, {"y", 10.5}},
       true,
       right},
      {"a point on no monitor", "window.monitor_from_point", {{"x", -5}, {"y", 10}}, true, nullptr},
      {"a point without numbers",
       "window.monitor_from_point",
       {{"x", "1"}},
       false,
       "invalid args for command window.monitor_from_point: x and y must be numbers"},
      {"cursor position", "window.cursor_position", {}, true, {{"x", 300}, {"y", 400}}},
      {"maximise toggle", "window.toggle_maximize", {}, true, nullptr, {"toggle_maximize"}},
      {"close", "window.close", {}, true, nullptr, {"request_close"}},
      {"minimise", "window.minimize", {}, true, nullptr, {"set_minimized(true)"}},
      {"move", "window.start_dragging", {}, true, nullptr, {"begin_move_drag"}},
      {"the web views with their windows",
       "webview.list",
       {},
       true,
       {{{"label", "main"}, {"window_label", "main"}}}},
      {"web view position", "webview.position", {}, true, {{"x", 0}, {"y", 0}}},
      {"web view size", "webview.size", {}, true, {{"width", 2000}, {"height", 1200}}},
      {"developer tools toggle", "webview.toggle_devtools", {}, true, nullptr, {"toggle_devtools"}},
      {"a granted group that is not offered", "menu.new", {}, false, "Command menu.new not found"},
      {"an ungranted window command stays refused",
       "window.set_size",
       {},
       false,
       "Command window.set_size not allowed by ACL"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Cleared on each row so that requests from earlier rows do not count.
    window.requests.clear();
    platform::Answer answer = call(row.command, row.args);
    EXPECT_EQ(answer.ok, row.ok);
    // Compares parsed JSON, not text, so key order in the serialized answer does not matter.
    EXPECT_EQ(json::parse(answer.json), row.answer);
    EXPECT_EQ(window.requests, row.requests);
  }
}

TEST_F(GroupsThroughBridge, ReportTheWindowShellsFailure) {
  // The fake refuses the request. The bridge answers with a failure whose JSON is the shell's own
  // message as a string.
  window.fail_requests = true;
  platform::Answer answer = call("window.start_dragging");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, json("window shell refused").dump());
}

// A backend without the optional queries: pages are told so, and the commands every backend
// has still act.
TEST_F(GroupsThroughBridge, RefuseTheQueriesOfAWindowThatHasNone) {
  // Every query fails with one fixed message, and monitor_from_point fails even with valid
  // numbers. minimize still acts, and it is the only request recorded, so the refused queries sent
  // the window nothing.
  window.answers_queries = false;
  for (const char* command : {"window.title", "window.is_maximized", "window.inner_size",
                              "window.current_monitor", "window.cursor_position"}) {
    SCOPED_TRACE(command);
    platform::Answer answer = call(command);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, json("this window cannot answer that on this platform").dump());
  }
  platform::Answer answer = call("window.monitor_from_point", {{"x", 1}, {"y", 1}});
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(call("window.minimize").ok);
  EXPECT_EQ(window.requests, std::vector<std::string>{"set_minimized(true)"});
}

// A command counts as offered when its plugin's handler returns true for it. The order is that of
// group->commands, and the vector comparison checks it. The x/y args give monitor_from_point valid
// numbers. A plugin missing from the map fails the ASSERT, but a map entry with no plugin goes
// unnoticed.
TEST(BuiltinGroups, OfferExactlyTheseCommandsOfTheirGroups) {
  const std::map<std::string, std::vector<std::string>> offered = {
      {"app", {"version", "name", "identifier", "platform_version", "bundle_type"}},
      {"window",
       {"list",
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
        "start_dragging"}},
      {"webview", {"list", "position", "size", "toggle_devtools"}},
  };
  const platform::Context context{halvorine::make_configuration(), {}, platform::AssetTable({})};
  for (const platform::Plugin& plugin : platform::plugins::builtin_groups()) {
    SCOPED_TRACE(plugin.name);
    const platform::CommandGroup* group = platform::find_command_group(plugin.name);
    ASSERT_NE(group, nullptr);
    std::vector<std::string> answered;
    for (std::string_view command : group->commands) {
      // A fresh window and log for each command keep one command's effects out of the next.
      fakes::FakeWindow window("main");
      fakes::AnswerLog log;
      platform::Invocation invocation{
          std::string(command), json{{"x", 0}, {"y", 0}}, window.view(), log.responder(), {}};
      if (plugin.handler(command, invocation, context)) answered.emplace_back(command);
    }
    ASSERT_TRUE(offered.contains(plugin.name));
    EXPECT_EQ(answered, offered.at(plugin.name));
  }
}

}  // namespace
