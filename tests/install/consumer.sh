#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds and runs a plain C program against
# it, without LD_LIBRARY_PATH: through pkg-config (shared, and --static with only the
# archives installed) and through find_package (zelvo::zelvo and zelvo::zelvo_static).
#   consumer.sh <cmake> <build dir> <C compiler>
set -euo pipefail

cmake=$1
build=$2
cc=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/../support/rules.sh"

fail() {
  echo "consumer: $*" >&2
  exit 1
}

# Runs a program on the headless screen (a consumer until ZELVO_QUIT_AFTER closes its
# window); it must end with status 0 and break no platform rule.
run() {
  local status=0
  env -u LD_LIBRARY_PATH ZELVO_DISPLAY=headless ZELVO_SCREEN=160x120,rgb16,1000hz ZELVO_QUIT_AFTER=5 "$1" \
    2>"$work/errors" || status=$?
  cat "$work/errors" >&2
  [ "$status" -eq 0 ] || fail "$1 ended with status $status"
  no_rule_broken "$1" "$work/errors"
}

# The program must load libzelvo from the prefix, or not at all (static).
check_libzelvo() {
  local found
  found=$(env -u LD_LIBRARY_PATH ldd "$1" | awk '/libzelvo/ { print $3 }')
  case $2 in
    none) [ -z "$found" ] || fail "$1 loads $found";;
    *) [ -n "$found" ] && [[ $found == "$2"/* ]] || fail "$1 loads libzelvo from '${found}', not $2";;
  esac
}

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
libdir=$(dirname "$(find "$work/prefix" -name zelvo.pc)")/..
libdir=$(cd "$libdir" && pwd)
[ ! -e "$work/prefix/include/zelvo/platform/standin" ] || fail "the stand-in's own headers are installed"
[ -f "$work/prefix/share/doc/zelvo/LICENSE" ] || fail "the licence is not installed"

# pkg-config, shared.
export PKG_CONFIG_PATH="$libdir/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
read -ra flags <<<"$(pkg-config --cflags --libs zelvo)"
# The installed header shows the package's version, written in by the build.
version=$(pkg-config --modversion zelvo)
grep -q "^#define ZELVO_VERSION \"$version\"$" "$work/prefix/include/zelvo.h" ||
  fail "the installed zelvo.h does not define ZELVO_VERSION \"$version\""
! grep -n "@" "$work/prefix/include/zelvo.h" || fail "the installed zelvo.h has a placeholder left"
"$cc" -std=c99 -Wall -Werror "$here/consumer.c" -o "$work/pc_shared" "${flags[@]}"
check_libzelvo "$work/pc_shared" "$libdir"
run "$work/pc_shared"

# pkg-config --static, against a prefix holding only the archives.
cp -a "$work/prefix" "$work/static"
find "$work/static" -name '*.so*' -delete
static_libdir=${libdir/#$work\/prefix/$work/static}
export PKG_CONFIG_PATH="$static_libdir/pkgconfig"
read -ra flags <<<"$(pkg-config --static --cflags --libs zelvo)"
"$cc" -std=c99 -Wall -Werror "$here/consumer.c" -o "$work/pc_static" "${flags[@]}"
check_libzelvo "$work/pc_static" none
run "$work/pc_static"
# A program with functions named like the library's internal routines links the archive and
# still gets the library's converters.
"$cc" -std=c99 -Wall -Werror "$here/own_names.c" -o "$work/own_names" "${flags[@]}"
run "$work/own_names"

# find_package, shared and static.
mkdir "$work/project"
cp "$here/consumer.c" "$work/project/"
cp "$here/CMakeLists.txt.in" "$work/project/CMakeLists.txt"
"$cmake" -S "$work/project" -B "$work/project/build" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
"$cmake" --build "$work/project/build" >/dev/null
check_libzelvo "$work/project/build/consumer_shared" "$libdir"
check_libzelvo "$work/project/build/consumer_static" none
run "$work/project/build/consumer_shared"
run "$work/project/build/consumer_static"
echo "consumer: pkg-config shared and static, own names beside the archive, find_package shared and static: all ran"
