// The soak run's host: Halvorine as shell/src/main.cpp puts it together (the product's context
// with its access policy and embedded loader page, its command handler, its setup step), plus
// the soak's page-side driver (driver.js), which the setup step here evaluates after the
// product's own bridge script. The driver talks to this program through three commands of the
// soak's own, which only the local pages may call:
//   soak_state   keeps the driver's state across reloads of the loader page
//   soak_mark    reads the main process's figures (process_figures.hpp) at the end of a phase
//   soak_report  hands over the page's tallies; printed as one JSON line, then the window closes
// Each mark is printed as a JSON line of its own as it is taken.
//
// Environment: HALVORINE_SOAK_COUNTS="<invocations>,<retries>,<page reloads>" (default
// 100000,200,50) for a shorter run.

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app_context.hpp"
#include "commands.hpp"
#include "platform/app.hpp"
#include "platform/plugins/opener.hpp"
#include "platform/thread.hpp"
#include "setup.hpp"
#include "soak_host/driver_script.hpp"
#include "soak_host/process_figures.hpp"

namespace {

using nlohmann::json;

constexpr const char* kStateCommand = "soak_state";
constexpr const char* kMarkCommand = "soak_mark";
constexpr const char* kReportCommand = "soak_report";

// While a reloaded loader page has no driver yet, the driver is evaluated this often; the old
// document, which still has one, ignores it.
constexpr guint kReevaluateEveryMs = 50;
constexpr int kMostReevaluations = 30000 / kReevaluateEveryMs;

const auto started = std::chrono::steady_clock::now();

struct Soak {
  std::optional<std::string> saved;  // the driver's state, while a reload is under way
  json marks = json::array();
  platform::WebView* view = nullptr;
  guint reevaluate_source = 0;
  int reevaluations_this_reload = 0;
  long reevaluations = 0;
} soak;

json counts() {
  long invocations = 100000, retries = 200, page_reloads = 50;
  if (const char* text = std::getenv("HALVORINE_SOAK_COUNTS")) {
    if (std::sscanf(text, "%ld,%ld,%ld", &invocations, &retries, &page_reloads) != 3)
      platform::fatal("HALVORINE_SOAK_COUNTS is <invocations>,<retries>,<page reloads>");
  }
  return json{{"invocations", invocations},
              {"retries", retries},
              {"pageReloads", page_reloads},
              {"warmUpInvocations", 2000},
              {"warmUpRetries", 10},
              {"warmUpPageReloads", 3},
              {"inFlight", 32}};
}

void stop_reevaluating() {
  if (soak.reevaluate_source) g_source_remove(soak.reevaluate_source);
  soak.reevaluate_source = 0;
}

gboolean reevaluate(gpointer) {
  ++soak.reevaluations;
  if (++soak.reevaluations_this_reload > kMostReevaluations) {
    std::fprintf(stderr, "soak: the reloaded loader page never took the driver\n");
    soak.reevaluate_source = 0;
    return G_SOURCE_REMOVE;
  }
  (void)soak.view->evaluate_script(std::string(halvorine_soak::kDriverScript));
  return G_SOURCE_CONTINUE;
}

platform::Context soak_context() {
  // Built as Halvorine's own start-up builds it: on a short-lived 8 MiB thread, joined at once.
  std::optional<platform::Context> context;
  auto started_thread = platform::run_on_thread_and_join(
      "build-context", 8 * 1024 * 1024, [&] { context.emplace(halvorine::make_context()); });
  if (!started_thread)
    platform::fatal("cannot build the context: " + started_thread.error().message);
  // Where the application's own names are governed, each needs a grant of its own.
  if (context->policy.app_commands_governed) {
    platform::GrantEntry local;
    local.windows = {"main"};
    for (const char* name : {kStateCommand, kMarkCommand, kReportCommand})
      context->policy.allowed[name] = {local};
  }
  return std::move(*context);
}

const json* arguments(const platform::Invocation& invocation) {
  const auto* args = std::get_if<json>(&invocation.body);
  return args && args->is_object() ? args : nullptr;
}

std::string string_argument(const platform::Invocation& invocation, const char* key) {
  const json* args = arguments(invocation);
  if (!args) return {};
  auto value = args->find(key);
  return value != args->end() && value->is_string() ? value->get<std::string>() : std::string();
}

// The product's policy lets the remote application call any name without a group; the soak's
// commands are for the local pages only.
bool from_local_page(const platform::Invocation& invocation) {
  return std::ranges::any_of(invocation.grants, [](const platform::GrantEntry* grant) {
    return grant && grant->origin.kind == platform::OriginRule::Kind::local;
  });
}

void print_line(const json& line) {
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
}

void state(platform::Invocation& invocation) {
  const json* args = arguments(invocation);
  if (args && args->contains("save")) {
    soak.saved = string_argument(invocation, "save");
    auto reloading = args->find("reloading");
    if (reloading != args->end() && *reloading == true && !soak.reevaluate_source) {
      soak.view = &invocation.webview;
      soak.reevaluations_this_reload = 0;
      soak.reevaluate_source = g_timeout_add(kReevaluateEveryMs, reevaluate, nullptr);
    }
    invocation.responder.resolve("null");
    return;
  }
  // A driver has started in a new document.
  stop_reevaluating();
  json reply = {{"saved", soak.saved ? json(*soak.saved) : json(nullptr)}, {"counts", counts()}};
  soak.saved.reset();
  invocation.responder.resolve(reply.dump());
}

void mark(platform::Invocation& invocation) {
  const bench::ProcessFigures figures = bench::read_process_figures();
  json entry = {
      {"label", string_argument(invocation, "label")},
      {"atMs", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                   .count()},
      {"rssKiB", figures.rss_kib},
      {"peakRssKiB", figures.peak_rss_kib},
      {"rssAnonKiB", figures.rss_anon_kib},
      {"rssFileKiB", figures.rss_file_kib},
      {"rssShmemKiB", figures.rss_shmem_kib},
      {"fds", figures.fds},
      {"threads", figures.threads},
      {"threadNames", figures.thread_names},
      {"childRssKiB", figures.child_rss_kib},
      {"children", figures.children},
  };
  soak.marks.push_back(entry);
  print_line({{"mark", entry}});
  invocation.responder.resolve(entry.dump());
}

void report(platform::Invocation& invocation) {
  const std::string text = string_argument(invocation, "result");
  json page = json::parse(text, nullptr, false);
  if (page.is_discarded()) page = json{{"error", "the page's report is not JSON"}, {"text", text}};
  print_line(
      {{"report", {{"page", page}, {"marks", soak.marks}, {"reevaluations", soak.reevaluations}}}});
  invocation.responder.resolve("null");
  (void)invocation.webview.window().request_close();
}

bool handle(platform::Invocation invocation) {
  const std::string& name = invocation.name;
  const bool soak_command = name == kStateCommand || name == kMarkCommand || name == kReportCommand;
  if (!soak_command || !from_local_page(invocation))
    return halvorine::handle_command(std::move(invocation));
  if (name == kStateCommand) {
    state(invocation);
  } else if (name == kMarkCommand) {
    mark(invocation);
  } else {
    report(invocation);
  }
  return true;
}

platform::Result<> setup(platform::App& app) {
  if (auto done = halvorine::setup(app); !done) return done;
  platform::Window* window = app.get_webview_window("main");
  for (platform::WebView* view : window->web_views()) {
    if (view->label() != "main") continue;
    soak.view = view;
    (void)view->evaluate_script(std::string(halvorine_soak::kDriverScript));
  }
  return {};
}

}  // namespace

int main() {
  platform::Builder builder = platform::Builder::with_defaults();
  builder.plugin(platform::plugins::opener());
  builder.invoke_handler(handle);
  builder.setup(setup);
  auto app = std::move(builder).build(soak_context());
  if (!app) platform::fatal("error while running the application: " + app.error().message);
  return app->run();
}
