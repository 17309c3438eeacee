#include "top_frame.hpp"

namespace platform::detail {

void TopFrame::evaluate(std::string script) {
  if (!has_document_) {
    waiting_.push_back(std::move(script));
    return;
  }
  engine_.evaluate_now(script);
}

void TopFrame::committed(std::string_view url) {
  if (!documents_.may_hold(url)) {
    // A reload after a failure that is still waiting brings the first page back itself, at the
    // time the crash rule says.
    if (!recovering_) reload(documents_.first_page(), false);
    return;
  }
  if (std::exchange(replay_, false)) {
    for (const std::string& script : first_document_scripts_) engine_.evaluate_now(script);
  }
  if (has_document_) return;
  has_document_ = true;
  first_document_scripts_ = waiting_;
  for (const std::string& script : std::exchange(waiting_, {})) engine_.evaluate_now(script);
}

void TopFrame::engine_failed(bool whole_engine, Clock::time_point now) {
  // One recovery at a time: a failure reported while one is waiting is part of the same one,
  // though it may have taken more of the engine with it.
  whole_engine_ = whole_engine_ || whole_engine;
  if (recovering_) return;
  recovering_ = true;
  hang_.answered();
  const CrashRecovery::Reload reload_at = recovery_.crashed(now);
  engine_.run_later(reload_at.after, [this, stopped = reload_at.stopped] {
    recovering_ = false;
    reload(documents_.recovery(stopped), std::exchange(whole_engine_, false));
  });
}

void TopFrame::unanswered(Clock::time_point now) {
  if (recovering_ || !hang_.unanswered(now)) return;
  engine_.end_page_process();
  engine_failed(false, now);
}

void TopFrame::reload(const std::string& url, bool new_engine) {
  // The new document gets what the first one got from the application.
  replay_ = true;
  hang_.answered();
  engine_.load(url, new_engine);
}

}  // namespace platform::detail
