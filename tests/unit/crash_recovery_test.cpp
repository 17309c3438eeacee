// How a window comes back after its web process has crashed, at given moments.

#include "crash_recovery.hpp"

#include <gtest/gtest.h>

namespace {

using platform::detail::CrashRecovery;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(CrashRecovery, ReloadsAtOnceThenAtMostEveryFiveSecondsAndStopsOnTheThirdCrashInAMinute) {
  struct Step {
    const char* what;
    CrashRecovery::Clock::duration at;  // since the first crash
    CrashRecovery::Clock::duration reload_after;
    bool stopped;
  };
  const std::vector<std::vector<Step>> runs = {
      {
          {"the first crash reloads at once", seconds(0), seconds(0), false},
          {"one second later: not before five seconds after the last reload", seconds(1),
           seconds(4), false},
          {"the third within a minute stops, still no sooner than five seconds on", seconds(6),
           seconds(4), true},
          {"and so does every further one within the minute", seconds(40), seconds(0), true},
      },
      {
          {"crash", seconds(0), seconds(0), false},
          {"crash after the gap: at once", seconds(30), seconds(0), false},
          {"the first has left the minute: two within it", seconds(60), seconds(0), false},
          {"the third within a minute of the second", seconds(89), seconds(0), true},
      },
      {
          {"crash", seconds(0), seconds(0), false},
          {"crash", seconds(20), seconds(0), false},
          {"just under a minute after the first: the third", seconds(60) - milliseconds(1),
           seconds(0), true},
      },
  };
  for (const auto& run : runs) {
    CrashRecovery recovery;
    const CrashRecovery::Clock::time_point start{seconds(1000)};
    for (const Step& step : run) {
      SCOPED_TRACE(step.what);
      const CrashRecovery::Reload reload = recovery.crashed(start + step.at);
      EXPECT_EQ(reload.after, step.reload_after);
      EXPECT_EQ(reload.stopped, step.stopped);
    }
  }
}

}  // namespace
