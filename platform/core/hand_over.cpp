/*
 * Carries out the launch limits: submit() asks the limiter under the lock and queues the URL for a
 * single worker thread, which launches each URL outside the lock.
 */
#include "hand_over.hpp"

#include <algorithm>


namespace platform::detail {

bool LaunchLimiter::admit(std::string_view url, Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front().second >= kSameUrl) recent_.pop_front();
  if (std::ranges::any_of(recent_, [&](const auto& launched) { return launched.first == url; }))
    return false;
  const Clock::time_point due = std::max(due_, now);
  // With kBurst 4 and kPerLaunch 1 s, four requests at the same instant push due_ 4 s ahead, so a
  // fifth finds due 4 s ahead, over the 3 s allowed, and is refused.
  if (due - now > static_cast<Clock::rep>(kBurst - 1) * kPerLaunch) return false;
  due_ = due + kPerLaunch;
  recent_.emplace_back(std::string(url), now);
  return true;
}

HandOver::~HandOver() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
    waiting_.clear();
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

bool HandOver::submit(std::string url, Clock::time_point now) {
  {
    std::lock_guard guard(lock_);
    if (stopping_ || !limiter_.admit(url, now)) return false;
    waiting_.push_back(std::move(url));
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
  }
  wake_.notify_one();
  return true;
}

void HandOver::run() {
  std::unique_lock guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    const std::string url = std::move(waiting_.front());
    waiting_.pop_front();
    // The lock is released while open_ runs, so submit() never waits on a slow launch.
    guard.unlock();
    open_(url);
    guard.lock();
  }
}

}  // namespace platform::detail
