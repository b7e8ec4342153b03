// Memory between inaccessible guard pages, so that a stray read or write past either end
// faults instead of touching other memory: the frame buffer's and the bitmaps'.
#pragma once

#include <SupportDefs.h>

#include <cstddef>

namespace standin {

class GuardedMemory {
 public:
  // `size` bytes, zeroed, ending exactly where the upper guard page begins. Throws
  // std::bad_alloc when the memory cannot be had.
  explicit GuardedMemory(size_t size);
  ~GuardedMemory();
  GuardedMemory(const GuardedMemory&) = delete;
  GuardedMemory& operator=(const GuardedMemory&) = delete;

  uint8* data() const { return fData; }

 private:
  uint8* fMapping = nullptr;
  size_t fMappingSize = 0;
  uint8* fData = nullptr;
};

}  // namespace standin
