// The portable half of the bridge: what it accepts from a backend's script half, what it makes
// of page payloads, and where it routes or refuses each call, with a fake web view in place of
// the engine.

#include "bridge.hpp"
#include "local_origin.hpp"

#include <gtest/gtest.h>

#include "fake_window.hpp"

namespace {

using nlohmann::json;
using platform::detail::Bridge;
using platform::detail::decode_call;
using platform::detail::document_origin;

// Builds a call whose args are depth arrays, each inside the next, so depth 2 gives
// {"cmd":"x","args":[[]]}. The table expects nested(511) to decode and nested(100000) to be
// refused with a message rather than by exhausting the stack.
std::string nested(int depth) {
  std::string text = R"({"cmd":"x","args":)";
  for (int i = 0; i < depth; ++i) text += "[";
  for (int i = 0; i < depth; ++i) text += "]";
  return text + "}";
}

// Each row pairs a payload with the name it must yield, or with no name and the exact failure
// text. The body is compared only when the row sets one, so the 511-deep row checks the name
// alone.
TEST(DecodeCall, TurnsPayloadsIntoNamesAndBodiesOrClearFailures) {
  struct Row {
    const char* what;
    std::string payload;
    std::optional<std::string> name;                // nothing: refused
    std::optional<platform::InvokeBody> body = {};  // nothing: not compared
    // Read only for rows without a name. It is compared verbatim, so rewording a decode error
    // breaks these rows.
    std::string failure = "";
  };
  // Missing args decode to an empty object while an explicit null is kept as null, and an empty
  // string is still a valid name. Only a missing or non-string cmd is refused.
  const std::vector<Row> rows = {
      {"args as given", R"({"cmd":"a","args":{"k":[1,2]}})", "a", json{{"k", {1, 2}}}},
      {"no args: an empty record", R"({"cmd":"a"})", "a", json::object()},
      {"null args stay null", R"({"cmd":"a","args":null})", "a", json(nullptr)},
      {"bytes are base64", R"({"cmd":"b","bytes":"AAH+/w=="})", "b",
       std::vector<std::uint8_t>{0, 1, 254, 255}},
      {"empty bytes", R"({"cmd":"b","bytes":""})", "b", std::vector<std::uint8_t>{}},
      {"an empty name is a name", R"({"cmd":""})", "", json::object()},
      {"not JSON", "{cmd:", {}, {}, "invalid invocation: the payload is not valid JSON"},
      {"empty payload", "", {}, {}, "invalid invocation: the payload is not valid JSON"},
      {"not an object", "[1]", {}, {}, "invalid invocation: the payload is not an object"},
      {"no name", R"({"args":{}})", {}, {}, "invalid invocation: the command name is not a string"},
      {"a number for a name",
       R"({"cmd":5})",
       {},
       {},
       "invalid invocation: the command name is not a string"},
      {"bytes not base64",
       R"({"cmd":"b","bytes":"@@"})",
       {},
       {},
       "invalid invocation: bytes are not base64"},
      {"invalid UTF-8",
       "{\"cmd\":\"\xff\xfe\"}",
       {},
       {},
       "invalid invocation: the payload is not valid JSON"},
      {"a lone surrogate",
       R"({"cmd":"\ud800"})",
       {},
       {},
       "invalid invocation: the payload is not valid JSON"},
      {"nested 100000 deep",
       nested(100000),
       {},
       {},
       "invalid invocation: arguments nested deeper than 512 levels"},
      {"nested just deep enough", nested(511), "x", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto call = decode_call(row.payload);
    // A row without a name expects decode_call to fail. Its error message must then match the
    // row's failure text exactly.
    if (!row.name) {
      ASSERT_FALSE(call);
      EXPECT_EQ(call.error().message, row.failure);
      continue;
    }
    // Streaming the error into the assertion shows why decode refused a payload that should have
    // passed.
    ASSERT_TRUE(call) << call.error().message;
    EXPECT_EQ(call->name, *row.name);
    if (row.body) {
      EXPECT_EQ(call->body, *row.body);
    }
  }
}

// A 10 MiB string inside args must come back whole, with no cap or truncation; only its length is
// compared.
TEST(DecodeCall, TakesTenMebibytesWhole) {
  std::string text(10 * 1024 * 1024, 'x');
  auto call = decode_call(R"({"cmd":"big","args":{"t":")" + text + "\"}}");
  ASSERT_TRUE(call);
  // std::get<json> throws std::bad_variant_access if the body came back as bytes, which also fails
  // the test.
  EXPECT_EQ(std::get<json>(call->body)["t"].get_ref<const std::string&>().size(), text.size());
}

// document_origin reduces a URL to scheme, canonical host and non-default port. URLs with no host,
// such as about:blank, file and data, give an empty optional.
TEST(DocumentOrigin, IsWhatTheDocumentsOwnScriptReads) {
  struct Row {
    const char* what;
    std::string url;
    std::optional<std::string> origin;  // nothing: no origin to compare with
  };
  const std::vector<Row> rows = {
      {"the asset scheme's pages", "app://localhost/index.html", "app://localhost"},
      {"a port on the asset scheme is kept", "app://localhost:9000/", "app://localhost:9000"},
      {"path, query and fragment are no part of it", "https://example.com/a/b?c#d",
       "https://example.com"},
      {"the default port is left out", "https://example.com:443/", "https://example.com"},
      {"http's default port too", "http://example.com:80/", "http://example.com"},
      {"another port is kept", "https://example.com:8443/", "https://example.com:8443"},
      {"hosts are canonical", "https://EXAMPLE.com/", "https://example.com"},
      {"credentials are no part of it", "https://user:pw@example.com/", "https://example.com"},
      {"an IPv6 host keeps its brackets", "https://[::1]:8443/", "https://[::1]:8443"},
      {"about:blank has no host", "about:blank", {}},
      {"a file has no host", "file:///tmp/page.html", {}},
      {"a data document has no host", "data:text/html,x", {}},
      {"no URL at all", "", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Comparing optionals means a hostless URL must yield std::nullopt, not an empty string.
    EXPECT_EQ(document_origin(row.url), row.origin);
  }
}

// A bridge over a policy that grants "probe.granted" to local pages of window "main", and the
// application's own commands to the local pages and the remote application.
struct BridgeFixture : ::testing::Test {
  // Starts with an empty asset table and default leading parts; SetUp fills in the policy before
  // the bridge is built.
  platform::Context context{{}, {}, platform::AssetTable({})};
  std::vector<platform::Plugin> plugins;
  platform::InvokeHandler handler;
  // Every name that reaches the handler or the probe plugin is appended here, in order. The tests
  // use it to show that refused calls ran nothing.
  std::vector<std::string> handled;
  // Held by pointer because it can only be built after SetUp has filled in the policy and plugins.
  // The reenter command also reaches it from inside a call.
  std::unique_ptr<Bridge> bridge;
  // Named "main" to match the windows list of the grants below; the tests hand its view to every
  // call.
  fakes::FakeWindow window{"main"};
  fakes::AnswerLog log;

  void SetUp() override {
    // Two rules admit the plain application commands: any name from the local origin, and any name
    // from pages matching the remote pattern.
    context.policy.app_commands = {
        {platform::OriginRule::local(), {"*"}, {}, {}},
        {platform::remote_origin_or_fatal("https://remote.test/*"), {"*"}, {}, {}},
    };
    platform::GrantEntry local;
    local.windows = {"main"};
    // These three names are granted to local pages of window "main". "nogroup.thing" is granted
    // although no plugin named "nogroup" exists, so that call passes the policy and then is not
    // found.
    context.policy.allowed["probe.granted"] = {local};
    context.policy.allowed["probe.reenter"] = {local};
    context.policy.allowed["nogroup.thing"] = {local};
    // Records the name, then answers only "known". Returning false for any other name lets the
    // bridge answer "not found".
    handler = [this](platform::Invocation invocation) {
      handled.push_back(invocation.name);
      if (invocation.name != "known") return false;
      invocation.responder.resolve("null");
      return true;
    };
    // The probe plugin gets the part of the name after "probe." as its command. It records
    // "probe:" plus that part and resolves with the JSON string "done".
    plugins.push_back(platform::Plugin{
        "probe",
        {},
        [this](std::string_view command, platform::Invocation& inv, const platform::Context&) {
          handled.push_back("probe:" + std::string(command));
          if (command == "reenter") {
            // A command may use the bridge again: the policy lock
            // is no longer held while it runs.
            bridge->invoke(window.view(), "app://localhost", R"({"cmd":"probe.granted"})",
                           log.responder());
          }
          inv.responder.resolve("\"done\"");
          return true;
        }});
    bridge = std::make_unique<Bridge>(context, plugins, handler, "app://localhost");
  }

  // Clears the log and builds the payload with json dump, so the name is escaped. It expects
  // exactly one answer. If none arrives it returns a default Answer, so the row's checks fail
  // instead of reading past an empty vector.
  platform::Answer call(std::string_view origin, std::string_view name) {
    log.answers.clear();
    bridge->invoke(window.view(), origin, json{{"cmd", name}}.dump(), log.responder());
    EXPECT_EQ(log.answers.size(), 1u) << name;
    return log.answers.empty() ? platform::Answer{} : log.answers.back();
  }
};

// The table shows the policy is checked before the name is looked up. An ungranted or nonexistent
// group gets the ACL refusal, while a granted name with no plugin, or a plain name the handler
// declines, gets "not found". Origins must match in scheme and host: http on localhost or on the
// remote host is neither local nor remote.
TEST_F(BridgeFixture, RoutesAdmitsAndRefusesByNameAndOrigin) {
  const std::string local = "app://localhost";
  const std::string remote = "https://remote.test";
  struct Row {
    const char* what;
    std::string origin;
    std::string name;
    bool ok;
    std::string answer;
  };
  const std::vector<Row> rows = {
      {"own command from the local pages", local, "known", true, "null"},
      {"own command from the remote application", remote, "known", true, "null"},
      {"own command from another origin is refused", "https://evil.test", "known", false,
       "Command known not allowed by ACL"},
      {"an http page on the local host is not local", "http://localhost", "known", false,
       "Command known not allowed by ACL"},
      {"the remote host over http is not the remote application", "http://remote.test", "known",
       false, "Command known not allowed by ACL"},
      {"an unknown plain name is not found", local, "unknown", false, "Command unknown not found"},
      {"a granted group command runs", local, "probe.granted", true, "\"done\""},
      {"a grant for local pages does not admit the remote application", remote, "probe.granted",
       false, "Command probe.granted not allowed by ACL"},
      {"an ungranted group command is refused", local, "probe.other", false,
       "Command probe.other not allowed by ACL"},
      {"a group that does not exist is refused", local, "nothing.here", false,
       "Command nothing.here not allowed by ACL"},
      {"granted, but no such group offered: not found", local, "nogroup.thing", false,
       "Command nogroup.thing not found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    platform::Answer answer = call(row.origin, row.name);
    EXPECT_EQ(answer.ok, row.ok);
    // Success carries the handler's JSON text; failure the JSON string of the message.
    EXPECT_EQ(answer.json, row.ok ? row.answer : json(row.answer).dump());
  }
}

// Neither refused call may reach the handler or the plugin; the empty log proves both stopped at
// the policy.
TEST_F(BridgeFixture, RefusedCallsRunNothing) {
  call("https://evil.test", "known");
  call("app://localhost", "probe.other");
  EXPECT_TRUE(handled.empty());
}

// Invalid JSON still gets exactly one failing answer and runs nothing. The follow-up call shows
// the bridge stays usable afterwards.
TEST_F(BridgeFixture, MalformedPayloadsAreAnsweredAndLaterCallsWork) {
  bridge->invoke(window.view(), "app://localhost", "not json", log.responder());
  ASSERT_EQ(log.answers.size(), 1u);
  EXPECT_FALSE(log.answers[0].ok);
  EXPECT_TRUE(handled.empty());
  EXPECT_TRUE(call("app://localhost", "known").ok);
}

// receive takes a message of the form "origin\nid:payload" and replies "id:1:json" or "id:0:json".
// The origin line must equal document_origin of the URL the engine reports, not merely begin like
// it. Only the first line break splits off the origin. A failure found before an id has been read
// replies with an empty id.
TEST_F(BridgeFixture, TakesMessagesOnlyFromTheDocumentTheEngineShowsAndFramesEachAnswer) {
  // Shared by every row whose claimed origin differs from the document's own, or where there is no
  // origin to compare with.
  const std::string unverified =
      json("invalid invocation: the calling document's origin could not be verified").dump();
  struct Row {
    const char* what;
    std::string document_url;  // as the engine reports it
    std::string message;       // as the script half posted it
    std::string reply;
    std::vector<std::string> handled;
  };
  const std::vector<Row> rows = {
      {"a call from the local pages",
       "app://localhost/index.html",
       "app://localhost\n7:{\"cmd\":\"known\"}",
       "7:1:null",
       {"known"}},
      {"a call from the remote application, any path",
       "https://remote.test/a?b#c",
       "https://remote.test\n8:{\"cmd\":\"known\"}",
       "8:1:null",
       {"known"}},
      {"the id comes back as it was sent",
       "app://localhost/",
       "app://localhost\n123456789012:{\"cmd\":\"probe.granted\"}",
       "123456789012:1:\"done\"",
       {"probe:granted"}},
      {"a failure is framed as one",
       "app://localhost/",
       "app://localhost\n3:{\"cmd\":\"unknown\"}",
       "3:0:" + json("Command unknown not found").dump(),
       {"unknown"}},
      {"a line break inside the call stays in the call",
       "app://localhost/",
       "app://localhost\n4:{\"cmd\":\n\"known\"}",
       "4:1:null",
       {"known"}},
      {"a verified origin still meets the policy",
       "https://remote.test:8443/",
       "https://remote.test:8443\n5:{\"cmd\":\"known\"}",
       "5:0:" + json("Command known not allowed by ACL").dump(),
       {}},
      {"page data that is not a call",
       "app://localhost/",
       "app://localhost\n6:not json",
       "6:0:" + json("invalid invocation: the payload is not valid JSON").dump(),
       {}},
      {"a claimed origin that is not the document's",
       "https://evil.test/",
       "app://localhost\n9:{\"cmd\":\"known\"}",
       "9:0:" + unverified,
       {}},
      {"the remote application's origin claimed from another document",
       "app://localhost/",
       "https://remote.test\n9:{\"cmd\":\"known\"}",
       "9:0:" + unverified,
       {}},
      {"a host that only begins like the document's",
       "app://localhost.evil/",
       "app://localhost\n9:{\"cmd\":\"known\"}",
       "9:0:" + unverified,
       {}},
      {"a document without an origin",
       "about:blank",
       "null\n9:{\"cmd\":\"known\"}",
       "9:0:" + unverified,
       {}},
      {"no document URL", "", "\n9:{\"cmd\":\"known\"}", "9:0:" + unverified, {}},
      {"no origin line", "app://localhost/", "9:{\"cmd\":\"known\"}", ":0:" + unverified, {}},
      {"no id",
       "app://localhost/",
       "app://localhost\n:{\"cmd\":\"known\"}",
       ":0:" + json("invalid invocation: the call has no id").dump(),
       {}},
      {"nothing after the origin",
       "app://localhost/",
       "app://localhost\n",
       ":0:" + json("invalid invocation: the call has no id").dump(),
       {}},
  };
  // One bridge takes the rows in turn, so each document's origin is checked right after
  // another document's: what it knew of the last one must never answer for the next.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    handled.clear();
    std::vector<std::string> replies;
    bridge->receive(window.view(), row.document_url, row.message,
                    [&](std::string reply) { replies.push_back(std::move(reply)); });
    // Exactly one reply per message, including malformed ones, so the script half never waits on
    // an id forever.
    EXPECT_EQ(replies, std::vector<std::string>{row.reply});
    // Rows with an empty list prove that an unverified origin, a policy refusal or a bad payload
    // ran nothing.
    EXPECT_EQ(handled, row.handled);
  }
}

// The reenter command calls bridge->invoke from inside its own run. The inner call must finish and
// be recorded before the outer call resolves. The log then holds two answers, the inner one first.
TEST_F(BridgeFixture, CommandsRunOutsideThePolicyLock) {
  log.answers.clear();
  bridge->invoke(window.view(), "app://localhost", R"({"cmd":"probe.reenter"})", log.responder());
  EXPECT_EQ(handled, (std::vector<std::string>{"probe:reenter", "probe:granted"}));
  EXPECT_EQ(log.answers.size(), 2u);
}

}  // namespace

namespace {

// A responder sends one answer: the first resolve or reject wins. A responder dropped or
// overwritten without answering sends a failure. That gives four answers here: "1", two fallback
// failures, then "2".
TEST(Responder, AnswersExactlyOnceAndNeverLeavesACallPending) {
  fakes::AnswerLog log;
  {
    platform::Responder responder = log.responder();
    responder.resolve("1");
    responder.reject("late");  // ignored: already answered
  }
  {
    platform::Responder dropped = log.responder();  // never answered: answers itself when dropped
  }
  {
    platform::Responder replaced = log.responder();
    replaced = log.responder();  // the first channel is released like a dropped one
    replaced.resolve("2");
  }
  ASSERT_EQ(log.answers.size(), 4u);
  EXPECT_TRUE(log.answers[0].ok && log.answers[0].json == "1");
  EXPECT_FALSE(log.answers[1].ok);
  EXPECT_FALSE(log.answers[2].ok);
  EXPECT_TRUE(log.answers[3].ok && log.answers[3].json == "2");
}

}  // namespace
