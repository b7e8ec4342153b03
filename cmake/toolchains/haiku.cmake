# Shared part of the toolchains for the platform itself (Haiku), compiled on Linux with clang 19
# against the platform's public headers: the folder of its SDK comes from ZELVO_PLATFORM_SDK
# (a cache variable or the environment), a checkout of the platform's repository or any folder
# holding its headers/. The including file sets zelvo_haiku_target (the
# compiler's target), CMAKE_SYSTEM_PROCESSOR, zelvo_cxx_root (this machine's libstdc++
# headers for the target, one folder per version) and zelvo_cxx_config (the folder of the
# target's bits/c++config.h, <version> standing for the version).
#
# The platform's libraries are not on this machine: try-compiles stop at archives, and a build
# compiles objects and archives only. The platform's compiler has its header folders built in
# as system folders; here they are given as such, in the same order.
set(CMAKE_SYSTEM_NAME Haiku)

if(NOT ZELVO_PLATFORM_SDK AND DEFINED ENV{ZELVO_PLATFORM_SDK})
  set(ZELVO_PLATFORM_SDK "$ENV{ZELVO_PLATFORM_SDK}")
endif()
if(NOT ZELVO_PLATFORM_SDK OR NOT EXISTS "${ZELVO_PLATFORM_SDK}/headers/os/game/DirectWindow.h")
  message(FATAL_ERROR "no platform SDK at ZELVO_PLATFORM_SDK='${ZELVO_PLATFORM_SDK}' "
                      "(a checkout of the platform's repository, or any folder holding its headers/)")
endif()
get_filename_component(ZELVO_PLATFORM_SDK "${ZELVO_PLATFORM_SDK}" ABSOLUTE)
set(ZELVO_PLATFORM_SDK "${ZELVO_PLATFORM_SDK}" CACHE PATH "The platform's SDK headers")
# try_compile projects read this file again and need the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZELVO_PLATFORM_SDK)

find_program(zelvo_clang NAMES clang-19 REQUIRED)
find_program(zelvo_clangxx NAMES clang++-19 REQUIRED)
set(CMAKE_C_COMPILER ${zelvo_clang})
set(CMAKE_CXX_COMPILER ${zelvo_clangxx})
set(CMAKE_C_COMPILER_TARGET ${zelvo_haiku_target})
set(CMAKE_CXX_COMPILER_TARGET ${zelvo_haiku_target})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# LLVM's own tools handle both targets' objects (the archive's one relocatable object, the
# symbol checks).
find_program(CMAKE_LINKER NAMES ld.lld-19 REQUIRED)
find_program(CMAKE_AR NAMES llvm-ar-19 REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-19 REQUIRED)
find_program(CMAKE_NM NAMES llvm-nm-19 REQUIRED)
find_program(CMAKE_OBJCOPY NAMES llvm-objcopy-19 REQUIRED)
find_program(CMAKE_READELF NAMES llvm-readelf-19 REQUIRED)

# The platform's C++ library comes with its compiler; this machine's libstdc++ headers stand
# in for a compile, with haiku-host-cxx/ for the names and the one header of glibc they use.
execute_process(COMMAND ${zelvo_clang} -print-resource-dir OUTPUT_VARIABLE zelvo_resource_dir
                OUTPUT_STRIP_TRAILING_WHITESPACE)
file(GLOB zelvo_cxx_dirs LIST_DIRECTORIES true ${zelvo_cxx_root}/[0-9]*)
list(SORT zelvo_cxx_dirs COMPARE NATURAL ORDER DESCENDING)
if(NOT zelvo_cxx_dirs)
  message(FATAL_ERROR "no libstdc++ headers in ${zelvo_cxx_root}")
endif()
list(GET zelvo_cxx_dirs 0 zelvo_cxx)
get_filename_component(zelvo_cxx_version ${zelvo_cxx} NAME)
string(REPLACE "<version>" "${zelvo_cxx_version}" zelvo_cxx_config "${zelvo_cxx_config}")
if(NOT EXISTS ${zelvo_cxx_config}/bits/c++config.h)
  message(FATAL_ERROR "no libstdc++ configuration for ${zelvo_haiku_target} in ${zelvo_cxx_config}")
endif()

set(zelvo_sdk_headers ${ZELVO_PLATFORM_SDK}/headers)
set(zelvo_c_flags "-nostdinc -isystem ${zelvo_resource_dir}/include -isystem ${zelvo_sdk_headers}/posix")
foreach(kit os os/app os/interface os/game os/kernel os/support os/storage os/add-ons/graphics)
  string(APPEND zelvo_c_flags " -isystem ${zelvo_sdk_headers}/${kit}")
endforeach()
string(APPEND zelvo_c_flags " -isystem ${zelvo_sdk_headers}")
set(CMAKE_C_FLAGS_INIT "${zelvo_c_flags}")
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${zelvo_cxx} -isystem ${zelvo_cxx_config} -isystem ${zelvo_cxx}/backward \
-isystem ${CMAKE_CURRENT_LIST_DIR}/haiku-host-cxx \
${zelvo_c_flags} -include ${CMAKE_CURRENT_LIST_DIR}/haiku-host-cxx/glibc_shim.h")

# Nothing of this machine is found: the platform's packages are not here.
set(CMAKE_FIND_ROOT_PATH ${ZELVO_PLATFORM_SDK})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} ${ZELVO_PLATFORM_SDK}/no-pkgconfig)
