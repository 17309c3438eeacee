#pragma once

// URLs leave the window for the desktop's default handler through here, whoever asks: the
// remote application's open-URL messages, the links it opens in a new window, the top-level
// navigations the window turns away. Any page can ask for them as fast as it likes, and
// starting a handler can take the desktop a long while, so the window never waits for one and
// never starts many: the launches run on a thread of their own, a URL asked for again within
// kSameUrl is the launch already made, and past a burst of kBurst at once only one a kPerLaunch
// goes through. A person clicking links stays well inside that; what is over it is dropped, not
// queued, so a flood is over when it stops.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace platform::detail {

class LaunchLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::size_t kBurst = 4;
  static constexpr Clock::duration kPerLaunch = std::chrono::seconds(1);
  static constexpr Clock::duration kSameUrl = std::chrono::seconds(2);

  // Whether `url`, asked for at `now`, is to be launched.
  bool admit(std::string_view url, Clock::time_point now);

 private:
  // When the next launch would be due if every launch took its kPerLaunch in turn; a launch may
  // go while that is at most kBurst - 1 turns ahead of now.
  Clock::time_point due_{};
  // The URLs launched within kSameUrl, oldest first; the rate keeps this short.
  std::deque<std::pair<std::string, Clock::time_point>> recent_;
};

class HandOver {
 public:
  using Clock = LaunchLimiter::Clock;
  using Open = std::function<void(const std::string& url)>;

  explicit HandOver(Open open) : open_(std::move(open)) {}
  // Waits for a launch under way; those not begun are dropped.
  ~HandOver();
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;

  // Returns at once: whether `url` will be handed over.
  bool submit(std::string url, Clock::time_point now = Clock::now());

 private:
  void run();

  Open open_;
  std::mutex lock_;
  LaunchLimiter limiter_;
  std::deque<std::string> waiting_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread worker_;  // started by the first hand-over
};

}  // namespace platform::detail
