#pragma once

// The top-level frame of a window's web view, as every engine has it: which documents it may
// hold (navigation.hpp), the evaluations asked of it, and how it comes back when its engine
// fails or hangs (crash_recovery.hpp). A backend reports what its engine did and lends it the
// few things only the engine can do (Engine); everything that decides is here, once.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "crash_recovery.hpp"
#include "navigation.hpp"

namespace platform::detail {

class TopFrame {
 public:
  using Clock = CrashRecovery::Clock;

  // What the backend does for it, on the main thread.
  class Engine {
   public:
    virtual ~Engine() = default;
    // Evaluates `script` in the document the top-level frame holds now.
    virtual void evaluate_now(const std::string& script) = 0;
    // Loads `url` into the top-level frame; with `new_engine`, in an engine made afresh
    // because the old one is gone altogether.
    virtual void load(const std::string& url, bool new_engine) = 0;
    // Calls `then` from the event loop once `delay` has passed. At most one is waiting at a time.
    virtual void run_later(Clock::duration delay, std::function<void()> then) = 0;
    // Ends the process that runs the page, which has stopped answering. An engine that cannot
    // end it does nothing: the page's reload then replaces it.
    virtual void end_page_process() = 0;
  };

  TopFrame(Engine& engine, std::string_view first_page)
      : engine_(engine), documents_(first_page) {}

  const TopLevelDocuments& documents() const { return documents_; }
  // Loads the first page.
  void start() { engine_.load(documents_.first_page(), false); }

  // An evaluation asked for by the application. Before the first document has committed the
  // view holds no document of ours to run it in: it waits for that one. Evaluations that
  // waited are run again in a document that the window loads itself later (after a crash, say),
  // which would otherwise lack what the first one got.
  void evaluate(std::string script);

  // The engine asks whether the top-level frame may go to `url`. False: the backend keeps the
  // current document and reports the URL as turned away.
  bool admit(std::string_view url) { return documents_.admit(url); }
  // A document has taken the top-level frame. One the engine showed without asking first
  // (about:blank) is replaced by the first page at once, or by the reload after a failure
  // when one is waiting.
  void committed(std::string_view url);

  // The engine's process behind the page ended abnormally at `now`; `whole_engine`: every
  // process of it.
  void engine_failed(bool whole_engine, Clock::time_point now);
  // The page did not answer, seen at `now`: a probe of the backend's own went unanswered, or
  // the engine reported it. Once that has lasted HangWatch::kGiveUpAfter, the page's process is
  // ended and the window comes back as after a crash.
  void unanswered(Clock::time_point now);
  void answered() { hang_.answered(); }
  // A reload after a failure is waiting for its time: there is no page to ask or to fail again.
  bool recovering() const { return recovering_; }

 private:
  // Loads `url` into the top-level frame for the window itself.
  void reload(const std::string& url, bool new_engine);

  Engine& engine_;
  TopLevelDocuments documents_;
  bool has_document_ = false;
  std::vector<std::string> waiting_;
  std::vector<std::string> first_document_scripts_;
  bool replay_ = false;  // the next committed document gets first_document_scripts_
  CrashRecovery recovery_;
  HangWatch hang_;
  bool recovering_ = false;
  bool whole_engine_ = false;  // the waiting reload needs an engine made afresh
};

}  // namespace platform::detail
