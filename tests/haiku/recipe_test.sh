#!/usr/bin/env bash
# Tests the recipe of the platform's ports tree, sourced as the ports tool sources it, with
# stand-ins for the tool's variables and helper functions.
#   recipe_test.sh fields <recipe> <project version>
#     every field is set, with the architectures, package names and requirements the
#     platform needs; the file name carries the project's version; BUILD, INSTALL and TEST
#     are defined; the licence is that of LICENSE. Once for each architecture.
#   recipe_test.sh install <recipe> <architecture> <cmake> <toolchain file> <SDK>
#     runs BUILD and INSTALL against a temporary prefix: configures the project with the
#     recipe's arguments for the platform, builds the archive (nothing can be linked here)
#     and installs the development component; then the development package must hold the
#     headers, the archive and the pkg-config and CMake files, and those files must name
#     the places the headers and the archive ended up in.
set -euo pipefail

mode=$1
recipe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source_dir=$(cd "$(dirname "$recipe")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "recipe: $*" >&2
  exit 1
}

# The ports tool's variables for one architecture ("" for the primary, x86 for the secondary),
# with the package's prefix under $root.
ports_variables() {
  local arch=$1 root=$2 sub=""
  [ -z "$arch" ] || sub=/$arch
  portName=zelvo
  portVersion=$(basename "$recipe" .recipe)
  portVersion=${portVersion#zelvo-}
  secondaryArchSuffix=${arch:+_$arch}
  prefix=$root/boot/system
  relativeBinDir=bin$sub
  relativeLibDir=lib$sub
  relativeIncludeDir=develop/headers$sub
  relativeDevelopDir=develop
  relativeDevelopLibDir=develop/lib$sub
  relativeDataRootDir=data
  relativeDocDir=documentation/packages/$portName
  binDir=$prefix/$relativeBinDir
  libDir=$prefix/$relativeLibDir
  includeDir=$prefix/$relativeIncludeDir
  developDir=$prefix/$relativeDevelopDir
  developLibDir=$prefix/$relativeDevelopLibDir
  dataRootDir=$prefix/$relativeDataRootDir
  docDir=$prefix/$relativeDocDir
  cmakeDirArgs="-DCMAKE_INSTALL_PREFIX=$prefix -DCMAKE_INSTALL_BINDIR=$relativeBinDir"
  cmakeDirArgs+=" -DCMAKE_INSTALL_LIBDIR=$relativeLibDir -DCMAKE_INSTALL_INCLUDEDIR=$relativeIncludeDir"
  cmakeDirArgs+=" -DCMAKE_INSTALL_DATAROOTDIR=$relativeDataRootDir -DCMAKE_INSTALL_DOCDIR=$relativeDocDir"
  jobArgs=-j2
  installDestDir=""
  develPackage=$root/packages/devel/boot/system
}

# The ports tool's helpers, as it defines them: the shared library of a name stays in the
# library folder and everything else of that name moves to the development folder (a name
# with both a shared library and an archive is refused); pkg-config files move there with
# their folders rewritten; entries move into the development package.
prepareInstalledDevelLibs() {
  local name lib
  calls+=" prepareInstalledDevelLibs:$*"
  mkdir -p "$developLibDir"
  for name; do
    if [ -f "$libDir/$name.so" ] && [ -f "$libDir/$name.a" -o -f "$developLibDir/$name.a" ]; then
      fail "prepareInstalledDevelLibs: both a shared library and an archive for $name"
    fi
    for lib in "$libDir/$name".*; do
      [ -e "$lib" ] || continue
      case $lib in
        *.so.*) [ -h "$lib" ] || ln -s "$lib" "$developLibDir/" ;;
        *) mv "$lib" "$developLibDir/" ;;
      esac
    done
  done
}
fixPkgconfig() {
  local file
  calls+=" fixPkgconfig"
  [ -d "$libDir/pkgconfig" ] || return 0
  mkdir -p "$developLibDir/pkgconfig"
  for file in "$libDir/pkgconfig"/*; do
    sed -e "s,^libdir=\\(.*\\),libdir=\${prefix}/$relativeDevelopLibDir," \
        -e "s,^includedir=\\(.*\\),includedir=\${prefix}/$relativeIncludeDir," \
        "$file" >"$developLibDir/pkgconfig/$(basename "$file")"
  done
  rm -r "$libDir/pkgconfig"
}
packageEntries() {
  local package=$1 entry
  shift
  calls+=" packageEntries:$package"
  for entry; do
    entry=${entry#"$prefix"/}
    mkdir -p "$(dirname "$develPackage/$entry")"
    mv "$prefix/$entry" "$develPackage/$entry"
  done
}

load_recipe() {
  calls=""
  unset -f BUILD INSTALL TEST
  # shellcheck source=/dev/null
  . "$recipe"
}

check_fields() {
  local version=$1 arch field
  [ "$(basename "$recipe")" = "zelvo-$version.recipe" ] ||
    fail "the recipe is $(basename "$recipe"), the project's version $version"
  for arch in "" x86; do
    ports_variables "$arch" "$work"
    load_recipe
    for field in SUMMARY DESCRIPTION HOMEPAGE COPYRIGHT LICENSE REVISION SOURCE_URI CHECKSUM_SHA256 \
                 SOURCE_DIR ARCHITECTURES SECONDARY_ARCHITECTURES PROVIDES REQUIRES PROVIDES_devel \
                 REQUIRES_devel BUILD_REQUIRES BUILD_PREREQUIRES; do
      [ -n "${!field:-}" ] || fail "$field is not set (architecture '${arch:-primary}')"
    done
    for phase in BUILD INSTALL TEST; do
      declare -F "$phase" >/dev/null || fail "$phase() is not defined"
    done
    [ "$ARCHITECTURES" = "x86_64 !x86_gcc2" ] || fail "ARCHITECTURES is '$ARCHITECTURES'"
    [ "$SECONDARY_ARCHITECTURES" = "x86" ] || fail "SECONDARY_ARCHITECTURES is '$SECONDARY_ARCHITECTURES'"
    [ "$SOURCE_DIR" = "zelvo-$version" ] || fail "SOURCE_DIR is '$SOURCE_DIR'"
    grep -qx "zelvo$secondaryArchSuffix = $version" <<<"$(sed 's/^[[:space:]]*//' <<<"$PROVIDES")" ||
      fail "PROVIDES does not name zelvo$secondaryArchSuffix = $version"
    grep -q "^[[:space:]]*lib:libzelvo$secondaryArchSuffix = $version" <<<"$PROVIDES" ||
      fail "PROVIDES does not name lib:libzelvo$secondaryArchSuffix"
    grep -q "^[[:space:]]*zelvo${secondaryArchSuffix}_devel = $version" <<<"$PROVIDES_devel" ||
      fail "PROVIDES_devel does not name zelvo${secondaryArchSuffix}_devel"
    grep -q "^[[:space:]]*haiku$secondaryArchSuffix$" <<<"$REQUIRES" || fail "REQUIRES does not name haiku$secondaryArchSuffix"
    grep -q "^[[:space:]]*devel:libgtest$secondaryArchSuffix$" <<<"$BUILD_REQUIRES" ||
      fail "BUILD_REQUIRES does not name GoogleTest"
    grep -q "^[[:space:]]*cmd:cmake$" <<<"$BUILD_PREREQUIRES" || fail "BUILD_PREREQUIRES does not name cmake"
  done
  # The licence and the copyright are those of LICENSE.
  [ "$(head -n 1 "$source_dir/LICENSE")" = "$LICENSE License" ] || fail "LICENSE is '$LICENSE', not that of LICENSE"
  grep -qx "Copyright (c) $COPYRIGHT" "$source_dir/LICENSE" || fail "COPYRIGHT '$COPYRIGHT' is not that of LICENSE"
  echo "recipe: every field set for both architectures; placeholders:" \
    "$(grep -o '^[A-Z_0-9]*="[^"]*PLACEHOLDER' "$recipe" | cut -d= -f1 | tr '\n' ' ')"
}

check_install() {
  local arch=$1 cmake_program=$2 toolchain=$3 sdk=$4 build=$work/build
  ports_variables "$arch" "$work"
  load_recipe
  # The tool's cmake, as the recipe calls it from the sources' folder: a configure for the
  # platform here (the archive and what installs without the shared library, which cannot
  # be linked on this machine).
  cmake() {
    case $1 in
      --build) command "$cmake_program" --build "$build" --target zelvo_static "${@:3}" ;;
      --install) command "$cmake_program" --install "$build" --component development >/dev/null ;;
      *)
        local args=() arg
        for arg; do
          [ "$arg" = . ] && arg=$source_dir  # the recipe's -S .
          args+=("$arg")
        done
        command "$cmake_program" "${args[@]}" -G Ninja --toolchain "$toolchain" -DZELVO_PLATFORM_SDK="$sdk" \
          -DBUILD_TESTING=OFF -DZELVO_BUILD_SAMPLES=OFF >/dev/null ;;
    esac
  }
  cd "$work"
  BUILD
  INSTALL

  local devel=$develPackage
  for file in "$relativeIncludeDir/zelvo.h" "$relativeIncludeDir/zelvo_convert.h" \
              "$relativeDevelopLibDir/libzelvo.a" "$relativeDevelopLibDir/pkgconfig/zelvo.pc" \
              "$relativeDevelopLibDir/pkgconfig/zelvo-static.pc" \
              "$relativeLibDir/cmake/zelvo/zelvoConfig.cmake" "$relativeLibDir/cmake/zelvo/zelvoTargets.cmake"; do
    [ -f "$devel/$file" ] || fail "the development package has no $file (architecture '${arch:-primary}')"
  done
  [ -z "$(find "$prefix" -type f)" ] || fail "left outside the development package: $(find "$prefix" -type f)"
  # What the pkg-config file and the CMake package name, once the package is in place.
  local pc=$devel/$relativeDevelopLibDir/pkgconfig/zelvo.pc libdir includedir archive
  libdir=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --variable=libdir zelvo)
  includedir=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --variable=includedir zelvo)
  [ "$libdir" = "$prefix/$relativeDevelopLibDir" ] || fail "zelvo.pc: libdir=$libdir"
  [ "$includedir" = "$prefix/$relativeIncludeDir" ] || fail "zelvo.pc: includedir=$includedir"
  archive=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --libs-only-other zelvo-static | tr ' ' '\n' | grep 'libzelvo\.a$')
  [ "$archive" = "$prefix/$relativeDevelopLibDir/libzelvo.a" ] || fail "zelvo-static.pc: the archive is at '$archive'"
  archive=$(grep -ho '${_IMPORT_PREFIX}/[^" ]*libzelvo\.a' "$devel/$relativeLibDir/cmake/zelvo"/zelvoTargets-*.cmake | sort -u)
  [ "$archive" = "\${_IMPORT_PREFIX}/$relativeDevelopLibDir/libzelvo.a" ] || fail "zelvoTargets: the archive is at '$archive'"
  echo "recipe: BUILD and INSTALL ($calls) gave the development package its headers, archive, pkg-config and CMake files"
}

case $mode in
  fields) check_fields "$3" ;;
  install) check_install "$3" "$4" "$5" "$6" ;;
  *) fail "unknown mode $mode" ;;
esac
