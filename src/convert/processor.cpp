// What the processor and the operating system support, read with CPUID and XGETBV for the
// levels that need more than the compiler's own checks. Compiled without any instruction-set
// option: only CPUID and XGETBV run here.
#include <cpuid.h>

#include "convert_routines.h"

zelvo_cpu_report zelvo_cpu_read(void) {
  zelvo_cpu_report report{};
  unsigned a, b, c, d;
  if (!__get_cpuid(0, &a, &b, &c, &d))
    return report;
  report.max_leaf = a;
  __cpuid(1, a, b, c, d);
  report.leaf1_ecx = c;
  if (report.max_leaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    report.leaf7_ebx = b;
    report.leaf7_ecx = c;
  }
  // XGETBV faults unless the operating system has enabled it (OSXSAVE).
  if (report.leaf1_ecx & (1u << 27)) {
    uint32_t low, high;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    report.xcr0 = uint64_t{high} << 32 | low;
  }
  return report;
}

uint32_t zelvo_cpu_avx512_features(const zelvo_cpu_report* r) {
  // XCR0: SSE (bit 1), AVX (2), opmask (5), upper halves of zmm0-15 (6), zmm16-31 (7).
  const uint64_t state = 0xE6;
  // Leaf 7 EBX: F (bit 16), BW (30), VL (31); ECX: VBMI (bit 1).
  const uint32_t ebx = 1u << 16 | 1u << 30 | 1u << 31, vbmi = 1u << 1;
  if (r->max_leaf < 7 || !(r->leaf1_ecx & (1u << 27)) || (r->xcr0 & state) != state ||
      (r->leaf7_ebx & ebx) != ebx)
    return 0;
  return ZELVO_CPU_AVX512 | (r->leaf7_ecx & vbmi ? ZELVO_CPU_AVX512_VBMI : 0);
}

int zelvo_cpu_runs_avx512(const zelvo_cpu_report* r) {
  const uint32_t both = ZELVO_CPU_AVX512 | ZELVO_CPU_AVX512_VBMI;
  return (zelvo_cpu_avx512_features(r) & both) == both;
}

int zelvo_cpu_fast_strings(void) {
  static const int fast = (zelvo_cpu_read().leaf7_ebx >> 9) & 1;
  return fast;
}
