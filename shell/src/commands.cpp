#include "commands.hpp"

#include "configuration.hpp"
#include "platform/plugins/opener.hpp"
#include "platform/system.hpp"
#include "platform/window.hpp"

namespace halvorine {
namespace {

using nlohmann::json;

// How a value that should have been a string is named in the error, e.g. "integer `5`".
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "unexpected value";
  }
}

}  // namespace

platform::Result<std::string> decode_url_argument(const platform::InvokeBody& body) {
  const json* args = std::get_if<json>(&body);
  if (!args)
    return platform::fail(
        "command open_url expected a value for key url but the IPC call used a bytes payload");
  if (!args->is_object()) return platform::fail("command open_url missing required key url");
  auto url = args->find("url");
  if (url == args->end()) return platform::fail("command open_url missing required key url");
  if (!url->is_string())
    return platform::fail("invalid type: " + describe(*url) + ", expected a string");
  return url->get<std::string>();
}

bool dispatch(platform::Invocation invocation, const UrlOpener& open_url) {
  const std::string& name = invocation.name;
  platform::Responder& responder = invocation.responder;

  // Window commands read no argument, act on the calling window, and report nothing back:
  // errors of the window shell are dropped.
  struct WindowCommand {
    std::string_view name;
    platform::Result<> (*act)(platform::Window&);
  };
  static constexpr WindowCommand kWindowCommands[] = {
      {"close_app", [](platform::Window& w) { return w.request_close(); }},
      {"minimize_app", [](platform::Window& w) { return w.set_minimized(true); }},
      {"show_window", [](platform::Window& w) { return w.set_visible(true); }},
      {"start_drag", [](platform::Window& w) { return w.begin_move_drag(); }},
  };
  for (const WindowCommand& command : kWindowCommands) {
    if (command.name != name) continue;
    (void)command.act(invocation.webview.window());
    responder.resolve("null");
    return true;
  }

  if (name == "open_url") {
    auto url = decode_url_argument(invocation.body);
    if (!url) {
      responder.reject("invalid args `url` for command `open_url`: " + url.error().message);
      return true;
    }
    // The remote application, or whatever got into it, must not start any program that the
    // desktop has a scheme for: the URL leaves only as the opener plugin's links do.
    static const platform::ScopeLists openable = openable_urls();
    if (!platform::plugins::opener_scope_allows(openable, *url, std::nullopt)) {
      responder.reject("Not allowed to open url " + *url);
      return true;
    }
    open_url(*url);
    responder.resolve("null");
    return true;
  }
  return false;
}

bool handle_command(platform::Invocation invocation) {
  // Handed over without waiting, and at a rate no page can push up (platform::hand_to_desktop).
  static const UrlOpener system_opener = [](const std::string& url) {
    (void)platform::hand_to_desktop(url);
  };
  return dispatch(std::move(invocation), system_opener);
}

}  // namespace halvorine
