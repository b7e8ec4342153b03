# Sourced by the test scripts that run programs: the stand-in reports each platform rule a
# program breaks as a line on its stderr, and such a line fails the test.
#   no_rule_broken <program> <file holding its stderr>   (calls the script's own fail)
no_rule_broken() {
  local reports
  reports=$(grep 'stand-in: rule broken:' "$2") || return 0
  fail "$1 broke a platform rule: $reports"
}
