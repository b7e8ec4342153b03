// The platform's rules as the stand-in enforces them, and the failures tests can provoke.
#pragma once

#include <standin/Control.h>

#include <string>

namespace standin {

enum class Rule {
  deleted_running_looper,
  quit_without_lock,
  late_hook,
  view_without_lock,
  bitmap_changed,
  bitmap_deleted,
};

// Prints one line naming the rule and the call, and counts it.
void report_rule(Rule rule, const std::string& call);

// Whether a failure of this kind was asked for with fail_next; consumes the request.
bool take_failure(Failure failure);

}  // namespace standin
