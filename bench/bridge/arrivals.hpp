#pragma once

// The native side's clock for the bridge benchmark. The page's clock steps in whole
// milliseconds, too coarse for one round trip; but while the page makes one call at a time,
// the time from one call's arrival to the next is exactly one round trip (the answer's way
// back, the page's next call and its way in), so it is timed here instead, in microseconds.

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class ArrivalLog {
 public:
  // A new phase; only the arrivals within one phase are compared with each other.
  void mark(std::string label) { phases_.push_back({std::move(label), {}}); }

  void arrived() {
    if (!phases_.empty()) phases_.back().arrivals.push_back(Clock::now());
  }

  // mark() for a log that counts every message, the mark's own too: that arrival belongs to no
  // phase's round trips.
  void mark_after_arrival(std::string label) {
    if (!phases_.empty() && !phases_.back().arrivals.empty()) phases_.back().arrivals.pop_back();
    mark(std::move(label));
  }

  // {"page": <page>, "intervalsUs": {"<phase>": [..], ...}} for the phases whose label starts
  // with "sequential"; labels are plain ASCII words.
  std::string report(const std::string& page_json) const {
    std::string out = "{\"page\":" + page_json + ",\"intervalsUs\":{";
    bool first_phase = true;
    for (const Phase& phase : phases_) {
      if (phase.label.rfind("sequential", 0) != 0) continue;
      out += first_phase ? "\"" : ",\"";
      first_phase = false;
      out += phase.label + "\":[";
      for (std::size_t i = 1; i < phase.arrivals.size(); ++i) {
        if (i > 1) out += ',';
        out += std::to_string(
            std::chrono::duration<double, std::micro>(phase.arrivals[i] - phase.arrivals[i - 1])
                .count());
      }
      out += ']';
    }
    return out + "}}";
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Phase {
    std::string label;
    std::vector<Clock::time_point> arrivals;
  };
  std::vector<Phase> phases_;
};

}  // namespace bench
