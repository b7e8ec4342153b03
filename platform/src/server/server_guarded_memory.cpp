// Guarded memory: an anonymous mapping with a page of no access at each end.
#include "server/server_guarded_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace standin {

// Maps whole pages plus one at each end, closes those two to access, and sets the data against the
// upper one.
GuardedMemory::GuardedMemory(size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t data_pages = (size + page - 1) / page;
  fMappingSize = (data_pages + 2) * page;
  void* mapping =
      mmap(nullptr, fMappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED)
    throw std::bad_alloc();
  fMapping = static_cast<uint8*>(mapping);
  if (mprotect(fMapping, page, PROT_NONE) != 0 ||
      mprotect(fMapping + (data_pages + 1) * page, page, PROT_NONE) != 0) {
    // A constructor that throws gets no destructor call, so the mapping is released here.
    munmap(fMapping, fMappingSize);
    throw std::bad_alloc();
  }
  // With 4096-byte pages, 5000 bytes start at offset 12288 - 5000 = 7288; fData is page-aligned
  // only when size is a multiple of the page.
  fData = fMapping + (data_pages + 1) * page - size;
}

GuardedMemory::~GuardedMemory() {
  munmap(fMapping, fMappingSize);
}

}  // namespace standin
