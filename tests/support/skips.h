// What some tests need that a build may lack. Such a test skips and names what is missing,
// so that the run counts it apart instead of failing it or passing it unseen.
#pragma once

#include <gtest/gtest.h>

// The stand-in writes screen snapshots only where libpng was found (ZELVO_TEST_NO_PNG tells
// the tests built beside one without it).
#ifdef ZELVO_TEST_NO_PNG
inline constexpr const char* kNoPng =
    "this build's stand-in has no PNG support (libpng): it writes no snapshot";
#else
inline constexpr const char* kNoPng = nullptr;
#endif

#define SKIP_WITHOUT_PNG()    \
  do {                        \
    if (kNoPng != nullptr)    \
      GTEST_SKIP() << kNoPng; \
  } while (false)
