// What page script may send over the bridge: any payload, from a trusted, a remote or a foreign
// origin, through decoding, the access check and the command handler, against a fake window.
// Whatever comes in, the call is answered exactly once with a JSON text.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <memory>

#include "bridge.hpp"
#include "commands.hpp"
#include "fake_window.hpp"
#include "fuzz_check.hpp"
#include "platform/system.hpp"
#include "platform/url_pattern.hpp"

namespace platform {
// The desktop's URL hand-over is never reached: dispatch gets the fuzzer's own opener.
Result<> open_with_default_handler(const std::string&) { std::abort(); }
}  // namespace platform

namespace {

using nlohmann::json;

constexpr std::string_view kLocalOrigin = "app://localhost";
constexpr std::string_view kRemoteOrigin = "https://example.com";

platform::Context make_context(bool governed) {
  platform::AppConfiguration config;
  config.remote_url = std::string(kRemoteOrigin);
  platform::AccessPolicy policy;
  policy.app_commands_governed = governed;
  platform::GrantEntry local;
  local.windows = {"main"};
  platform::GrantEntry remote;
  remote.origin.kind = platform::OriginRule::Kind::remote;
  remote.origin.pattern_text = std::string(kRemoteOrigin) + "/*";
  auto pattern = platform::UrlPattern::compile(remote.origin.pattern_text);
  FUZZ_CHECK(pattern.has_value());
  remote.origin.pattern = std::make_shared<platform::UrlPattern>(std::move(*pattern));
  remote.webviews = {"m*"};
  for (const char* command : {"show_window", "open_url", "probe.granted"}) {
    policy.allowed[command] = {local, remote};
  }
  policy.denied["probe.denied"] = {local};
  policy.allowed["probe.denied"] = {local};
  return platform::Context{std::move(config), std::move(policy), platform::AssetTable{{}}};
}

struct Harness {
  platform::Context context;
  std::vector<platform::Plugin> plugins;
  platform::InvokeHandler handler;
  std::vector<std::string> opened;
  platform::detail::Bridge bridge;

  explicit Harness(bool governed)
      : context(make_context(governed)),
        plugins{{"probe", "",
                 [](std::string_view command, platform::Invocation& invocation,
                    const platform::Context&) {
                   if (command != "granted") return false;
                   invocation.responder.resolve("\"granted\"");
                   return true;
                 }}},
        handler([this](platform::Invocation invocation) {
          return halvorine::dispatch(std::move(invocation),
                                     [this](const std::string& url) { opened.push_back(url); });
        }),
        bridge(context, plugins, handler, std::string(kLocalOrigin)) {}
};

Harness& harness(bool governed) {
  static Harness open(false);
  static Harness governing(true);
  return governed ? governing : open;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool governed = input.ConsumeBool();
  constexpr std::array<std::string_view, 5> origins = {
      kLocalOrigin, kRemoteOrigin, "https://example.com:8443", "https://foreign.test", ""};
  const std::string_view origin =
      origins[input.ConsumeIntegralInRange<std::size_t>(0, origins.size() - 1)];
  const std::string payload = input.ConsumeRemainingBytesAsString();

  // Decoding on its own: a failure is a message, a success a name and a body.
  if (auto call = platform::detail::decode_call(payload); !call) {
    FUZZ_CHECK(call.error().message.starts_with("invalid invocation: "));
  }

  Harness& h = harness(governed);
  h.opened.clear();
  fakes::FakeWindow window("main");
  fakes::AnswerLog log;
  h.bridge.invoke(window.view(), origin, payload, log.responder());

  FUZZ_CHECK(log.answers.size() == 1);
  const platform::Answer& answer = log.answers.front();
  FUZZ_CHECK(json::accept(answer.json));
  // A command acts at most once on the window, and only when it was answered with success.
  FUZZ_CHECK(window.requests.size() + h.opened.size() <= 1);
  if (!window.requests.empty() || !h.opened.empty()) FUZZ_CHECK(answer.ok);
  return 0;
}
