// Halvorine's bridge under load: the product's context, command handler and setup step (as
// shell/src/main.cpp puts them together), with a page of its own in place of the loader page.
// The page times `show_window`, a window command the policy refuses and a name no handler
// knows (see bench.js); `bench_mark` starts
// a phase of the native timing and `bench_report` hands over the page's figures, which this
// program prints as one JSON line before it closes the window.

#include <webkit2/webkit2.h>

#include <cstdio>
#include <optional>

#include "app_context.hpp"
#include "bench_bridge_assets/embedded_assets.hpp"
#include "bridge/arrivals.hpp"
#include "commands.hpp"
#include "platform/app.hpp"
#include "platform/plugins/opener.hpp"
#include "platform/thread.hpp"
#include "setup.hpp"

namespace {

constexpr const char* kMarkCommand = "bench_mark";
constexpr const char* kReportCommand = "bench_report";

bench::ArrivalLog arrivals;

platform::Context bench_context() {
  // Built as Halvorine's own start-up builds it: on a short-lived 8 MiB thread, joined at once.
  std::optional<platform::Context> context;
  auto started = platform::run_on_thread_and_join(
      "build-context", 8 * 1024 * 1024, [&] { context.emplace(halvorine::make_context()); });
  if (!started) platform::fatal("cannot build the context: " + started.error().message);
  context->assets = bench_bridge::embedded_assets();
  if (context->policy.app_commands_governed) {
    // Only the report needs a grant of its own; the timed commands meet the product's policy.
    platform::GrantEntry local;
    local.windows = {"main"};
    context->policy.allowed[kMarkCommand] = {local};
    context->policy.allowed[kReportCommand] = {local};
  }
  return std::move(*context);
}

// A string argument of the benchmark's own commands; "" when the page sent none.
std::string string_argument(const platform::InvokeBody& body, const char* key) {
  const auto* args = std::get_if<nlohmann::json>(&body);
  if (!args || !args->is_object()) return {};
  auto value = args->find(key);
  return value != args->end() && value->is_string() ? value->get<std::string>() : std::string();
}

// Every bridge message's arrival, before the platform decodes it: refused calls never reach a
// command handler, yet their round trips are timed as well.
gboolean on_any_bridge_message(GSignalInvocationHint*, guint, const GValue*, gpointer) {
  arrivals.arrived();
  return TRUE;
}

void time_every_bridge_message() {
  // A class's signals exist once the class does; the reference is kept for the whole run.
  g_type_class_ref(WEBKIT_TYPE_USER_CONTENT_MANAGER);
  guint signal =
      g_signal_lookup("script-message-with-reply-received", WEBKIT_TYPE_USER_CONTENT_MANAGER);
  if (signal == 0) platform::fatal("the engine has no script-message-with-reply-received signal");
  g_signal_add_emission_hook(signal, 0, on_any_bridge_message, nullptr, nullptr);
}

bool handle(platform::Invocation invocation) {
  const std::string& name = invocation.name;
  if (name != kMarkCommand && name != kReportCommand) {
    return halvorine::handle_command(std::move(invocation));
  }
  if (name == kMarkCommand) {
    arrivals.mark_after_arrival(string_argument(invocation.body, "label"));
    invocation.responder.resolve("null");
    return true;
  }
  std::printf("%s\n", arrivals.report(string_argument(invocation.body, "result")).c_str());
  std::fflush(stdout);
  invocation.responder.resolve("null");
  (void)invocation.webview.window().request_close();
  return true;
}

}  // namespace

int main() {
  time_every_bridge_message();
  platform::Builder builder = platform::Builder::with_defaults();
  builder.plugin(platform::plugins::opener());
  builder.invoke_handler(handle);
  builder.setup(halvorine::setup);
  auto app = std::move(builder).build(bench_context());
  if (!app) platform::fatal("error while running the application: " + app.error().message);
  return app->run();
}
