#include "bridge.hpp"

#include <array>

#include "platform/command_groups.hpp"
#include "responder_access.hpp"

namespace platform::detail {
namespace {

using nlohmann::json;

// Counts nesting without building anything and stops at the first level too deep.
struct DepthCheck : nlohmann::json_sax<json> {
  int depth = 0;
  bool too_deep = false;

  bool enter() {
    if (++depth > kMaxArgumentDepth) too_deep = true;
    return !too_deep;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return --depth, true; }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return --depth, true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  static constexpr auto table = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
      t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
  }();
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int value = table[static_cast<unsigned char>(c)];
    if (value < 0) return fail("invalid invocation: bytes are not base64");
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if ((count += 6) >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

}  // namespace

Result<DecodedCall> decode_call(std::string_view payload) {
  DepthCheck depth;
  bool well_formed = json::sax_parse(payload, &depth, json::input_format_t::json, true);
  if (depth.too_deep) {
    return fail("invalid invocation: arguments nested deeper than " +
                std::to_string(kMaxArgumentDepth) + " levels");
  }
  if (!well_formed) return fail("invalid invocation: the payload is not valid JSON");
  json message = json::parse(payload, nullptr, false);
  if (!message.is_object()) return fail("invalid invocation: the payload is not an object");

  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    return fail("invalid invocation: the command name is not a string");
  }
  DecodedCall call{cmd->get<std::string>(), json::object()};
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_string()) return fail("invalid invocation: bytes are not base64");
    auto decoded = decode_base64(bytes->get_ref<const std::string&>());
    if (!decoded) return std::unexpected(decoded.error());
    call.body = std::move(*decoded);
  } else if (auto args = message.find("args"); args != message.end()) {
    call.body = std::move(*args);
  }
  return call;
}

Bridge::Bridge(const Context& context, std::vector<Plugin>& plugins, InvokeHandler& handler,
               std::string local_origin)
    : context_(context),
      plugins_(plugins),
      handler_(handler),
      local_origin_(std::move(local_origin)) {}

InvokeOrigin Bridge::classify(std::string_view origin) const {
  // Only the asset scheme's own origin is local. An http(s) page whose host merely looks like
  // ours is remote: nothing stops a local server from answering for that host.
  return InvokeOrigin{origin == local_origin_, std::string(origin)};
}

bool Bridge::shows_origin(std::string_view document_url, std::string_view origin) {
  std::lock_guard lock(document_lock_);
  if (!last_document_origin_ || document_url != last_document_url_) {
    last_document_url_ = document_url;
    last_document_origin_ = document_origin(document_url);
    // A URL without an origin is parsed again next time: it is no reason to keep anything.
    if (!last_document_origin_) return false;
  }
  return origin == *last_document_origin_;
}

template <class Call>
void Bridge::run_handler(Invocation invocation, Call&& call) {
  std::string name = invocation.name;
  Responder held = ResponderAccess::hold(invocation.responder);
  bool recognised = call(std::move(invocation));
  ResponderAccess::release(held, recognised
                                     ? json("command " + name + " returned without answering")
                                     : json("Command " + name + " not found"));
}

void Bridge::receive(WebView& webview, std::string_view document_url, std::string_view message,
                     BridgeReply reply) {
  const BridgeMessage parts = parse_message(message);
  Responder responder([id = std::string(parts.id), reply = std::move(reply)](
                          Answer answer) mutable { reply(encode_answer(id, answer)); });
  // The script half reads the origin where page script cannot change it; the engine knows
  // which document the view shows. A message on which they disagree is not acted on.
  if (parts.origin.empty() || !shows_origin(document_url, parts.origin)) {
    responder.reject("invalid invocation: the calling document's origin could not be verified");
    return;
  }
  if (parts.id.empty()) {
    responder.reject("invalid invocation: the call has no id");
    return;
  }
  invoke(webview, parts.origin, parts.call, std::move(responder));
}

void Bridge::invoke(WebView& webview, std::string_view origin, std::string_view payload,
                    Responder responder) {
  auto call = decode_call(payload);
  if (!call) {
    responder.reject(call.error().message);
    return;
  }
  const InvokeOrigin from = classify(origin);
  const std::size_t separator = call->name.find(kGroupSeparator);
  const bool group_command = separator != std::string::npos;

  std::optional<std::vector<const GrantEntry*>> grants;
  {
    std::lock_guard lock(policy_lock_);
    const std::string& window = webview.window().label();
    grants = group_command
                 ? context_.policy.check(call->name, window, webview.label(), from)
                 : context_.policy.check_app_command(call->name, window, webview.label(), from);
  }
  if (!grants) {
    responder.reject("Command " + call->name + " not allowed by ACL");
    return;
  }

  Invocation invocation{std::move(call->name), std::move(call->body), webview, std::move(responder),
                        std::move(*grants)};
  if (!group_command) {
    run_handler(std::move(invocation),
                [&](Invocation inv) { return handler_ ? handler_(std::move(inv)) : false; });
    return;
  }
  std::string group = invocation.name.substr(0, separator);
  std::string command = invocation.name.substr(separator + 1);
  for (Plugin& plugin : plugins_) {
    if (plugin.name == group && plugin.handler) {
      run_handler(std::move(invocation),
                  [&](Invocation inv) { return plugin.handler(command, inv, context_); });
      return;
    }
  }
  invocation.responder.reject("Command " + invocation.name + " not found");
}

}  // namespace platform::detail
