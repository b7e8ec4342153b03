/* A program with functions of its own named like the library's internal routines: linked with
   the archive it must meet none of them, and the converters still run the library's. */
#include <zelvo_convert.h>

#include <stdio.h>
#include <string.h>

enum { kCount = 70 }; /* whole blocks and a tail at every level */

static int called;

void mmx_memcpy(void* destination, const void* source, uint32_t count) {
  (void)destination, (void)source, (void)count;
  ++called;
}

void portable_convert_32_to_16_rgb565(void* destination, const void* source, uint32_t count) {
  (void)destination, (void)source, (void)count;
  ++called;
}

int main(void) {
  uint32_t row[kCount], copy[kCount];
  uint16_t words[kCount];
  for (int i = 0; i < kCount; ++i)
    row[i] = 0x00FF0000u;
  zelvo_convert_32_to_32_rgb888(row, copy, kCount);
  zelvo_convert_32_to_16_rgb565(row, words, kCount);
  for (int i = 0; i < kCount; ++i) {
    if (words[i] != 0xF800u) {
      fprintf(stderr, "own_names: rgb565 of red at %d is 0x%04x\n", i, (unsigned)words[i]);
      return 2;
    }
  }
  if (memcmp(row, copy, sizeof row) != 0) {
    fprintf(stderr, "own_names: the 32-bit copy differs\n");
    return 3;
  }
  if (called) {
    fprintf(stderr, "own_names: the library called the program's own functions\n");
    return 4;
  }
  return 0;
}
