// Runs Halvorine's setup step on the real platform, with Halvorine's configuration changed as the
// mode says, and its own page in the window:
//   main         the window exists: setup succeeds and the page gets the bridge script's
//                functions, which the page calls and reports on
//   no-main      no window is created at start
//   other-label  the only window is labelled "other"
// The last two must end in the fatal path (abnormal termination with one diagnostic).

#include <cstdio>
#include <cstring>

#include "configuration.hpp"
#include "halvorine/icon.hpp"
#include "halvorine_policy.hpp"
#include "platform/app.hpp"
#include "setup.hpp"
#include "setup_test_assets/embedded_assets.hpp"

namespace {

using nlohmann::json;
json calls = json::array();
bool reported = false;

bool record(platform::Invocation invocation) {
  if (invocation.name == "report") {
    std::printf("%s\n", std::get<json>(invocation.body).dump().c_str());
    std::printf("calls %s\n", calls.dump().c_str());
    reported = true;
    invocation.responder.resolve("null");
    (void)invocation.webview.window().request_close();
    return true;
  }
  const json* args = std::get_if<json>(&invocation.body);
  calls.push_back({invocation.name, args ? *args : json("bytes")});
  invocation.responder.resolve("null");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "main";
  platform::AppConfiguration config = halvorine::make_configuration();
  config.windows.front().incognito = true;
  if (std::strcmp(mode, "no-main") == 0) config.windows.front().create = false;
  if (std::strcmp(mode, "other-label") == 0) config.windows.front().label = "other";

  platform::Builder builder = platform::Builder::with_defaults();
  builder.invoke_handler(record);
  int setups = 0;
  builder.setup([&](platform::App& app) {
    ++setups;
    auto result = halvorine::setup(app);
    std::printf("setup %s\n", result ? "succeeded" : "failed");
    return result;
  });
  platform::AccessPolicy policy = halvorine::make_access_policy(config.remote_url);
  auto app = std::move(builder).build(
      platform::Context{std::move(config), std::move(policy), setup_test::embedded_assets()});
  if (!app) return 2;
  int status = app->run();
  std::printf("setup ran %d time(s); exit %d\n", setups, status);
  return status == 0 && reported && setups == 1 ? 0 : 1;
}
