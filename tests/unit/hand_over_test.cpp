// How URLs leave for the desktop: never waited for, repeats and floods dropped.

#include "hand_over.hpp"

#include <gtest/gtest.h>

#include <future>
#include <vector>

namespace {

using platform::detail::HandOver;
using platform::detail::LaunchLimiter;
using std::chrono::milliseconds;

// Run one: one repeat of a URL is refused while four distinct URLs use up the burst. The fifth is
// refused at 2ms and at 500ms. 1000ms adds one launch, and 1001ms has none left. The first URL is
// refused again at 1999ms but admitted at 2000ms, so both limits end exactly on the boundary. Run
// two: ten quiet seconds still refill only four.
TEST(LaunchLimiter, ABurstOfFourThenOneASecondAndTheSameUrlOnceInTwoSeconds) {
  struct Step {
    const char* what;
    milliseconds at;  // since the first request
    const char* url;
    bool launched;
  };
  const std::vector<std::vector<Step>> runs = {
      {
          {"first", milliseconds(0), "https://a.test/1", true},
          {"the same URL at once: the launch already made", milliseconds(0), "https://a.test/1",
           false},
          {"second of the burst", milliseconds(0), "https://a.test/2", true},
          {"third of the burst", milliseconds(1), "https://a.test/3", true},
          {"fourth of the burst", milliseconds(1), "https://a.test/8", true},
          {"a fifth at once is over the burst", milliseconds(2), "https://a.test/4", false},
          {"and another", milliseconds(500), "https://a.test/5", false},
          {"a second on, one more", milliseconds(1000), "https://a.test/6", true},
          {"but not two", milliseconds(1001), "https://a.test/7", false},
          {"the first URL again, still within two seconds", milliseconds(1999),
           "https://a.test/1", false},
          {"two seconds on it is a new request", milliseconds(2000), "https://a.test/1", true},
      },
      {
          {"first", milliseconds(0), "mailto:a@b.test", true},
          {"a quiet while fills the burst again", milliseconds(10000), "https://a.test/1", true},
          {"", milliseconds(10000), "https://a.test/2", true},
          {"", milliseconds(10000), "https://a.test/3", true},
          {"", milliseconds(10000), "https://a.test/5", true},
          {"no more than the burst, however long the quiet", milliseconds(10000),
           "https://a.test/4", false},
      },
  };
  for (const auto& run : runs) {
    LaunchLimiter limiter;
    const LaunchLimiter::Clock::time_point start{std::chrono::seconds(1000)};
    for (const Step& step : run) {
      SCOPED_TRACE(std::string(step.what) + " " + step.url);
      EXPECT_EQ(limiter.admit(step.url, start + step.at), step.launched);
    }
  }
}

TEST(LaunchLimiter, AFloodLaunchesAHandfulWhateverItsSize) {
  LaunchLimiter limiter;
  const LaunchLimiter::Clock::time_point start{std::chrono::seconds(1000)};
  int launched = 0;
  // 3000 distinct URLs over three seconds, as a page posting in a loop would send them.
  for (int i = 0; i < 3000; ++i) {
    // One distinct URL per millisecond from 0 to 2999ms gives 4 at the start and one each at
    // 1000ms and 2000ms, which makes 6.
    if (limiter.admit("https://a.test/" + std::to_string(i), start + milliseconds(i))) ++launched;
  }
  EXPECT_EQ(launched, 6);  // the burst, and one for each second after the first
}

// The launcher blocks until release is set. Both submits return before that, so launches cannot
// run on the calling thread, and the lock guards opened against that other thread.
TEST(HandOver, TheCallerNeverWaitsForALaunchAndLaunchesRunInOrder) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex lock;
  std::vector<std::string> opened;
  std::promise<void> all_opened;
  {
    HandOver hand_over([&](const std::string& url) {
      released.wait();  // a desktop that takes its time
      std::lock_guard guard(lock);
      opened.push_back(url);
      if (opened.size() == 2) all_opened.set_value();
    });
    const auto now = HandOver::Clock::now();
    // Both return while the first launch is still held up.
    EXPECT_TRUE(hand_over.submit("https://a.test/1", now));
    EXPECT_TRUE(hand_over.submit("https://a.test/2", now));
    // A repeat is refused even while its first launch has not yet run.
    EXPECT_FALSE(hand_over.submit("https://a.test/1", now)) << "a repeat is the same launch";
    release.set_value();
    // Waits for both launches before the block ends and opened is read.
    all_opened.get_future().wait();
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"https://a.test/1", "https://a.test/2"}));
}

}  // namespace
