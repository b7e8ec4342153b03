// Test memory with an inaccessible page on either side, so that a byte read or written just
// outside a buffer faults.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    fSize = (bytes + page - 1) / page * page;
    fMapping = static_cast<unsigned char*>(mmap(nullptr, fSize + 2 * page, PROT_READ | PROT_WRITE,
                                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (fMapping == MAP_FAILED)
      std::abort();
    if (mprotect(fMapping, page, PROT_NONE) != 0)
      std::abort();
    if (mprotect(fMapping + page + fSize, page, PROT_NONE) != 0)
      std::abort();
    fStart = fMapping + page;
    fPage = page;
  }
  ~GuardedBuffer() { munmap(fMapping, fSize + 2 * fPage); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  unsigned char* begin() const { return fStart; }
  unsigned char* end() const { return fStart + fSize; }

  // The highest address p with p + bytes <= end() and p % modulus == offset: the buffer ends
  // within modulus - 1 bytes of the guard page after it.
  unsigned char* beforeGuard(size_t bytes, size_t offset = 0, size_t modulus = 1) const {
    uintptr_t p = reinterpret_cast<uintptr_t>(end()) - bytes;
    p -= (p % modulus + modulus - offset) % modulus;
    return reinterpret_cast<unsigned char*>(p);
  }
  // begin() + offset: the buffer starts within offset bytes of the guard page before it.
  unsigned char* afterGuard(size_t offset = 0) const { return begin() + offset; }

 private:
  unsigned char* fMapping;
  unsigned char* fStart;
  size_t fSize;
  size_t fPage;
};
