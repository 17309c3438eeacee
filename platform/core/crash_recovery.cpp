/*
 * Keeps the crash and hang timing: crashed() records each crash and spaces reloads by
 * kMinReloadGap, and unanswered() measures one silence until it reaches kGiveUpAfter.
 */
#include "crash_recovery.hpp"

#include <algorithm>

namespace platform::detail {

CrashRecovery::Reload CrashRecovery::crashed(Clock::time_point now) {
  crashes_.push_back(now);
  while (now - crashes_.front() >= kCrashWindow) crashes_.pop_front();
  // Example: a crash 2 s after a reload scheduled at 0 s waits until 5 s, so `after` is 3 s.
  const Clock::time_point at = last_reload_ ? std::max(now, *last_reload_ + kMinReloadGap) : now;
  last_reload_ = at;
  return Reload{at - now, crashes_.size() >= kCrashesToStop};
}

bool HangWatch::unanswered(Clock::time_point now) {
  if (!silent_since_ || now - last_unanswered_ > kOneSilence) silent_since_ = now;
  last_unanswered_ = now;
  return now - *silent_since_ >= kGiveUpAfter;
}

}  // namespace platform::detail
