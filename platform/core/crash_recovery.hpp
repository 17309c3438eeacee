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

// The address that loads `first_page` again after a crash; stopped, with the query
// "?engine-stopped", which the page reads as: show the error panel and load nothing.
inline std::string recovery_url(std::string_view first_page, bool stopped) {
  return std::string(first_page) + (stopped ? "?engine-stopped" : "");
}

}  // namespace platform::detail
