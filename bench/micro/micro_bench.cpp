// Micro-benchmarks of the portable work on Halvorine's hot paths: serving each embedded asset
// (lookup, Brotli decode, response), Halvorine's access policy's check for a granted and a
// refused name, the test of the remote application's origin pattern and of patterns with groups,
// URL parsing and pattern tests on huge inputs, and building the context that start-up makes
// before its window exists.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app_context.hpp"
#include "bridge.hpp"
#include "commands.hpp"
#include "fake_window.hpp"
#include "halvorine/build_config.hpp"
#include "halvorine_assets/embedded_assets.hpp"
#include "halvorine_policy.hpp"
#include "platform/access_policy.hpp"
#include "platform/command_groups.hpp"
#include "platform/url.hpp"
#include "platform/url_pattern.hpp"

namespace {

constexpr std::string_view kLocalOrigin = "app://localhost";

void serve_asset(benchmark::State& state, std::string url) {
  const platform::AssetTable& table = halvorine::embedded_assets();
  for (auto _ : state) {
    platform::AssetResponse response = table.serve(url, kLocalOrigin);
    benchmark::DoNotOptimize(response.body.data());
  }
}

// Halvorine's own policy and, inside it, the remote application's origin rule.
const platform::AccessPolicy& policy() {
  static const platform::AccessPolicy built =
      halvorine::make_access_policy(halvorine::kRemoteOrigin);
  return built;
}

const platform::OriginRule& remote_rule() {
  static const platform::OriginRule rule =
      platform::remote_origin_or_fatal(std::string(halvorine::kRemoteOrigin) + "/*");
  return rule;
}

// A command of a built-in group that the policy does not grant.
std::string refused_command() {
  for (const platform::CommandGroup& group : platform::builtin_command_groups()) {
    for (std::string_view command : group.commands) {
      std::string name = platform::qualified_name(group.name, command);
      if (!policy().allowed.contains(name)) return name;
    }
  }
  std::abort();
}

void policy_check(benchmark::State& state, std::string command, platform::InvokeOrigin origin) {
  const platform::AccessPolicy& p = policy();
  for (auto _ : state) {
    auto grants = p.check(command, "main", "main", origin);
    benchmark::DoNotOptimize(grants);
  }
}

void pattern_test(benchmark::State& state, std::string url) {
  const platform::UrlPattern& pattern = *remote_rule().pattern;
  for (auto _ : state) benchmark::DoNotOptimize(pattern.test(url));
}

// One bridge message from the loader page, through the product's bridge, policy and command
// handler, to the answer's text: the native work each round trip costs the main process.
void bridge_receive(benchmark::State& state, std::string command) {
  static platform::Context context = halvorine::make_context();
  static std::vector<platform::Plugin> plugins;
  static platform::InvokeHandler handler = halvorine::handle_command;
  platform::detail::Bridge bridge(context, plugins, handler, std::string(kLocalOrigin));
  fakes::FakeWindow window("main");
  const std::string message =
      std::string(kLocalOrigin) + "\n7:{\"cmd\":\"" + command + "\",\"args\":{}}";
  std::size_t answered = 0;
  for (auto _ : state) {
    bridge.receive(window.view(), "app://localhost/index.html", message,
                   [&](std::string text) { answered += text.size(); });
    window.requests.clear();
  }
  benchmark::DoNotOptimize(answered);
}

// A pattern with regular-expression groups, against a short URL that it matches.
void regex_pattern_test(benchmark::State& state) {
  static const platform::UrlPattern pattern =
      *platform::UrlPattern::compile("https://*.example.com/:section/(\\d+)");
  for (auto _ : state) benchmark::DoNotOptimize(pattern.test("https://www.example.com/news/42"));
}

// Inputs far beyond anything a page sends, which must still take time in proportion to their
// length: a URL of 100,000 dot segments, and a pattern of many groups against a 100 kB URL.
void parse_huge_url(benchmark::State& state) {
  std::string url = "https://h/";
  for (int i = 0; i < 100000; ++i) url += "../";
  for (auto _ : state) benchmark::DoNotOptimize(platform::Url::parse(url));
}

void groups_against_long_url(benchmark::State& state) {
  static const platform::UrlPattern pattern =
      *platform::UrlPattern::compile(platform::UrlPatternInit{.pathname = "/:a*/:b+/(x+x+)+y"});
  std::string url = "https://h/";
  for (int i = 0; i < 20000; ++i) url += "seg/";
  url += std::string(20000, 'x');
  for (auto _ : state) benchmark::DoNotOptimize(pattern.test(url));
}

// What start-up builds before the window exists: the whole context, and the policy within it.
void build_context(benchmark::State& state) {
  for (auto _ : state) {
    platform::Context context = halvorine::make_context();
    benchmark::DoNotOptimize(&context);
  }
}

void build_policy(benchmark::State& state) {
  for (auto _ : state) {
    platform::AccessPolicy built = halvorine::make_access_policy(halvorine::kRemoteOrigin);
    benchmark::DoNotOptimize(&built);
  }
}

void register_all() {
  benchmark::RegisterBenchmark("startup/make_context", build_context)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("startup/make_access_policy", build_policy)
      ->Unit(benchmark::kMicrosecond);
  for (const platform::AssetEntry& entry : halvorine::embedded_assets().entries()) {
    const std::string key(entry.key);
    benchmark::RegisterBenchmark(("serve" + key).c_str(), serve_asset,
                                 std::string(kLocalOrigin) + key);
  }
  benchmark::RegisterBenchmark("serve/unknown-name-falls-back", serve_asset,
                               std::string(kLocalOrigin) + "/no/such/file.txt");

  const std::string remote(halvorine::kRemoteOrigin);
  const platform::InvokeOrigin local{true, std::string(kLocalOrigin)};
  const platform::InvokeOrigin remote_document{false, remote + "/"};
  const std::string granted = "window.close";
  if (!policy().allowed.contains(granted)) std::abort();
  benchmark::RegisterBenchmark("policy/granted-local", policy_check, granted, local);
  benchmark::RegisterBenchmark("policy/granted-remote", policy_check, granted, remote_document);
  benchmark::RegisterBenchmark("policy/refused-not-granted", policy_check, refused_command(),
                               local);
  benchmark::RegisterBenchmark("policy/refused-unknown-name", policy_check,
                               "window.no_such_command", local);
  benchmark::RegisterBenchmark("policy/refused-foreign-origin", policy_check, granted,
                               platform::InvokeOrigin{false, "https://foreign.test/"});

  for (const char* command : {"show_window", "window.set_size", "no_such_command"}) {
    benchmark::RegisterBenchmark((std::string("bridge/receive-") + command).c_str(), bridge_receive,
                                 std::string(command));
  }

  benchmark::RegisterBenchmark("pattern/remote-root-matches", pattern_test, remote + "/");
  benchmark::RegisterBenchmark("pattern/remote-deep-url-matches", pattern_test,
                               remote + "/app/deep/path?query=1&b=2#fragment");
  benchmark::RegisterBenchmark("pattern/foreign-url-refused", pattern_test,
                               std::string("https://foreign.test/app/deep/path"));
  benchmark::RegisterBenchmark("pattern/regex-groups-short-url", regex_pattern_test);
  benchmark::RegisterBenchmark("pattern/groups-against-100kB-url", groups_against_long_url)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("url/parse-100k-dot-segments", parse_huge_url)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
