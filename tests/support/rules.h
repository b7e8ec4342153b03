// Every test program checks the platform's rules: a test that ends with a rule broken (a
// count of the stand-in above zero) fails, and so does a child process (a test body run
// again on its own) that ends with one. A test that breaks a rule on purpose checks the
// count and then clears it with expect_rule_broken. A program that a test runs has no such
// check of its own: the test looks for the stand-in's reports in that program's stderr.
#pragma once

#include <standin/Control.h>

#include <string>

namespace rules {

// The lines of a program's stderr in which the stand-in reports a broken rule; empty when
// there are none.
inline std::string reports_in(const std::string& errors) {
  static const std::string kReport = "stand-in: rule broken:";
  std::string reports;
  for (size_t at = errors.find(kReport); at != std::string::npos;
       at = errors.find(kReport, at + 1)) {
    const size_t end = errors.find('\n', at);
    reports += errors.substr(at, end == std::string::npos ? end : end + 1 - at);
  }
  return reports;
}

// Whether exactly this breach happened since the last check; clears the counts.
inline bool expect_rule_broken(uint64_t standin::RuleCounts::* rule, uint64_t times = 1) {
  const standin::RuleCounts counts = standin::rule_counts();
  standin::reset_rule_counts();
  return counts.*rule == times && counts.total() == times;
}

inline std::string describe(const standin::RuleCounts& c) {
  return "deleted running looper " + std::to_string(c.deleted_running_looper) + ", Quit unlocked " +
         std::to_string(c.quit_without_lock) + ", late hook " + std::to_string(c.late_hook) +
         ", view call unlocked " + std::to_string(c.view_without_lock) + ", bitmap changed " +
         std::to_string(c.bitmap_changed) + ", bitmap deleted " + std::to_string(c.bitmap_deleted);
}

}  // namespace rules
