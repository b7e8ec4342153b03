// The display mode's timing for a screen's size and rate.
#pragma once

#include <Accelerant.h>

namespace standin {

// Totals a little larger than the screen (the blanking) and a pixel clock in whole kHz such
// that pixel_clock * 1000 / (h_total * v_total) is the rate within 1 ppm (exactly, for a rate
// of whole hertz).
display_timing timing_for(int32 width, int32 height, double rate_hz);

}  // namespace standin
