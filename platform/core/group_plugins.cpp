/*
 * Builds the three built-in command groups (app, window and webview) as plugins. Each group is a
 * table from command name to a Command, and serve() wraps that table in a handler that looks the
 * command up, runs it and sends its JSON answer or its failure through the invocation's responder.
 * Small builders compose the Commands: query reads the calling window, ask adds the check for the
 * optional WindowQueries, and geometry_query, flag_query, monitors_query and action turn one
 * backend call's result into JSON or null. builtin_groups() returns the three plugins.
 */
#include <functional>
#include <map>

#include "platform/command_groups.hpp"
#include "platform/plugins/groups.hpp"
#include "platform/window.hpp"

namespace platform::plugins {
namespace {

using nlohmann::json;

// One command of a group: its answer as a JSON value, or the failure to send back.
using Command = std::function<Result<json>(Invocation&, const Context&)>;
using CommandTable = std::map<std::string_view, Command, std::less<>>;

// A plugin that serves the commands of `table`; any other command of the group is not found.
Plugin serve(std::string_view group, CommandTable table) {
  // The second member is left empty, so these groups inject no page script.
  return Plugin{std::string(group),
                {},
                [table = std::move(table)](std::string_view command, Invocation& invocation,
                                           const Context& context) {
                  // The std::less<> comparator lets a string_view command be looked up without
                  // first building a std::string.
                  auto found = table.find(command);
                  // Returning false leaves the invocation unanswered here and reports the command
                  // as not handled by this group.
                  if (found == table.end()) return false;
                  Result<json> answer = found->second(invocation, context);
                  if (answer) {
                    // The answer goes out as serialised JSON text: a true flag resolves as "true",
                    // and a null answer as "null".
                    invocation.responder.resolve(answer->dump());
                  } else {
                    invocation.responder.reject(answer.error().message);
                  }
                  // Answers and failures both count as handled, since the responder has been used
                  // either way.
                  return true;
                }};
}

// Formats the version as semver text: 1.2.3 with pre-release "beta" and build "7" gives
// "1.2.3-beta+7". An empty part is left out together with its separator.
std::string version_text(const SemanticVersion& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre_release.empty()) text += "-" + version.pre_release;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

json to_json(const PhysicalPosition& position) { return {{"x", position.x}, {"y", position.y}}; }
json to_json(const PhysicalSize& size) { return {{"width", size.width}, {"height", size.height}}; }

json to_json(const Monitor& monitor) {
  // A monitor without a name answers null for that key rather than leaving the key out.
  return {{"name", monitor.name ? json(*monitor.name) : json(nullptr)},
          {"position", to_json(monitor.position)},
          {"size", to_json(monitor.size)},
          {"work_area",
           {{"position", to_json(monitor.work_area_position)},
            {"size", to_json(monitor.work_area_size)}}},
          {"scale_factor", monitor.scale_factor}};
}

json monitor_at(const Monitors& monitors, std::optional<std::size_t> index) {
  // An absent index, or one past the end of the list, answers null, so a backend that cannot tell
  // the current or primary monitor still answers.
  if (!index || *index >= monitors.all.size()) return nullptr;
  return to_json(monitors.all[*index]);
}

// The bounds are half-open: a point on the left or top edge is inside, but one on the right or
// bottom edge is not, so two adjoining monitors never both claim a point.
bool contains(const Monitor& monitor, double x, double y) {
  // The position is widened to double before the size is added, so each edge is compared in the
  // point's own type.
  return x >= monitor.position.x && y >= monitor.position.y &&
         x < static_cast<double>(monitor.position.x) + monitor.size.width &&
         y < static_cast<double>(monitor.position.y) + monitor.size.height;
}

// Commands act on the window that owns the invoking web view, not on any window named in the
// arguments.
Window& calling_window(Invocation& invocation) { return invocation.webview.window(); }

// A command that only reads the calling window.
template <class Read>
Command query(Read read) {
  // The context is ignored: `read` sees only the calling window, and its result is the command's
  // answer.
  return [read](Invocation& invocation, const Context&) -> Result<json> {
    return read(calling_window(invocation));
  };
}

// A command that reads what only a backend with the optional queries can tell.
template <class Read>
Command ask(Read read) {
  return query([read](Window& window) -> Result<json> {
    const WindowQueries* queries = window.queries();
    // A backend without WindowQueries fails the command instead of guessing an answer.
    if (!queries) return fail("this window cannot answer that on this platform");
    return read(*queries);
  });
}

Command geometry_query(json (*pick)(const WindowGeometry&)) {
  return ask([pick](const WindowQueries& window) -> Result<json> {
    auto geometry = window.geometry();
    // A failing geometry call passes its error on unchanged, so the page sees the backend's own
    // message.
    if (!geometry) return std::unexpected(geometry.error());
    return pick(*geometry);
  });
}

Command flag_query(bool WindowFlags::*flag) {
  // `flag` points at one bool member of WindowFlags, so each is_* command below is the same query
  // over a different field.
  return ask([flag](const WindowQueries& window) -> Result<json> { return window.flags().*flag; });
}

Command monitors_query(json (*pick)(const Monitors&)) {
  return ask([pick](const WindowQueries& window) -> Result<json> {
    auto monitors = window.monitors();
    if (!monitors) return std::unexpected(monitors.error());
    return pick(*monitors);
  });
}

// A command that changes the calling window and answers null.
Command action(Result<> (Window::*act)()) {
  // `act` is called through a member-function pointer on the calling window; on success the
  // command answers null.
  return query([act](Window& window) -> Result<json> {
    auto done = (window.*act)();
    if (!done) return std::unexpected(done.error());
    return nullptr;
  });
}

Result<json> monitor_from_point(Invocation& invocation, const Context&) {
  // A bytes payload leaves args null, and, like a non-object body, that makes both coordinates
  // missing.
  const json* args = std::get_if<json>(&invocation.body);
  auto number = [&](const char* key) -> std::optional<double> {
    if (!args || !args->is_object()) return std::nullopt;
    auto member = args->find(key);
    if (member == args->end() || !member->is_number()) return std::nullopt;
    // Integer and fractional JSON numbers are both accepted, converted to double.
    return member->get<double>();
  };
  const std::optional<double> x = number("x");
  const std::optional<double> y = number("y");
  // Both coordinates must be present: {"x": 10} fails before the backend is asked anything.
  if (!x || !y)
    return fail("invalid args for command window.monitor_from_point: x and y must be numbers");
  const WindowQueries* queries = calling_window(invocation).queries();
  if (!queries) return fail("this window cannot answer that on this platform");
  auto monitors = queries->monitors();
  if (!monitors) return std::unexpected(monitors.error());
  // Monitors are tried in the backend's order and the first one containing the point wins; a point
  // on no monitor answers null.
  for (const Monitor& monitor : monitors->all) {
    if (contains(monitor, *x, *y)) return to_json(monitor);
  }
  return nullptr;
}

}  // namespace

Plugin app_group() {
  // from_config builds a command that answers from the application configuration alone, without
  // touching any window.
  auto from_config = [](json (*pick)(const AppConfiguration&)) -> Command {
    return [pick](Invocation&, const Context& context) -> Result<json> {
      return pick(context.config);
    };
  };
  return serve(
      group_names::app,
      {
          {"version",
           from_config([](const AppConfiguration& c) -> json { return version_text(c.version); })},
          {"name", from_config([](const AppConfiguration& c) -> json { return c.product_name; })},
          {"identifier",
           from_config([](const AppConfiguration& c) -> json { return c.identifier; })},
          {"platform_version",
           [](Invocation&, const Context&) -> Result<json> { return kPlatformVersion; }},
          // The program is not installed from a package the platform knows of.
          {"bundle_type", [](Invocation&, const Context&) -> Result<json> { return nullptr; }},
      });
}

Plugin window_group() {
  return serve(
      group_names::window,
      {
          {"list", query([](Window& window) -> Result<json> {
             json labels = json::array();
             // Lists the labels of every window of the application, not only the caller's, in the
             // order application_windows() gives them.
             for (Window* each : window.application_windows()) labels.push_back(each->label());
             return labels;
           })},
          {"scale_factor",
           geometry_query([](const WindowGeometry& g) -> json { return g.scale_factor; })},
          {"inner_position",
           geometry_query([](const WindowGeometry& g) { return to_json(g.inner_position); })},
          {"outer_position",
           geometry_query([](const WindowGeometry& g) { return to_json(g.outer_position); })},
          {"inner_size",
           geometry_query([](const WindowGeometry& g) { return to_json(g.inner_size); })},
          {"outer_size",
           geometry_query([](const WindowGeometry& g) { return to_json(g.outer_size); })},
          {"is_fullscreen", flag_query(&WindowFlags::fullscreen)},
          {"is_minimized", flag_query(&WindowFlags::minimized)},
          {"is_maximized", flag_query(&WindowFlags::maximized)},
          {"is_focused", flag_query(&WindowFlags::focused)},
          {"is_decorated", flag_query(&WindowFlags::decorated)},
          {"is_resizable", flag_query(&WindowFlags::resizable)},
          {"is_maximizable", flag_query(&WindowFlags::maximizable)},
          {"is_minimizable", flag_query(&WindowFlags::minimizable)},
          {"is_closable", flag_query(&WindowFlags::closable)},
          {"is_visible", flag_query(&WindowFlags::visible)},
          {"is_enabled", flag_query(&WindowFlags::enabled)},
          {"is_always_on_top", flag_query(&WindowFlags::always_on_top)},
          {"title",
           ask([](const WindowQueries& window) -> Result<json> { return window.title(); })},
          {"theme", ask([](const WindowQueries& window) -> Result<json> {
             // Any theme other than dark is reported as "light".
             return window.theme() == Theme::dark ? "dark" : "light";
           })},
          {"current_monitor",
           monitors_query([](const Monitors& m) { return monitor_at(m, m.current); })},
          {"primary_monitor",
           monitors_query([](const Monitors& m) { return monitor_at(m, m.primary); })},
          {"available_monitors", monitors_query([](const Monitors& m) {
             // Lists every monitor in the backend's order; with no monitors the answer is an empty
             // array, not null.
             json all = json::array();
             for (const Monitor& monitor : m.all) all.push_back(to_json(monitor));
             return all;
           })},
          {"monitor_from_point", monitor_from_point},
          {"cursor_position", ask([](const WindowQueries& window) -> Result<json> {
             auto position = window.cursor_position();
             if (!position) return std::unexpected(position.error());
             return to_json(*position);
           })},
          {"toggle_maximize", action(&Window::toggle_maximize)},
          {"close", action(&Window::request_close)},
          {"minimize", query([](Window& window) -> Result<json> {
             // Passes true rather than toggling as toggle_maximize does, so minimize only ever
             // asks for the minimized state.
             auto done = window.set_minimized(true);
             if (!done) return std::unexpected(done.error());
             return nullptr;
           })},
          {"start_dragging", action(&Window::begin_move_drag)},
      });
}

Plugin webview_group() {
  // Unlike the window commands, these read the invoking web view itself, so position and size are
  // the view's bounds, not its window's.
  auto bounds_query = [](json (*pick)(const WebViewBounds&)) -> Command {
    return [pick](Invocation& invocation, const Context&) -> Result<json> {
      auto bounds = invocation.webview.bounds();
      if (!bounds) return std::unexpected(bounds.error());
      return pick(*bounds);
    };
  };
  return serve(
      group_names::webview,
      {
          {"list", query([](Window& window) -> Result<json> {
             json views = json::array();
             // Walks every window and then each of its views, pairing each web view's label with
             // its window's label.
             for (Window* each : window.application_windows()) {
               for (WebView* view : each->web_views()) {
                 views.push_back({{"label", view->label()}, {"window_label", each->label()}});
               }
             }
             return views;
           })},
          {"position", bounds_query([](const WebViewBounds& b) { return to_json(b.position); })},
          {"size", bounds_query([](const WebViewBounds& b) { return to_json(b.size); })},
          {"toggle_devtools",
           [](Invocation& invocation, const Context&) -> Result<json> {
             // Toggling devtools answers null on success and passes the backend's error on
             // otherwise.
             auto done = invocation.webview.toggle_devtools();
             if (!done) return std::unexpected(done.error());
             return nullptr;
           }},
      });
}

// The groups are returned in the order app, window, webview.
std::vector<Plugin> builtin_groups() {
  std::vector<Plugin> groups;
  groups.push_back(app_group());
  groups.push_back(window_group());
  groups.push_back(webview_group());
  return groups;
}

}  // namespace platform::plugins
