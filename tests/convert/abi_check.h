// Calls fn(a, b, n) with known values in the registers the calling convention asks a callee to
// preserve (x86-64: rbx, rbp, r12-r15; 32-bit x86: ebx, esi, edi, ebp), and returns a bit for
// each that came back changed, in the order of kCalleeSavedRegisters.
#pragma once

#include <cstdint>

#if defined(__ELF__) && defined(__x86_64__)
#define ZELVO_TEST_ABI_CHECK 1
inline constexpr const char* kCalleeSavedRegisters = "rbx rbp r12 r13 r14 r15";
#elif defined(__ELF__) && defined(__i386__)
#define ZELVO_TEST_ABI_CHECK 1
inline constexpr const char* kCalleeSavedRegisters = "ebx esi edi ebp";
#endif

#ifdef ZELVO_TEST_ABI_CHECK
extern "C" unsigned zelvo_test_call_checked(const void* fn, const void* a, const void* b,
                                            uint32_t n);
#endif

// True while x87 arithmetic works: an MMX state left dirty makes the first load overflow the
// register stack and every result a NaN. Defined out of line in its own file, on values the
// compiler cannot know, so that no compiler folds it to a constant or moves it across the
// code under test. (Where long double is not the x87 type it is simply true.)
extern "C" bool zelvo_test_x87_works(void);
