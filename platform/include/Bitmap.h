// A bitmap: a picture in memory that a view can ask the server to draw.
#pragma once

#include <GraphicsDefs.h>
#include <Rect.h>
#include <SupportDefs.h>

#include <memory>

namespace standin {
class GuardedMemory;
}

class BBitmap {
 public:
  // Rows are padded to a multiple of 4 bytes. InitCheck() reports B_BAD_VALUE for empty bounds
  // or a colour space without a layout, B_NO_MEMORY when there is no memory for the pixels.
  BBitmap(BRect bounds, color_space colorSpace, bool acceptsViews = false,
          bool needsContiguous = false);
  // Deleting a bitmap while a draw of it is pending breaks a rule of the platform.
  virtual ~BBitmap();
  BBitmap(const BBitmap&) = delete;
  BBitmap& operator=(const BBitmap&) = delete;

  status_t InitCheck() const;
  bool IsValid() const;

  void* Bits() const;
  int32 BitsLength() const;
  int32 BytesPerRow() const;
  color_space ColorSpace() const;
  BRect Bounds() const;

 private:
  status_t fInitStatus = B_NO_INIT;
  BRect fBounds;
  color_space fColorSpace;
  int32 fBytesPerRow = 0;
  int32 fRows = 0;
  std::unique_ptr<standin::GuardedMemory> fMemory;  // between guard pages
};
