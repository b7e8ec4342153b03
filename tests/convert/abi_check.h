// Calls fn(a, b, n) with known values in the registers the x86-64 calling convention asks a
// callee to preserve, and returns a bit for each of rbx, rbp, r12-r15 that came back changed.
#pragma once

#include <cstdint>

#if defined(__x86_64__) && defined(__ELF__)
#define ZELVO_TEST_ABI_CHECK 1
extern "C" unsigned zelvo_test_call_checked(const void* fn, const void* a, const void* b, uint32_t n);
#endif
