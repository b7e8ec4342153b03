// The seed of a test program's random cases: ZELVO_TEST_SEED when given, else a random one, the
// same for the whole run, so that a failure names the seed that repeats it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>

inline uint32_t testSeed() {
  static const uint32_t seed = [] {
    const char* given = std::getenv("ZELVO_TEST_SEED");
    return given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 0)) : std::random_device{}();
  }();
  return seed;
}
