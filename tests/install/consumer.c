/* A plain C program using the installed library: the library's version against its header's,
   one converter call, then frames until ZELVO_QUIT_AFTER closes the window (exit status 0).
   Any other end is a failure. */
#include <zelvo.h>
#include <zelvo_convert.h>

#include <stdio.h>
#include <string.h>

enum { kWidth = 64, kHeight = 48 };

static uint32_t picture[kWidth * kHeight];

int main(void) {
  if (strcmp(zelvo_version(), ZELVO_VERSION) != 0) {
    fprintf(stderr, "consumer: library %s, header %s\n", zelvo_version(), ZELVO_VERSION);
    return 4;
  }
  const uint32_t red = 0x00FF0000u;
  uint16_t word = 0;
  zelvo_convert_32_to_16_rgb565(&red, &word, 1);
  if (word != 0xF800u) {
    fprintf(stderr, "consumer: rgb565 of red is 0x%04x\n", (unsigned)word);
    return 2;
  }
  if (!zelvo_open("consumer", kWidth, kHeight))
    return 3;
  for (uint32_t frame = 0;; ++frame) {
    for (int i = 0; i < kWidth * kHeight; ++i)
      picture[i] = frame * 0x010101u + (uint32_t)i;
    zelvo_update(picture);
  }
}
