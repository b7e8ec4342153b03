#!/usr/bin/env bash
# Installs the Debian packages of the named sets, when any is missing.
#   scripts/install-deps.sh [set...]     (no set: all of them)
#   run    build the library and run the noise sample (SDL2 window, PNG snapshot)
#   test   everything `make test` needs: both compilers (clang 19 with LLVM's linker and
#          tools for the platform's configurations), GoogleTest (with its sources, built
#          for the cross targets), the cross compilers and qemu-user, Xvfb and a window manager
#   bench  the benchmarks and their peers
#   docs   the sample's screenshot (scripts/screenshot-noise.sh)
set -euo pipefail

run=(cmake ninja-build g++ pkg-config libsdl2-dev libx11-dev libpng-dev)
test=("${run[@]}"
  clang libclang-rt-14-dev clang-19 lld-19 llvm-19 clang-format-19
  libgtest-dev libgmock-dev googletest
  g++-i686-linux-gnu g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user
  xvfb openbox xdotool x11-utils)
bench=("${run[@]}" clang libbenchmark-dev libyuv-dev libpixman-1-dev)
docs=("${run[@]}" xvfb openbox xdotool x11-utils imagemagick)

sets=("$@")
[ ${#sets[@]} -eq 0 ] && sets=(run test bench docs)
packages=()
for set in "${sets[@]}"; do
  case $set in
    run) packages+=("${run[@]}") ;;
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    docs) packages+=("${docs[@]}") ;;
    *) echo "install-deps: unknown set '$set' (expected run, test, bench or docs)" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]} (install them with: sudo apt-get install ${missing[*]})" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >/dev/null
