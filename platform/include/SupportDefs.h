// Basic types of the platform's kits.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
// The 32-bit x86 ABI has them as long; 64-bit targets as int.
#if defined(__i386__)
typedef long int32;
typedef unsigned long uint32;
#else
typedef int32_t int32;
typedef uint32_t uint32;
#endif
typedef int64_t int64;
typedef uint64_t uint64;
typedef unsigned char uchar;
typedef uintptr_t addr_t;

typedef int32 status_t;
typedef int64 bigtime_t;

enum : status_t {
  B_OK = 0,
  B_ERROR = -1,
  B_NO_MEMORY = -2147483647 - 1,
  B_BAD_VALUE = B_NO_MEMORY + 5,
  B_NO_INIT = B_NO_MEMORY + 13,
  B_TIMED_OUT = B_NO_MEMORY + 9,
  B_INTERRUPTED = B_NO_MEMORY + 10,
  B_WOULD_BLOCK = B_NO_MEMORY + 11,
  B_NOT_ALLOWED = B_NO_MEMORY + 15,
  B_BAD_SEM_ID = B_NO_MEMORY + 0x1000,
  B_NO_MORE_SEMS = B_BAD_SEM_ID + 1,
  B_BAD_THREAD_ID = B_BAD_SEM_ID + 0x100,
  B_NO_MORE_THREADS = B_BAD_THREAD_ID + 1,
  B_BAD_THREAD_STATE = B_BAD_THREAD_ID + 2,
};

// Errors of a message's data fields.
enum : status_t {
  B_BAD_INDEX = B_NO_MEMORY + 3,
  B_BAD_TYPE = B_NO_MEMORY + 4,
  B_NAME_NOT_FOUND = B_NO_MEMORY + 7,
};
