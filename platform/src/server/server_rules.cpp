// The platform's rules as the stand-in reports them, and the failures tests provoke.
#include "server/server_rules.h"

#include <atomic>
#include <cstdio>

namespace standin {

namespace {

// Keeps a process-wide tally of broken rules and a set of one-shot failure requests, both in one
// object built on first use and indexed by the enum values. Reporting a rule adds to its tally and
// prints a line to stderr, while tests read or zero the tallies and arm failures. No lock is
// taken: each slot is atomic on its own.
constexpr int kRules = 6;

struct Counters {
  // kRules must cover every Rule, since the enum value is used as the index unchecked.
  std::atomic<uint64_t> counts[kRules] = {};
  std::atomic<bool> failures[3] = {};
};

// Never destroyed: threads may break a rule while the process exits.
Counters& counters() {
  static Counters* c = new Counters;
  return *c;
}

const char* rule_name(Rule rule) {
  switch (rule) {
    case Rule::deleted_running_looper:
      return "a looper whose loop runs must not be deleted (end it with Quit)";
    case Rule::quit_without_lock:
      return "Quit must be called with the looper locked";
    case Rule::late_hook:
      return "DirectConnected must return within the deadline";
    case Rule::view_without_lock:
      return "a view's calls need its window locked by the calling thread";
    case Rule::bitmap_changed:
      return "a bitmap must not change before the server has drawn it";
    case Rule::bitmap_deleted:
      return "a bitmap must not be deleted while a draw of it is pending";
  }
  return "?";
}

}  // namespace

void report_rule(Rule rule, const std::string& call) {
  ++counters().counts[static_cast<int>(rule)];
  std::fprintf(stderr, "stand-in: rule broken: %s: %s\n", rule_name(rule), call.c_str());
}

bool take_failure(Failure failure) {
  // Reading and clearing in one step lets only one of two racing threads take a request.
  return counters().failures[static_cast<int>(failure)].exchange(false);
}

void fail_next(Failure failure) {
  // A flag, not a count: two requests before a take give one failure.
  counters().failures[static_cast<int>(failure)].store(true);
}

RuleCounts rule_counts() {
  // Each tally is loaded separately, so a rule broken meanwhile may be missed.
  auto count = [](Rule rule) { return counters().counts[static_cast<int>(rule)].load(); };
  RuleCounts r;
  r.deleted_running_looper = count(Rule::deleted_running_looper);
  r.quit_without_lock = count(Rule::quit_without_lock);
  r.late_hook = count(Rule::late_hook);
  r.view_without_lock = count(Rule::view_without_lock);
  r.bitmap_changed = count(Rule::bitmap_changed);
  r.bitmap_deleted = count(Rule::bitmap_deleted);
  return r;
}

void reset_rule_counts() {
  for (std::atomic<uint64_t>& count : counters().counts)
    count = 0;
}

}  // namespace standin
