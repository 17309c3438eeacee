#include "platform/invocation.hpp"
#include "responder_access.hpp"

namespace platform {

struct Responder::State {
  Sink sink;
  bool answered = false;
  bool held = false;  // the bridge answers if the responder is dropped while held

  void answer(Answer answer) {
    if (answered) return;
    answered = true;
    if (sink) std::exchange(sink, nullptr)(std::move(answer));
  }
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // The channel being replaced is released like a dropped responder.
    Responder replaced(std::move(*this));
    state_ = std::move(other.state_);
  }
  return *this;
}

Responder::~Responder() {
  // Last owner, nobody answered, and the bridge is not waiting to answer itself.
  if (state_ && state_.use_count() == 1 && !state_->answered && !state_->held) {
    state_->answer({false, nlohmann::json("command returned without answering").dump()});
  }
}

void Responder::resolve(std::string json_text) { state_->answer({true, std::move(json_text)}); }

void Responder::reject(const nlohmann::json& value) {
  state_->answer({false, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
}

bool Responder::answered() const { return state_->answered; }

namespace detail {

Responder ResponderAccess::hold(Responder& responder) {
  responder.state_->held = true;
  Responder held(nullptr);
  held.state_ = responder.state_;
  return held;
}

bool ResponderAccess::release(Responder& held, const nlohmann::json& unanswered) {
  auto& state = held.state_;
  state->held = false;
  if (state->answered || state.use_count() > 1) return false;
  held.reject(unanswered);
  return true;
}

}  // namespace detail
}  // namespace platform
