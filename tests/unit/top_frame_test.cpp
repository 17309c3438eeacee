// The top-level frame's shared work, against an engine that records what it is asked to do.

#include "top_frame.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::detail::HangWatch;
using platform::detail::TopFrame;
using std::chrono::seconds;

// The page the frame loads first and loads again after failures.
constexpr const char* kFirstPage = "app://localhost/index.html";
// The page loaded instead of the first page once failures come too often. admit() takes it only
// for the frame's own load.
constexpr const char* kStopped = "app://localhost/index.html?engine-stopped";

// Each request is written to log as one line of text, and run_later keeps its callback until
// run_due runs it, so a test controls when the delay ends.
class RecordingEngine final : public TopFrame::Engine {
 public:
  void evaluate_now(const std::string& script) override { log.push_back("evaluate " + script); }
  void load(const std::string& url, bool new_engine) override {
    log.push_back((new_engine ? "new engine, load " : "load ") + url);
  }
  // The delay is logged in whole seconds, truncated by duration_cast, so "later 3 s" covers delays
  // from three seconds up to just under four.
  void run_later(TopFrame::Clock::duration delay, std::function<void()> then) override {
    EXPECT_FALSE(later) << "one waiting at a time";
    later = std::move(then);
    log.push_back("later " + std::to_string(std::chrono::duration_cast<seconds>(delay).count()) + " s");
  }
  void end_page_process() override { log.push_back("end page process"); }

  // Runs what was left for later, as the loop would once its time has come.
  void run_due() {
    // later is cleared before the callback runs, so a callback that schedules again does not trip
    // the one-at-a-time check.
    auto then = std::exchange(later, std::nullopt);
    // With nothing scheduled, ASSERT_TRUE fails and returns from run_due before the empty optional
    // is dereferenced.
    ASSERT_TRUE(then);
    (*then)();
  }
  // Returns the log and leaves it empty, so each call shows only what happened since the one
  // before.
  std::vector<std::string> take() { return std::exchange(log, {}); }

  std::vector<std::string> log;
  std::optional<std::function<void()>> later;
};

using Log = std::vector<std::string>;

TEST(TopFrame, EvaluationsWaitForTheFirstDocumentAndComeAgainInOneTheWindowReloads) {
  RecordingEngine engine;
  TopFrame frame(engine, kFirstPage);
  // start() asks for the first page. Scripts passed to evaluate() before a document is committed
  // are held back.
  frame.start();
  frame.evaluate("bridge");
  frame.evaluate("setup");
  EXPECT_EQ(engine.take(), (Log{"load app://localhost/index.html"})) << "nothing to run them in yet";
  // The commit of the first page runs the held scripts in the order they were given.
  frame.committed(kFirstPage);
  EXPECT_EQ(engine.take(), (Log{"evaluate bridge", "evaluate setup"}));
  frame.evaluate("later");
  EXPECT_EQ(engine.take(), (Log{"evaluate later"})) << "once there is a document, at once";

  // A document the page itself loads (its reload) gets none of them again: it was not ours.
  frame.committed(kFirstPage);
  EXPECT_EQ(engine.take(), Log{});

  // After a crash, the window's own reload gets what the first document got, once.
  const TopFrame::Clock::time_point t0{seconds(1000)};
  // A failure that did not take the whole engine schedules a reload with no delay. The reload's
  // first commit replays both scripts, and its second commit replays nothing.
  frame.engine_failed(false, t0);
  engine.run_due();
  frame.committed(kFirstPage);
  frame.committed(kFirstPage);
  EXPECT_EQ(engine.take(), (Log{"later 0 s", "load app://localhost/index.html",
                                "evaluate bridge", "evaluate setup"}));
}

