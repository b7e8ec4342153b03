// The screen's frame buffer: rows wider than the screen (so pitch mistakes show), between
// inaccessible guard pages (so a stray write faults instead of corrupting memory).
#pragma once

#include "server/server_guarded_memory.h"

#include <GraphicsDefs.h>

#include <cstddef>
#include <memory>

namespace standin {

class FrameBuffer {
 public:
  // Fills the row padding with kPaddingByte.
  FrameBuffer(int32 width, int32 height, color_space format, uint32 bits_per_pixel);
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  static constexpr uint8 kPaddingByte = 0xA5;
  // Bytes past each row's pixels.
  static constexpr size_t kRowPadding = 24;

  uint8* bits() const { return fBits; }
  int32 width() const { return fWidth; }
  int32 height() const { return fHeight; }
  int32 bytes_per_row() const { return fBytesPerRow; }
  size_t bytes_per_pixel() const { return fBytesPerPixel; }
  uint32 bits_per_pixel() const { return fBitsPerPixel; }
  color_space format() const { return fFormat; }
  size_t size() const { return static_cast<size_t>(fBytesPerRow) * fHeight; }

  uint8* pixel(int32 x, int32 y) const {
    return fBits + static_cast<size_t>(y) * fBytesPerRow + static_cast<size_t>(x) * fBytesPerPixel;
  }

 private:
  int32 fWidth;
  int32 fHeight;
  int32 fBytesPerRow;
  size_t fBytesPerPixel;
  uint32 fBitsPerPixel;
  color_space fFormat;
  std::unique_ptr<GuardedMemory> fMemory;
  uint8* fBits = nullptr;
};

}  // namespace standin
