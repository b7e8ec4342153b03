# zelvo_add_gtest(<target> SOURCES <files...> LIBS <libs...> [LABELS <labels...>] [SCREEN <setting>])
#
# Builds a GoogleTest program and registers each of its tests with CTest, on the
# headless display with an explicit screen (a fast retrace unless SCREEN says otherwise).
#
# GoogleTest is looked for only when the tests are built (BUILD_TESTING), so a build of the
# library and the sample alone does not need it.
include(GoogleTest)
if(BUILD_TESTING AND CMAKE_CROSSCOMPILING)
  # The host's GoogleTest libraries are of the host: build it for the target from the sources
  # Debian ships (package googletest).
  set(ZELVO_GTEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest sources for cross builds")
  if(NOT EXISTS ${ZELVO_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "cross build: no GoogleTest sources in ${ZELVO_GTEST_SOURCE} (package googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ZELVO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
elseif(BUILD_TESTING)
  find_package(GTest REQUIRED)
endif()

set(ZELVO_TEST_SCREEN "640x480,rgb32,1000hz" CACHE STRING "ZELVO_SCREEN given to the tests")
# Long enough that load and the sanitizers never make a hook late; the tests of the deadline
# set their own.
set(ZELVO_TEST_HOOK_DEADLINE "30" CACHE STRING "ZELVO_HOOK_DEADLINE given to the tests (seconds)")

function(zelvo_add_gtest target)
  cmake_parse_arguments(arg "" "SCREEN" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT arg_SCREEN)
    set(arg_SCREEN "${ZELVO_TEST_SCREEN}")
  endif()
  if(HAIKU)
    # On the platform itself: its own kits, no stand-in and so no rule counts or screen.
    add_executable(${target} ${arg_SOURCES})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_link_libraries(${target} PRIVATE ${arg_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${arg_LABELS}" TIMEOUT 300)
    return()
  endif()
  # Every program fails a test that ends with a platform rule broken (tests/support/rules.h).
  add_executable(${target} ${arg_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/rules.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${target} PRIVATE ${arg_LIBS} zelvo_platform GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS "${arg_LABELS}"
      TIMEOUT 300
      ENVIRONMENT "ZELVO_DISPLAY=headless;ZELVO_SCREEN=${arg_SCREEN};ZELVO_HOOK_DEADLINE=${ZELVO_TEST_HOOK_DEADLINE};TSAN_OPTIONS=atexit_sleep_ms=0:halt_on_error=1:second_deadlock_stack=1;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# The libFuzzer targets (tests/fuzz*) need clang; CTest gives each a short bounded run.
if(ZELVO_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "ZELVO_FUZZ needs clang")
endif()
set(ZELVO_FUZZ_TEST_SECONDS 20 CACHE STRING "Length of each fuzz target's run under CTest")
