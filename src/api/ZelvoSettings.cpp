#include "api/ZelvoSettings.h"

#include "window/Utf8Cut.h"

#include <zelvo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <strings.h>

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

// The value of `name` without the spaces around it, in *text and *length; false when unset.
static bool Read(const char* name, const char** text, size_t* length) {
  const char* value = getenv(name);
  if (value == nullptr)
    return false;
  *text = Trimmed(value, length);
  return true;
}

static bool Is(const char* text, size_t length, const char* word) {
  return strlen(word) == length && strncasecmp(text, word, length) == 0;
}

// The reason for a value of `name` that cannot be read, and false.
static bool Refuse(const char* name, const char* expected, char* why, size_t size) {
  char quoted[kMaxQuoted + 8];
  Quote(getenv(name), quoted, sizeof quoted);
  snprintf(why, size, "%s: bad value %s; expected %s", name, quoted, expected);
  return false;
}

// Unset, empty or spaces: 0.
static bool ReadVerbose(ZelvoSettings* settings, char* why, size_t size) {
  const char* text;
  size_t length;
  if (!Read("ZELVO_VERBOSE", &text, &length))
    return true;
  if (length == 0 || (length == 1 && (*text == '0' || *text == '1'))) {
    settings->verbose = length == 1 && *text == '1';
    return true;
  }
  return Refuse("ZELVO_VERBOSE", "0 or 1", why, size);
}

// Unset, empty or spaces: auto. Case does not matter.
static bool ReadOutput(ZelvoSettings* settings, char* why, size_t size) {
  const char* text;
  size_t length;
  if (!Read("ZELVO_OUTPUT", &text, &length) || length == 0 || Is(text, length, "auto"))
    return true;
  if (Is(text, length, "direct") || Is(text, length, "server")) {
    settings->output = Is(text, length, "direct") ? ZELVO_OUTPUT_DIRECT : ZELVO_OUTPUT_SERVER;
    return true;
  }
  return Refuse("ZELVO_OUTPUT", "direct, server or auto", why, size);
}

bool ReadSettings(ZelvoSettings* settings, char* why, size_t size) {
  return ReadVerbose(settings, why, size) && ReadOutput(settings, why, size);
}
