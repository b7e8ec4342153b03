// A screen: its frame, pixel format, display mode, the 8-bit screens' colour map and vertical
// retrace.
#pragma once

#include <Accelerant.h>
#include <GraphicsDefs.h>
#include <Rect.h>
#include <SupportDefs.h>

class BWindow;

class BScreen {
 public:
  explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
  explicit BScreen(BWindow* window);
  ~BScreen();
  BScreen(const BScreen&) = delete;
  BScreen& operator=(const BScreen&) = delete;

  bool IsValid();
  // Frame and ColorSpace ask the display server and wait for its answer, which does not
  // come while the server waits for a DirectConnected hook to return.
  BRect Frame();  // inclusive: (0, 0, width - 1, height - 1)
  color_space ColorSpace();
  status_t GetMode(display_mode* mode);
  // The palette of 8-bit screens (B_CMAP8), whatever the screen's format; never null.
  const color_map* ColorMap();
  // The palette index nearest to the colour (by its 15-bit colour, through the map).
  uint8 IndexForColor(rgb_color color);
  uint8 IndexForColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
  rgb_color ColorForIndex(uint8 index);
  uint8 InvertIndex(uint8 index);
  // Block until the next vertical retrace and return B_OK; a screen whose driver has no
  // retrace returns B_ERROR at once.
  status_t WaitForRetrace();
  status_t WaitForRetrace(bigtime_t timeout);

 private:
  bool fValid;
};
