// Halvorine: a borderless window that shows the remote application through the embedded loader
// page. Start here: the start-up sequence below is the whole program; the platform's event loop
// owns the process once it runs.

#include <cstdlib>
#include <optional>

#include "app_context.hpp"
#include "commands.hpp"
#include "platform/app.hpp"
#include "platform/plugins/opener.hpp"
#include "platform/thread.hpp"
#include "setup.hpp"

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Start-up builds the context on a short-lived thread with an 8 MiB stack and joins it at once;
// that is the order the program starts in, not a need of the context's size (under 1 KiB).
platform::Context build_context() {
  std::optional<platform::Context> context;
  auto started = platform::run_on_thread_and_join(
      "build-context", kContextStackBytes, [&] { context.emplace(halvorine::make_context()); });
  if (!started)
    platform::fatal("unable to create thread with 8MiB stack: " + started.error().message);
  return std::move(*context);
}

}  // namespace

int main() {
  platform::Builder builder = platform::Builder::with_defaults();
  builder.plugin(platform::plugins::opener());
  builder.invoke_handler(halvorine::handle_command);
  builder.setup(halvorine::setup);

  auto app = std::move(builder).build(build_context());
  if (!app) platform::fatal("error while running the application: " + app.error().message);
  std::exit(app->run());
}
