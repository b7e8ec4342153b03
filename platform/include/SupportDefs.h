// Basic types of the platform's kits.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
typedef unsigned char uchar;

typedef int32 status_t;
typedef int64 bigtime_t;

enum : status_t {
  B_OK = 0,
  B_ERROR = -1,
  B_NO_MEMORY = -2147483647 - 1,
  B_BAD_VALUE = B_NO_MEMORY + 5,
  B_TIMED_OUT = B_NO_MEMORY + 9,
  B_BAD_THREAD_ID = B_NO_MEMORY + 0x1000,
  B_BAD_THREAD_STATE = B_BAD_THREAD_ID + 1,
};

// Errors of a message's data fields.
enum : status_t {
  B_BAD_INDEX = B_NO_MEMORY + 3,
  B_BAD_TYPE = B_NO_MEMORY + 4,
  B_NAME_NOT_FOUND = B_NO_MEMORY + 7,
};
