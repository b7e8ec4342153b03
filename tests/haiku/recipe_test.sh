#!/usr/bin/env bash
# Tests the recipe of the platform's ports tree, sourced as the ports tool sources it, with
# stand-ins for the tool's variables and helper functions.
#   recipe_test.sh fields <recipe> <project version>
#     every field is set, with the architectures, package names and requirements the
#     platform needs; the file name carries the project's version; libVersion is the shared
#     library's and libVersionCompat and the library's provides are written from it as the
#     ports tree writes them, with no archive provided; BUILD, INSTALL and TEST are defined,
#     and TEST runs every test of the build; the licence is that of LICENSE. Once for each
#     architecture.
#   recipe_test.sh install <recipe> <architecture> <cmake> <toolchain file> <SDK> <target> <linker>
#     runs BUILD and INSTALL against a temporary prefix: configures the project with the
#     recipe's arguments for the platform, builds it (the platform's libraries are not here:
#     the shared library is linked as an empty one of the same soname, by the linker for the
#     compiler's target) and installs it; then the base package must hold the shared library
#     alone with its licence, the development package the headers, the link name, and the
#     pkg-config and CMake files of that library, no archive in either, and those files must
#     name the places the headers and the library ended up in.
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

# The ports tool's helpers, as it defines them: of a library's files the shared library and
# its soname's link stay in the library folder, with links to them in the development folder,
# and everything else of that name moves there (a name with both a shared library and an
# archive is refused); pkg-config files move there with their folders rewritten; entries
# move into the development package.
prepareInstalledDevelLib() {
  local name=$1 lib shared="" soname=""
  calls+=" prepareInstalledDevelLib:$*"
  mkdir -p "$developLibDir"
  for lib in "$libDir/$name".so*; do
    if [ -f "$lib" ] && [ ! -h "$lib" ]; then
      shared=$lib
      soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
      break
    fi
  done
  if [ -f "$libDir/$name.so" ] && [ -f "$libDir/$name.a" -o -f "$developLibDir/$name.a" ]; then
    fail "prepareInstalledDevelLib: both a shared library and an archive for $name"
  fi
  for lib in "$libDir/$name".*; do
    [ -e "$lib" ] || [ -h "$lib" ] || continue
    if [ "$lib" = "$shared" ]; then
      ln -sr "$lib" "$developLibDir/"
    elif [ -n "$soname" ] && [ "$lib" = "$libDir/$soname" ]; then
      ln -s "$(basename "$shared")" "$developLibDir/$soname"
    else
      mv "$lib" "$developLibDir/"
    fi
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

# A package's files and links, one a line, sorted: "path" or "path -> target".
package_listing() {
  (cd "$1" && find . \( -type f -printf '%P\n' \) -o \( -type l -printf '%P -> %l\n' \)) | sort
}

load_recipe() {
  calls=""
  unset -f BUILD INSTALL TEST
  # shellcheck source=/dev/null
  . "$recipe"
}

check_fields() {
  local version=$1 arch field provides command tested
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
    # The library's version and its provides, as the ports tree writes them: libzelvo.so.<libVersion>,
    # compatible with every version of the same first number. No archive is provided.
    [ "${libVersion:-}" = "$version" ] || fail "libVersion is '${libVersion:-}', the library's version $version"
    [ "${libVersionCompat:-}" = "$version compat >= ${version%%.*}" ] ||
      fail "libVersionCompat is '${libVersionCompat:-}'"
    provides=$(sed 's/^[[:space:]]*//; /^$/d' <<<"$PROVIDES")
    [ "$provides" = "zelvo$secondaryArchSuffix = $version"$'\n'"lib:libzelvo$secondaryArchSuffix = $libVersionCompat" ] ||
      fail "PROVIDES is '$provides'"
    provides=$(sed 's/^[[:space:]]*//; /^$/d' <<<"$PROVIDES_devel")
    [ "$provides" = "zelvo${secondaryArchSuffix}_devel = $version"$'\n'"devel:libzelvo$secondaryArchSuffix = $libVersionCompat" ] ||
      fail "PROVIDES_devel is '$provides'"
    grep -q "^[[:space:]]*haiku$secondaryArchSuffix$" <<<"$REQUIRES" || fail "REQUIRES does not name haiku$secondaryArchSuffix"
    grep -q "^[[:space:]]*devel:libgtest$secondaryArchSuffix$" <<<"$BUILD_REQUIRES" ||
      fail "BUILD_REQUIRES does not name GoogleTest"
    for command in cmake readelf$secondaryArchSuffix; do
      grep -q "^[[:space:]]*cmd:$command$" <<<"$BUILD_PREREQUIRES" || fail "BUILD_PREREQUIRES does not name $command"
    done
    # TEST runs the build's tests, every one of them.
    ctest() { tested="$*"; }
    tested=""
    TEST
    unset -f ctest
    [[ " $tested " == *" --test-dir build "* ]] || fail "TEST runs ctest with '$tested', not in the build"
    [[ " $tested " != *" -"[LRE]* && " $tested " != *" --label"* && " $tested " != *" --tests-"* ]] ||
      fail "TEST runs only some of the tests: ctest $tested"
  done
  # The licence and the copyright are those of LICENSE.
  [ "$(head -n 1 "$source_dir/LICENSE")" = "$LICENSE License" ] || fail "LICENSE is '$LICENSE', not that of LICENSE"
  grep -qx "Copyright (c) $COPYRIGHT" "$source_dir/LICENSE" || fail "COPYRIGHT '$COPYRIGHT' is not that of LICENSE"
  echo "recipe: every field set for both architectures; placeholders:" \
    "$(grep -o '^[A-Z_0-9]*="[^"]*PLACEHOLDER' "$recipe" | cut -d= -f1 | tr '\n' ' ')"
}

check_install() {
  local arch=$1 cmake_program=$2 toolchain=$3 sdk=$4 target=$5 linker=$6 build=$work/build
  ports_variables "$arch" "$work"
  load_recipe
  # The tool's cmake, as the recipe calls it from the sources' folder: a configure for the
  # platform, where the shared library is an empty one of its soname (the platform's
  # libraries are not here to link it), without the tests and samples (which need them).
  cmake() {
    case $1 in
      --build | --install) command "$cmake_program" "$@" >/dev/null ;;
      *)
        local args=() arg
        for arg; do
          [ "$arg" = . ] && arg=$source_dir  # the recipe's -S .
          args+=("$arg")
        done
        command "$cmake_program" "${args[@]}" -G Ninja --toolchain "$toolchain" -DZELVO_PLATFORM_SDK="$sdk" \
          -DBUILD_TESTING=OFF -DZELVO_BUILD_SAMPLES=OFF -DCMAKE_SKIP_RPATH=ON \
          "-DCMAKE_CXX_CREATE_SHARED_LIBRARY=<CMAKE_CXX_COMPILER> --target=$target -nostdlib -shared \
--ld-path=$linker <SONAME_FLAG><TARGET_SONAME> -o <TARGET> -x c /dev/null" >/dev/null ;;
    esac
  }
  cd "$work"
  BUILD
  INSTALL

  # Each package holds these and nothing else (links as "name -> target").
  local major=${libVersion%%.*} lib=$relativeLibDir dev=$relativeDevelopLibDir expected up
  up=$(realpath -m --relative-to="$prefix/$dev" "$prefix/$lib")
  expected=$(sort <<EOF
$lib/libzelvo.so.$libVersion
$lib/libzelvo.so.$major -> libzelvo.so.$libVersion
$relativeDocDir/LICENSE
EOF
)
  [ "$(package_listing "$prefix")" = "$expected" ] ||
    fail "the base package (architecture '${arch:-primary}') holds"$'\n'"$(package_listing "$prefix")"$'\n'"not"$'\n'"$expected"
  expected=$(sort <<EOF
$relativeIncludeDir/zelvo.h
$relativeIncludeDir/zelvo_convert.h
$dev/libzelvo.so -> libzelvo.so.$major
$dev/libzelvo.so.$major -> libzelvo.so.$libVersion
$dev/libzelvo.so.$libVersion -> $up/libzelvo.so.$libVersion
$dev/pkgconfig/zelvo.pc
$lib/cmake/zelvo/zelvoConfig.cmake
$lib/cmake/zelvo/zelvoConfigVersion.cmake
$lib/cmake/zelvo/zelvoTargets.cmake
$lib/cmake/zelvo/zelvoTargets-release.cmake
EOF
)
  [ "$(package_listing "$develPackage")" = "$expected" ] ||
    fail "the development package (architecture '${arch:-primary}') holds"$'\n'"$(package_listing "$develPackage")"$'\n'"not"$'\n'"$expected"
  local soname
  soname=$(readelf -d "$prefix/$lib/libzelvo.so.$libVersion" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
  [ "$soname" = "libzelvo.so.$major" ] || fail "the library's soname is '$soname', not libzelvo.so.$major"

  # Both packages in place, as the platform shows them: the link name leads to the library, and
  # the pkg-config file and the CMake package name it and the headers where they are.
  cp -a "$develPackage/." "$prefix/"
  [ "$(readlink -f "$prefix/$dev/libzelvo.so")" = "$prefix/$lib/libzelvo.so.$libVersion" ] ||
    fail "the link name leads to '$(readlink -f "$prefix/$dev/libzelvo.so")'"
  local pc_path=$prefix/$dev/pkgconfig value
  value=$(PKG_CONFIG_PATH=$pc_path pkg-config --variable=libdir zelvo)
  [ "$value" = "$prefix/$dev" ] || fail "zelvo.pc: libdir=$value"
  value=$(PKG_CONFIG_PATH=$pc_path pkg-config --variable=includedir zelvo)
  [ "$value" = "$prefix/$relativeIncludeDir" ] || fail "zelvo.pc: includedir=$value"
  value=$(PKG_CONFIG_PATH=$pc_path pkg-config --static --libs-only-l zelvo | xargs)
  [ "$value" = "-lzelvo" ] || fail "zelvo.pc --static: '$value'"
  value=$(grep -ho '^add_library([^ ]*' "$prefix/$lib/cmake/zelvo"/zelvoTargets*.cmake | sort -u)
  [ "$value" = "add_library(zelvo::zelvo" ] || fail "the CMake package defines $value"
  value=$(sed -n 's/.*IMPORTED_LOCATION_RELEASE "${_IMPORT_PREFIX}\/\([^"]*\)".*/\1/p' \
          "$prefix/$lib/cmake/zelvo/zelvoTargets-release.cmake")
  [ "$value" = "$lib/libzelvo.so.$libVersion" ] || fail "zelvo::zelvo is at '$value'"
  echo "recipe: BUILD and INSTALL ($calls) gave the base package the shared library and the" \
    "development package its headers, link name, pkg-config and CMake files, no archive"
}

case $mode in
  fields) check_fields "$3" ;;
  install) check_install "$3" "$4" "$5" "$6" "$7" "$8" ;;
  *) fail "unknown mode $mode" ;;
esac
