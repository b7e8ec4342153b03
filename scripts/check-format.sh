#!/usr/bin/env bash
# Fails when a C or C++ file of the project is not laid out as .clang-format says.
#   scripts/check-format.sh         check
#   scripts/check-format.sh --fix   rewrite the files in place
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-19}
if ! command -v "$format" >/dev/null; then
  echo "$format not found (scripts/install-deps.sh test installs it)" >&2
  exit 1
fi
mapfile -t files < <(find include src platform tests samples bench examples -type f \
  \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${files[@]}"
else
  "$format" --dry-run --Werror "${files[@]}"
fi
