// Where a UTF-8 text may be cut: titles and key characters keep their first bytes, never
// half a character.
#pragma once

#include <SupportDefs.h>

#include <cstddef>

// The length of `text` (`length` bytes) cut to at most `limit` bytes at the start of a
// character. A text longer than the limit loses the character that byte `limit` belongs to,
// so byte `limit` is read.
inline size_t Utf8Cut(const char* text, size_t length, size_t limit) {
  if (length <= limit)
    return length;
  while (limit > 0 && (uint8(text[limit]) & 0xC0) == 0x80)
    limit--;
  return limit;
}
