// Every test program checks the platform's rules: a test that ends with a rule broken (a
// count of the stand-in above zero) fails, and so does a child process (a test body run
// again on its own) that ends with one. A test that breaks a rule on purpose checks the
// count and then clears it with expect_rule_broken.
#pragma once

#include <standin/Control.h>

#include <string>

namespace rules {

// Whether exactly this breach happened since the last check; clears the counts.
inline bool expect_rule_broken(uint64_t standin::RuleCounts::*rule, uint64_t times = 1) {
  const standin::RuleCounts counts = standin::rule_counts();
  standin::reset_rule_counts();
  return counts.*rule == times && counts.total() == times;
}

inline std::string describe(const standin::RuleCounts& c) {
  return "deleted running looper " + std::to_string(c.deleted_running_looper) + ", Quit unlocked " +
         std::to_string(c.quit_without_lock) + ", late hook " + std::to_string(c.late_hook);
}

}  // namespace rules
