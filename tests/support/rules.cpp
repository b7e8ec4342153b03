// Linked into every test program: the rule check of rules.h.
#include "rules.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// A child's body ends the process; the exit handler is its test's end.
void check_at_exit() {
  const standin::RuleCounts counts = standin::rule_counts();
  if (counts.total() == 0)
    return;
  fprintf(stderr, "platform rules broken: %s\n", rules::describe(counts).c_str());
  fflush(stderr);
  _exit(1);
}

class RuleListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    static std::once_flag once;
    std::call_once(once, [] { atexit(check_at_exit); });
    standin::reset_rule_counts();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    const standin::RuleCounts counts = standin::rule_counts();
    if (counts.total() == 0)
      return;
    ADD_FAILURE() << "platform rules broken: " << rules::describe(counts);
    standin::reset_rule_counts();
  }
};

// End events reach the listeners in reverse order, so this one reports before the printer.
const bool installed = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new RuleListener);
  return true;
}();

}  // namespace
