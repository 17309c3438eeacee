#pragma once

// What a window does when the engine's web process behind it has ended abnormally: it loads its
// first page again, in a new process. A page that brings the engine down every time must not
// make that a loop: reloads come at most once in kMinReloadGap, and after kCrashesToStop crashes
// within kCrashWindow the first page is loaded stopped (its error panel, and nothing else), so
// that the user decides when to try again.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace platform::detail {

class CrashRecovery {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr Clock::duration kMinReloadGap = std::chrono::seconds(5);
  static constexpr Clock::duration kCrashWindow = std::chrono::minutes(1);
  static constexpr std::size_t kCrashesToStop = 3;

  struct Reload {
    Clock::duration after;  // from the crash
    bool stopped;           // the first page shows its error panel and loads nothing
  };

  // The process ended abnormally at `now`: how the window comes back.
  Reload crashed(Clock::time_point now);

 private:
  std::deque<Clock::time_point> crashes_;  // within kCrashWindow of the latest
  std::optional<Clock::time_point> last_reload_;
};

// When a web process that still runs has stopped answering for good. A page busy for a few
// seconds (a large script, a slow synchronous request) must be left alone, and browsers wait
// about ten seconds before they offer to end a page; after kGiveUpAfter without an answer the
// window ends the process and comes back as after a crash. The backend says when the page did
// not answer: a probe of its own went unanswered for kProbeEvery, or the engine reported it,
// which engines do every few seconds while it lasts. Reports further apart than kOneSilence
// are two silences, not one.
class HangWatch {
 public:
  using Clock = CrashRecovery::Clock;

  static constexpr Clock::duration kProbeEvery = std::chrono::seconds(1);
  static constexpr Clock::duration kGiveUpAfter = std::chrono::seconds(10);
  static constexpr Clock::duration kOneSilence = std::chrono::seconds(15);

  // The page has not answered, seen at `now`. True once it has been silent for kGiveUpAfter.
  bool unanswered(Clock::time_point now);
  // The page answered: whatever silence there was is over.
  void answered() { silent_since_.reset(); }

 private:
  std::optional<Clock::time_point> silent_since_;
  Clock::time_point last_unanswered_{};
};

// The address that loads `first_page` again after a crash; stopped, with the query
// "?engine-stopped", which the page reads as: show the error panel and load nothing.
inline std::string recovery_url(std::string_view first_page, bool stopped) {
  return std::string(first_page) + (stopped ? "?engine-stopped" : "");
}

}  // namespace platform::detail
