// The frame buffer's memory: padded rows between guard pages.
#include "server/server_frame_buffer.h"

#include <cstring>

namespace standin {

// Works out the row pitch, allocates the rows and marks their padding. The pitch must be set
// before the allocation, since size() reads it. At 15 bits, a pixel takes 2 bytes and a 640-pixel
// row 1280 + 24 = 1304.
FrameBuffer::FrameBuffer(int32 width, int32 height, color_space format, uint32 bits_per_pixel)
    : fWidth(width),
      fHeight(height),
      fBytesPerPixel((bits_per_pixel + 7) / 8),
      fBitsPerPixel(bits_per_pixel),
      fFormat(format) {
  fBytesPerRow = static_cast<int32>(fWidth * fBytesPerPixel + kRowPadding);
  fMemory = std::make_unique<GuardedMemory>(size());
  fBits = fMemory->data();
  for (int32 y = 0; y < fHeight; ++y) {
    std::memset(fBits + static_cast<size_t>(y) * fBytesPerRow + fWidth * fBytesPerPixel,
                kPaddingByte, kRowPadding);
  }
}

}  // namespace standin
