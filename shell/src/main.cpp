// Halvorine: a borderless window that shows the remote application through the embedded loader
// page. Start here: the start-up sequence below is the whole program; the platform's event loop
// owns the process once it runs.

#include <cstdlib>
#include <optional>

#include "commands.hpp"
#include "context.hpp"
#include "platform/app.hpp"
#include "platform/plugins/opener.hpp"
#include "platform/thread.hpp"
#include "setup.hpp"

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// The context is a large value; the main thread's stack is kept small, so it is built on a
// thread of its own and handed back.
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
