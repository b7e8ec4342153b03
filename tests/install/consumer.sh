#!/usr/bin/env bash
# Installs the build into a temporary prefix as make install does (stripped: nothing
# installed keeps a debug section) and builds and runs plain C programs against it (a
# consumer and the events example), without LD_LIBRARY_PATH: through pkg-config
# (zelvo shared; zelvo-static beside the shared libraries; zelvo --static with only the
# archives installed) and through find_package (zelvo::zelvo and zelvo::zelvo_static).
# The static programs need no libzelvo*.so, and the programs' include path holds only the
# two public headers.
#   consumer.sh <cmake> <build dir> <C compiler>
set -euo pipefail

cmake=$1
build=$2
cc=$3
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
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

# The program must load libzelvo from the prefix, or need no libzelvo*.so at all (static).
check_libzelvo() {
  local found
  case $2 in
    none)
      found=$(readelf -d "$1" | awk '/\(NEEDED\)/ && /libzelvo/ { print $NF }')
      [ -z "$found" ] || fail "$1 needs $found";;
    *)
      found=$(env -u LD_LIBRARY_PATH ldd "$1" | awk '/libzelvo/ { print $3 }')
      [ -n "$found" ] && [[ $found == "$2"/* ]] || fail "$1 loads libzelvo from '${found}', not $2";;
  esac
}

# The include directories of compiler flags, one a line, resolved.
include_dirs() {
  local flag next=0
  for flag in "$@"; do
    if [ "$next" = 1 ]; then
      (cd "$flag" && pwd)
      next=0
    elif [[ $flag == -I?* ]]; then
      (cd "${flag#-I}" && pwd)
    elif [ "$flag" = -isystem ] || [ "$flag" = -I ]; then
      next=1
    fi
  done
}

# A program sees only the prefix's include folder, which holds only the public headers.
check_include_path() {
  local dirs
  dirs=$(include_dirs "$@" | sort -u)
  [ "$dirs" = "$includedir" ] || fail "include path '${dirs//$'\n'/ }', not $includedir alone"
}

"$cmake" --install "$build" --prefix "$work/prefix" --strip >/dev/null
while read -r file; do
  if readelf -S -W "$file" 2>/dev/null | grep -qE ' \.(z?debug|gnu_debuglto)_'; then
    fail "$file has debug sections after the stripped install"
  fi
done < <(find "$work/prefix" -type f)
libdir=$(dirname "$(find "$work/prefix" -name zelvo.pc)")/..
libdir=$(cd "$libdir" && pwd)
includedir=$(cd "$work/prefix/include" && pwd)
[ -f "$work/prefix/share/doc/zelvo/LICENSE" ] || fail "the licence is not installed"
headers=$(cd "$includedir" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$headers" = "./zelvo.h ./zelvo_convert.h " ] || fail "the include folder holds $headers"
while read -r name; do
  [ -z "$(find "$work/prefix" -name "$name")" ] || fail "the platform header $name is installed"
done < <(cd "$source/platform/include" && find . -name '*.h' -exec basename {} \;)

# pkg-config, shared.
export PKG_CONFIG_PATH="$libdir/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
for module in zelvo zelvo-static; do
  read -ra flags <<<"$(pkg-config --cflags "$module")"
  check_include_path "${flags[@]}"
done
read -ra flags <<<"$(pkg-config --cflags --libs zelvo)"
# The installed header is the source's, and of the package's version.
cmp -s "$source/include/zelvo.h" "$includedir/zelvo.h" || fail "the installed zelvo.h is not include/zelvo.h"
version=$(sed -n 's/^#define ZELVO_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' "$includedir/zelvo.h" | paste -sd.)
[ "$version" = "$(pkg-config --modversion zelvo)" ] ||
  fail "the installed zelvo.h is of version $version, zelvo.pc of $(pkg-config --modversion zelvo)"
"$cc" -std=c99 -Wall -Werror "$here/consumer.c" -o "$work/pc_shared" "${flags[@]}"
check_libzelvo "$work/pc_shared" "$libdir"
run "$work/pc_shared"
"$cc" -std=c99 -Wall -Werror "$source/examples/events.c" -o "$work/events_shared" "${flags[@]}"
check_libzelvo "$work/events_shared" "$libdir"
run "$work/events_shared"

# zelvo-static, with the shared libraries installed beside the archives.
read -ra flags <<<"$(pkg-config --cflags --libs zelvo-static)"
for program in "$here/consumer.c" "$source/examples/events.c"; do
  out=$work/static_$(basename "$program" .c)
  "$cc" -std=c99 -Wall -Werror "$program" -o "$out" "${flags[@]}"
  check_libzelvo "$out" none
  run "$out"
done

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
cp "$here/consumer.c" "$source/examples/events.c" "$work/project/"
cp "$here/CMakeLists.txt.in" "$work/project/CMakeLists.txt"
"$cmake" -S "$work/project" -B "$work/project/build" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$work/prefix" -Dzelvo_version="$version" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
"$cmake" --build "$work/project/build" >/dev/null
read -ra flags <<<"$(grep -o '"command": "[^"]*"' "$work/project/build/compile_commands.json" | tr '\n' ' ')"
check_include_path "${flags[@]}"
for program in consumer events; do
  check_libzelvo "$work/project/build/${program}_shared" "$libdir"
  check_libzelvo "$work/project/build/${program}_static" none
  run "$work/project/build/${program}_shared"
  run "$work/project/build/${program}_static"
done
echo "consumer: pkg-config zelvo, zelvo-static and --static, own names beside the archive, find_package shared and static: all ran"
