// What page script may send over the bridge: any payload, from the local pages, the remote
// application or a foreign origin, through decoding, Halvorine's access policy, the groups the
// platform serves, the URL-launching plugin and Halvorine's command handler, against a fake
// window. Whatever comes in, the call is answered exactly once with a JSON text, and it acts on
// the desktop at most once.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <memory>

#include "bridge.hpp"
#include "commands.hpp"
#include "fake_window.hpp"
#include "fuzz_check.hpp"
#include "halvorine_policy.hpp"
#include "platform/plugins/groups.hpp"
#include "platform/plugins/opener.hpp"
#include "platform/system.hpp"

namespace platform {
// The desktop's URL hand-over is never reached: every opener here records instead.
Result<> open_with_default_handler(const std::string&) { std::abort(); }
}  // namespace platform

namespace {

using nlohmann::json;

constexpr std::string_view kLocalOrigin = "app://localhost";
constexpr std::string_view kRemoteOrigin = "https://example.com";

struct Harness {
  platform::Context context;
  std::vector<platform::Plugin> plugins;
  platform::InvokeHandler handler;
  std::vector<std::string> launched;
  platform::detail::Bridge bridge;

  // `governed`: the same policy, but the application's own commands need grants too.
  explicit Harness(bool governed)
      : context{{}, halvorine::make_access_policy(kRemoteOrigin), platform::AssetTable({})},
        plugins(platform::plugins::builtin_groups()),
        handler([this](platform::Invocation invocation) {
          return halvorine::dispatch(std::move(invocation),
                                     [this](const std::string& url) { launched.push_back(url); });
        }),
        bridge(context, plugins, handler, std::string(kLocalOrigin)) {
    context.policy.app_commands_governed = context.policy.app_commands_governed || governed;
    plugins.push_back(platform::plugins::opener(platform::plugins::OpenerServices{
        [this](const std::string& url, const std::optional<std::string>&) -> platform::Result<> {
          launched.push_back(url);
          return {};
        },
        [this](const std::string& path) -> platform::Result<> {
          launched.push_back(path);
          return {};
        }}));
  }
};

Harness& harness(bool governed) {
  static Harness product(false);
  static Harness governing(true);
  return governed ? governing : product;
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
  h.launched.clear();
  fakes::FakeWindow window("main");
  fakes::AnswerLog log;
  h.bridge.invoke(window.view(), origin, payload, log.responder());

  FUZZ_CHECK(log.answers.size() == 1);
  const platform::Answer& answer = log.answers.front();
  FUZZ_CHECK(json::accept(answer.json));
  const std::size_t actions = window.requests.size() + h.launched.size();
  FUZZ_CHECK(actions <= 1);
  if (actions == 1) FUZZ_CHECK(answer.ok);
  return 0;
}
