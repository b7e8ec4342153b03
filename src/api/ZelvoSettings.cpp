#include "api/ZelvoSettings.h"

#include "window/Utf8Cut.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A value is quoted with at most this many bytes, whole characters only.
static const size_t kMaxQuoted = 60;

static bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The value without the spaces around it: its first byte, and its length in *length.
static const char* Trimmed(const char* value, size_t* length) {
  while (IsSpace(*value))
    value++;
  size_t end = strlen(value);
  while (end > 0 && IsSpace(value[end - 1]))
    end--;
  *length = end;
  return value;
}

// `value` in quotes, cut to kMaxQuoted bytes ("..." after a cut), control bytes as '?'.
static void Quote(const char* value, char* out, size_t size) {
  const size_t length = strlen(value);
  const size_t kept = Utf8Cut(value, length, kMaxQuoted);
  char text[kMaxQuoted + 1];
  for (size_t i = 0; i < kept; i++)
    text[i] = static_cast<unsigned char>(value[i]) < 0x20 || value[i] == 0x7F ? '?' : value[i];
  text[kept] = '\0';
  snprintf(out, size, "'%s%s'", text, kept < length ? "..." : "");
}

// Unset, empty or spaces: 0.
bool ReadSettings(ZelvoSettings* settings, char* why, size_t size) {
  const char* value = getenv("ZELVO_VERBOSE");
  if (value == nullptr)
    return true;
  size_t length;
  const char* text = Trimmed(value, &length);
  if (length == 0 || (length == 1 && (*text == '0' || *text == '1'))) {
    settings->verbose = length == 1 && *text == '1';
    return true;
  }
  char quoted[kMaxQuoted + 8];
  Quote(value, quoted, sizeof quoted);
  snprintf(why, size, "ZELVO_VERBOSE: bad value %s; expected 0 or 1", quoted);
  return false;
}
