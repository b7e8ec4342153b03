// A display mode: the screen's size, pixel format and timing.
#pragma once

#include <SupportDefs.h>

struct display_timing {
  uint32 pixel_clock;  // kHz
  uint16 h_display;
  uint16 h_sync_start;
  uint16 h_sync_end;
  uint16 h_total;
  uint16 v_display;
  uint16 v_sync_start;
  uint16 v_sync_end;
  uint16 v_total;
  uint32 flags;
};

// The refresh rate is timing.pixel_clock * 1000 / (timing.h_total * timing.v_total).
struct display_mode {
  display_timing timing;
  uint32 space;  // a color_space code
  uint16 virtual_width;
  uint16 virtual_height;
  uint16 h_display_start;
  uint16 v_display_start;
  uint32 flags;
};
