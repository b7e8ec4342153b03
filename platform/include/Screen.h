// A screen: its frame, pixel format and vertical retrace. Readable from any thread at
// any time without waiting for the display server.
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

  bool IsValid() const;
  BRect Frame() const;  // inclusive: (0, 0, width - 1, height - 1)
  color_space ColorSpace() const;
  status_t GetMode(display_mode* mode);
  // Blocks until the next vertical retrace.
  status_t WaitForRetrace();
  status_t WaitForRetrace(bigtime_t timeout);

 private:
  bool fValid;
};
