// The frame buffer's memory: padded rows between guard pages.
#include "server/server_frame_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>

namespace standin {

FrameBuffer::FrameBuffer(int32 width, int32 height, color_space format, uint32 bits_per_pixel)
    : fWidth(width),
      fHeight(height),
      fBytesPerPixel((bits_per_pixel + 7) / 8),
      fBitsPerPixel(bits_per_pixel),
      fFormat(format) {
  fBytesPerRow = static_cast<int32>(fWidth * fBytesPerPixel + kRowPadding);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t data = size();
  const size_t data_pages = (data + page - 1) / page;
  fMappingSize = (data_pages + 2) * page;
  void* mapping =
      mmap(nullptr, fMappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED)
    throw std::bad_alloc();
  fMapping = static_cast<uint8*>(mapping);
  // Guard pages at both ends; the buffer ends exactly where the upper guard begins.
  if (mprotect(fMapping, page, PROT_NONE) != 0 ||
      mprotect(fMapping + (data_pages + 1) * page, page, PROT_NONE) != 0) {
    munmap(fMapping, fMappingSize);
    throw std::bad_alloc();
  }
  fBits = fMapping + (data_pages + 1) * page - data;
  for (int32 y = 0; y < fHeight; ++y) {
    std::memset(fBits + static_cast<size_t>(y) * fBytesPerRow + fWidth * fBytesPerPixel,
                kPaddingByte, kRowPadding);
  }
}

FrameBuffer::~FrameBuffer() {
  munmap(fMapping, fMappingSize);
}

}  // namespace standin
