// The display mode's timing: totals and a pixel clock that give the screen's rate.
#include "server/server_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace standin {

namespace {

constexpr uint32 kMaxTotal = 65535;
constexpr uint32 kHorizontalBlank = 160;
constexpr uint32 kVerticalBlank = 45;
// Totals tried on each line count: enough for a hit at any rate, few enough to stay quick.
constexpr uint32 kWidthsTried = 256;

display_timing make(uint32 width, uint32 height, uint32 h_total, uint32 v_total, uint32 clock) {
  display_timing t = {};
  t.pixel_clock = clock;
  t.h_display = static_cast<uint16>(width);
  t.h_total = static_cast<uint16>(h_total);
  t.v_display = static_cast<uint16>(height);
  t.v_total = static_cast<uint16>(v_total);
  return t;
}

}  // namespace

display_timing timing_for(int32 screen_width, int32 screen_height, double rate_hz) {
  const uint32 width = static_cast<uint32>(std::max<int32>(1, screen_width));
  const uint32 height = static_cast<uint32>(std::max<int32>(1, screen_height));
  const double rate = std::max(1.0, rate_hz);
  // A rate of whole hertz: h_total a multiple of 40 and v_total of 25 make h_total * v_total
  // a multiple of 1000, so the clock is exact.
  if (rate == std::floor(rate) && rate <= 10000) {
    const uint32 h_total = (width + kHorizontalBlank + 39) / 40 * 40;
    const uint32 v_total = (height + kVerticalBlank + 24) / 25 * 25;
    return make(width, height, h_total, v_total,
                h_total / 40 * (v_total / 25) * static_cast<uint32>(rate));
  }
  // Otherwise the smallest totals whose rounded clock is within 1 ppm. The clock's rounding
  // is at most half a kHz, so totals that make the clock 500000 kHz or more always do; most
  // screens find a pair long before.
  const uint32 h_first = width + kHorizontalBlank;
  const uint32 h_last = std::min(kMaxTotal, h_first + kWidthsTried - 1);
  for (uint32 v_total = height + kVerticalBlank; v_total <= kMaxTotal; ++v_total) {
    for (uint32 h_total = h_first; h_total <= h_last; ++h_total) {
      const double pixels = static_cast<double>(h_total) * v_total;
      const double clock = std::round(rate * pixels / 1000);
      if (clock < 1 || clock > UINT32_MAX)
        continue;
      if (std::fabs(clock * 1000 / pixels - rate) <= rate * 1e-6)
        return make(width, height, h_total, v_total, static_cast<uint32>(clock));
    }
  }
  // Not reached for the sizes and rates the settings allow.
  const uint32 h_total = h_first, v_total = height + kVerticalBlank;
  return make(
      width, height, h_total, v_total,
      static_cast<uint32>(std::round(rate * h_total * static_cast<double>(v_total) / 1000)));
}

}  // namespace standin
