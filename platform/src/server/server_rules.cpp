// The platform's rules as the stand-in reports them, and the failures tests provoke.
#include "server/server_rules.h"

#include <atomic>
#include <cstdio>

namespace standin {

namespace {

struct Counters {
  std::atomic<uint64_t> deleted_running_looper{0};
  std::atomic<uint64_t> quit_without_lock{0};
  std::atomic<uint64_t> late_hook{0};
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
  }
  return "?";
}

}  // namespace

void report_rule(Rule rule, const std::string& call) {
  Counters& c = counters();
  switch (rule) {
    case Rule::deleted_running_looper:
      ++c.deleted_running_looper;
      break;
    case Rule::quit_without_lock:
      ++c.quit_without_lock;
      break;
    case Rule::late_hook:
      ++c.late_hook;
      break;
  }
  std::fprintf(stderr, "stand-in: rule broken: %s: %s\n", rule_name(rule), call.c_str());
}

bool take_failure(Failure failure) {
  return counters().failures[static_cast<int>(failure)].exchange(false);
}

void fail_next(Failure failure) {
  counters().failures[static_cast<int>(failure)].store(true);
}

RuleCounts rule_counts() {
  Counters& c = counters();
  RuleCounts r;
  r.deleted_running_looper = c.deleted_running_looper.load();
  r.quit_without_lock = c.quit_without_lock.load();
  r.late_hook = c.late_hook.load();
  return r;
}

void reset_rule_counts() {
  Counters& c = counters();
  c.deleted_running_looper = 0;
  c.quit_without_lock = 0;
  c.late_hook = 0;
}

}  // namespace standin