TEST(TopFrame, ADocumentTheEngineShowedWithoutAskingGivesTheFrameBackToTheFirstPage) {
  RecordingEngine engine;
  TopFrame frame(engine, kFirstPage);
  frame.evaluate("bridge");
  frame.committed(kFirstPage);
  engine.take();
  for (const char* url : {"about:blank", "about:srcdoc", "app://localhost/main.ts"}) {
    SCOPED_TRACE(url);
    // A committed document the frame did not load sends it back to the first page, and that page's
    // commit replays the script again.
    frame.committed(url);
    EXPECT_EQ(engine.take(), (Log{"load app://localhost/index.html"}));
    frame.committed(kFirstPage);
    EXPECT_EQ(engine.take(), (Log{"evaluate bridge"}));
  }
  EXPECT_FALSE(frame.admit(kStopped)) << "the page cannot ask for the stopped page";

  // While a reload after a crash waits, that reload brings the first page back.
  frame.engine_failed(false, TopFrame::Clock::time_point{seconds(1000)});
  engine.take();
  // With a reload waiting, an unrequested document causes no load of its own; the waiting reload
  // brings the first page back.
  frame.committed("about:blank");
  EXPECT_EQ(engine.take(), Log{});
  engine.run_due();
  EXPECT_EQ(engine.take(), (Log{"load app://localhost/index.html"}));
}

TEST(TopFrame, FailuresComeBackUnderTheCrashRuleOneAtATime) {
  RecordingEngine engine;
  TopFrame frame(engine, kFirstPage);
  frame.committed(kFirstPage);
  const TopFrame::Clock::time_point t0{seconds(1000)};

  // The first failure is answered at once, with a 0 s delay, and leaves the frame recovering.
  frame.engine_failed(false, t0);
  EXPECT_TRUE(frame.recovering());
  // A second failure while recovering gets no second callback, since run_later would flag it. It
  // turns the waiting reload into one with a new engine.
  frame.engine_failed(true, t0 + seconds(1));  // the same failure took the whole engine
  engine.run_due();
  EXPECT_FALSE(frame.recovering());
  EXPECT_EQ(engine.take(), (Log{"later 0 s", "new engine, load app://localhost/index.html"}));
  EXPECT_TRUE(frame.admit(kFirstPage));

  // The expected delays put reloads five seconds apart. The first counts at t0, so the failure at
  // t0+2 waits 3 s until t0+5, and the one at t0+8 waits 2 s until t0+10.
  frame.engine_failed(false, t0 + seconds(2));
  engine.run_due();
  EXPECT_EQ(engine.take(), (Log{"later 3 s", "load app://localhost/index.html"}))
      << "not before five seconds after the last reload";

  frame.engine_failed(false, t0 + seconds(8));
  EXPECT_EQ(engine.take(), (Log{"later 2 s"}));
  engine.run_due();
  // That third reload within a minute loads the stopped page instead of the first page.
  EXPECT_EQ(engine.take(), (Log{"load " + std::string(kStopped)})) << "the third within a minute";
  EXPECT_TRUE(frame.admit(kStopped)) << "the window's own load of it";
  EXPECT_FALSE(frame.admit(kStopped)) << "once";
}

TEST(TopFrame, APageSilentForTenSecondsIsEndedAndComesBackAsAfterACrash) {
  RecordingEngine engine;
  TopFrame frame(engine, kFirstPage);
  frame.committed(kFirstPage);
  const TopFrame::Clock::time_point t0{seconds(1000)};
  // Calls at t0 through t0+9 span nine seconds of silence, short of the ten that end the page.
  for (int s = 0; s < 10; ++s) frame.unanswered(t0 + seconds(s));
  EXPECT_EQ(engine.take(), Log{}) << "nine seconds of silence are a busy page";
  frame.answered();
  // After answered(), silence counts from t0+10. The call at t0+19 is still too soon, and t0+20
  // completes ten seconds.
  for (int s = 10; s < 20; ++s) frame.unanswered(t0 + seconds(s));
  EXPECT_EQ(engine.take(), Log{}) << "an answer starts the count afresh";
  frame.unanswered(t0 + seconds(20));
  // The page process is ended and a reload is scheduled at once, just as after a crash.
  EXPECT_EQ(engine.take(), (Log{"end page process", "later 0 s"}));
  frame.unanswered(t0 + seconds(21));
  EXPECT_EQ(engine.take(), Log{}) << "no page to ask while its reload waits";
  engine.run_due();
  EXPECT_EQ(engine.take(), (Log{"load app://localhost/index.html"}));
  // With the count cleared by the reload, the calls from t0+22 to t0+30 span only eight seconds.
  for (int s = 22; s < 31; ++s) frame.unanswered(t0 + seconds(s));
  EXPECT_EQ(engine.take(), Log{}) << "the reloaded page starts with a clean slate";
}

}  // namespace
