#!/bin/sh
# Runs a program of another architecture under qemu-user with the cross sysroot:
#   qemu-run.sh <qemu-ARCH> <sysroot> <program> [arguments...]
# qemu cannot follow an execve of a foreign program without the host's binary-format
# handlers, and death tests re-execute their program through argv[0]. So the program sees
# as argv[0] a launcher beside it, <program>.qemu, which runs it here again the same way.
set -eu
qemu=$1 sysroot=$2 program=$3
shift 3
case $program in /*) ;; *) program=$(pwd)/$program ;; esac
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
# Written anew each time (then renamed into place), so it never points at an old location.
launcher=$program.qemu
printf '#!/bin/sh\nexec "%s" "%s" "%s" "%s" "$@"\n' "$self" "$qemu" "$sysroot" "$program" >"$launcher.$$"
chmod +x "$launcher.$$"
mv -f "$launcher.$$" "$launcher"
exec "$qemu" -L "$sysroot" -0 "$launcher" "$program" "$@"
