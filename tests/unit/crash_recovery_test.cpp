// How a window comes back after its web process has crashed, at given moments.

#include "crash_recovery.hpp"

#include <gtest/gtest.h>

namespace {

using platform::detail::CrashRecovery;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Run one: the crash at 0s reloads at once. At 1s the wait is 5 - 1 = 4s. At 6s the third crash in
// a minute stops, but the last reload was at 1 + 4 = 5s, so the wait is 5 + 5 - 6 = 4s. Runs two
// and three show the minute is half-open: a crash exactly 60s old drops out, one 59.999s old still
// counts.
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
      // crashed returns the delay before the reload and whether recovery has given up.
      const CrashRecovery::Reload reload = recovery.crashed(start + step.at);
      EXPECT_EQ(reload.after, step.reload_after);
      EXPECT_EQ(reload.stopped, step.stopped);
    }
  }
}

}  // namespace

namespace {

using platform::detail::HangWatch;

// unanswered(t) reports a probe still unanswered at t and returns true once the silence has lasted
// ten seconds. In run two the answer at 9.5s resets it, the next silence begins at 10s, and it
// ends at exactly 20s. In run three the report 16s after the last one starts a new silence at 21s,
// so 31s is the tenth second.
TEST(HangWatch, GivesUpAfterTenSecondsOfSilenceAndAnAnswerOrALongGapStartsAfresh) {
  struct Step {
    const char* what;
    std::chrono::milliseconds at;
    bool answered;  // otherwise: not answered, seen at `at`
    bool hung;
  };
  using std::chrono::milliseconds;
  const std::vector<std::vector<Step>> runs = {
      {
          {"first unanswered probe", milliseconds(0), false, false},
          {"nine seconds of it", milliseconds(9000), false, false},
          {"ten: ended", milliseconds(10000), false, true},
      },
      {
          {"a busy page", milliseconds(0), false, false},
          {"busy", milliseconds(9000), false, false},
          {"answers at last", milliseconds(9500), true, false},
          {"silent again", milliseconds(10000), false, false},
          {"the silence counts from there", milliseconds(19999), false, false},
          {"", milliseconds(20000), false, true},
      },
      {
          // An engine's reports come every few seconds while it lasts; one long after the last
          // is another silence.
          {"report", milliseconds(0), false, false},
          {"report", milliseconds(5000), false, false},
          {"a report sixteen seconds later: a new silence", milliseconds(21000), false, false},
          {"", milliseconds(26000), false, false},
          {"ten seconds of reports", milliseconds(31000), false, true},
      },
  };
  for (const auto& run : runs) {
    HangWatch watch;
    const HangWatch::Clock::time_point start{std::chrono::seconds(1000)};
    for (const Step& step : run) {
      SCOPED_TRACE(step.what);
      if (step.answered) {
        watch.answered();
      } else {
        EXPECT_EQ(watch.unanswered(start + step.at), step.hung);
      }
    }
  }
}

}  // namespace
