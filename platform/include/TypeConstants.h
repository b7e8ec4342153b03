// Type codes of a message's data fields (four characters, the first in the most
// significant byte).
#pragma once

#include <SupportDefs.h>

enum type_code : uint32 {
  B_BOOL_TYPE = 0x424F4F4C,    // 'BOOL'
  B_INT8_TYPE = 0x42595445,    // 'BYTE'
  B_INT32_TYPE = 0x4C4F4E47,   // 'LONG'
  B_INT64_TYPE = 0x4C4C4E47,   // 'LLNG'
  B_FLOAT_TYPE = 0x464C4F54,   // 'FLOT'
  B_STRING_TYPE = 0x43535452,  // 'CSTR'
  B_POINT_TYPE = 0x42504E54,   // 'BPNT'
};
