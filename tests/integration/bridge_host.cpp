// A small program on the platform layer whose own page drives the script-to-native bridge and
// checks every answer. It prints one line per case and exits non-zero if any case failed, or if
// the page never reported (the test's timeout catches that).

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bridge_test_assets/embedded_assets.hpp"
#include "page_report.hpp"
#include "platform/app.hpp"

namespace {

using nlohmann::json;

// Counts every call that reaches handle, including the call that asks for the count: the third
// call to reach handle is answered 3.
int invocations_seen = 0;
// Stays -1 if the report never arrives, so the final check in main fails.
int failures = -1;  // until the page reports
// Responders of keep calls, held unanswered until drop_kept destroys them.
std::vector<platform::Responder> kept;

platform::Context make_context() {
  platform::AppConfiguration config;
  config.product_name = "bridge-host";
  config.identifier = "test.platform.bridge-host";
  config.with_global_bridge = true;
  // A host under .invalid, a name that never resolves.
  config.remote_url = "https://remote.invalid";
  platform::WindowDefinition window;
  window.title = "bridge host";
  window.incognito = true;
  config.windows = {window};

  platform::AccessPolicy policy;
  // Each grant names only its window; its other fields keep their defaults.
  platform::GrantEntry local;
  local.windows = {"main"};
  policy.app_commands = {local};
  policy.allowed["probe.granted"] = {local};
  platform::GrantEntry elsewhere;
  elsewhere.windows = {"other"};
  // Granted only in a window labelled "other", so the page can check a refusal that depends on the
  // window.
  policy.allowed["probe.other_window"] = {elsewhere};
  return platform::Context{std::move(config), std::move(policy), bridge_test::embedded_assets()};
}

bool handle(platform::Invocation invocation) {
  ++invocations_seen;
  const std::string& name = invocation.name;
  // Answers which body kind arrived: a bytes body [1, 2] gives {"bytes":[1,2]}, and a JSON body
  // {"a":1} gives {"json":{"a":1}}.
  if (name == "echo") {
    json seen;
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&invocation.body)) {
      seen = {{"bytes", *bytes}};
    } else {
      seen = {{"json", std::get<json>(invocation.body)}};
    }
    invocation.responder.resolve(seen.dump());
    return true;
  }
  if (name == "length") {
    // Expects a JSON body whose text is a string. size() counts the bytes of the UTF-8 string, so
    // "héllo" is answered 6.
    const json& args = std::get<json>(invocation.body);
    invocation.responder.resolve(
        std::to_string(args.at("text").get_ref<const std::string&>().size()));
    return true;
  }
  if (name == "count") {
    invocation.responder.resolve(std::to_string(invocations_seen));
    return true;
  }
  if (name == "silent") return true;  // claims the call, never answers
  if (name == "keep") {
    kept.push_back(std::move(invocation.responder));
    return true;
  }
  if (name == "drop_kept") {
    kept.clear();
    invocation.responder.resolve("null");
    return true;
  }
  if (name == "report") {
    const json& report = std::get<json>(invocation.body);
    // failures takes whatever print_page_report returns for the page's results array.
    failures = print_page_report(report.at("results"));
    invocation.responder.resolve("null");
    (void)invocation.webview.window().request_close();
    return true;
  }
  return false;
}

}  // namespace

int main() {
  platform::Builder builder = platform::Builder::with_defaults();
  // The probe plugin answers only its granted command and returns false for every other.
  builder.plugin(platform::Plugin{
      "probe",
      {},
      [](std::string_view command, platform::Invocation& invocation, const platform::Context&) {
        if (command != "granted") return false;
        invocation.responder.resolve("\"granted\"");
        return true;
      }});
  builder.invoke_handler(handle);
  auto app = std::move(builder).build(make_context());
  if (!app) {
    std::fprintf(stderr, "bridge_host: %s\n", app.error().message.c_str());
    // 2 marks a failed build, apart from 1 for failed cases.
    return 2;
  }
  int status = app->run();
  // Prints "-1 failed" if the page never reported.
  std::printf("%d failed\n", failures);
  std::fflush(stdout);
  // Passes only when run returned 0 and the page reported zero failures.
  return status == 0 && failures == 0 ? 0 : 1;
}
