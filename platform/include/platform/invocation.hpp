#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class WebView;
struct GrantEntry;
namespace detail {
struct ResponderAccess;
}

// The arguments of an invocation: a JSON value (page script sends an object of named
// arguments), or raw bytes when page script passed an ArrayBuffer or a typed array.
using InvokeBody = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// One answer as it travels back to the page: success carries a JSON text, failure the JSON text
// of the error value.
struct Answer {
  bool ok = false;
  std::string json;
};

// A one-shot channel back to the invoking page. It answers at most once; a responder that is
// dropped unanswered answers for itself, so no page promise is left pending forever.
class Responder {
 public:
  using Sink = std::move_only_function<void(Answer)>;

  explicit Responder(Sink sink);
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(std::string json_text);
  void reject(const nlohmann::json& value);
  bool answered() const;

 private:
  friend struct detail::ResponderAccess;
  struct State;
  std::shared_ptr<State> state_;
};

// One command call as the bridge hands it to a command handler.
struct Invocation {
  std::string name;
  InvokeBody body;
  WebView& webview;
  Responder responder;
  // The access policy's entries that admitted the call.
  std::vector<const GrantEntry*> grants;
};

// The application's command handler. Takes ownership of the invocation. Returns false, without
// answering, for a name it does not know; the bridge then answers that the command was not found.
using InvokeHandler = std::function<bool(Invocation)>;

}  // namespace platform
