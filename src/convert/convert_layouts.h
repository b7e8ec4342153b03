// The table of the pixel layouts the converters write, one row each, and the calls the rest
// of the library makes into the converters with a level's routines in hand: the drawing
// thread's rectangles and the scaled converters' rows. Internal to the library (C++).
#ifndef ZELVO_CONVERT_LAYOUTS_H
#define ZELVO_CONVERT_LAYOUTS_H

#include <stddef.h>
#include <stdint.h>

#include "convert_routines.h"
#include "zelvo_convert.h"

// A layout: its slot in a level's routines; its label, the platform's code's name; the
// platform's color_space code, 0 where no code names it; a pixel's bytes; whether the scaled
// rectangle call copies the repeated rows of a block from the kept row rather than converting
// them again (by the benchmark: copying wins for the 16- and 24-bit layouts, whose conversion
// costs more than the copy; the 32-bit ones convert as fast); its public row converter.
struct zelvo_layout {
  int32_t slot;
  const char* name;
  int32_t format;
  uint32_t bytes;
  bool keeps_rows;
  zelvo_converter converter;
};

// Internal linkage: each file that reads the table at compile time has its own copy.
constexpr zelvo_layout kZelvoLayouts[] = {
    {ZELVO_SLOT_RGB32, "rgb32", ZELVO_RGB32, 4, false, zelvo_convert_32_to_32_rgb888},
    {ZELVO_SLOT_RGB32_BIG, "rgb32_big", ZELVO_RGB32_BIG, 4, false,
     zelvo_convert_32_to_32_rgb888_be},
    {ZELVO_SLOT_RGB24, "rgb24", ZELVO_RGB24, 3, true, zelvo_convert_32_to_24_rgb888},
    {ZELVO_SLOT_RGB24_BIG, "rgb24_big", ZELVO_RGB24_BIG, 3, true, zelvo_convert_32_to_24_bgr888},
    {ZELVO_SLOT_RGB16, "rgb16", ZELVO_RGB16, 2, true, zelvo_convert_32_to_16_rgb565},
    {ZELVO_SLOT_RGB16_BIG, "rgb16_big", ZELVO_RGB16_BIG, 2, true, zelvo_convert_32_to_16_rgb565_be},
    {ZELVO_SLOT_RGB15, "rgb15", ZELVO_RGB15, 2, true, zelvo_convert_32_to_16_rgb555},
    {ZELVO_SLOT_RGB15_BIG, "rgb15_big", ZELVO_RGB15_BIG, 2, true, zelvo_convert_32_to_16_rgb555_be},
    {ZELVO_SLOT_BGR32, "bgr32", 0, 4, false, zelvo_convert_32_to_32_bgr888},
    {ZELVO_SLOT_BGR16, "bgr16", 0, 2, true, zelvo_convert_32_to_16_bgr565},
    {ZELVO_SLOT_BGR15, "bgr15", 0, 2, true, zelvo_convert_32_to_16_bgr555},
};

// Whether a table by slot (rows with a `slot`) has a row for every slot, in slot order.
template <typename Row, size_t rows>
constexpr bool zelvo_in_slot_order(const Row (&table)[rows]) {
  for (size_t i = 0; i < rows; ++i)
    if (table[i].slot != int32_t(i))
      return false;
  return rows == ZELVO_SLOT_COUNT;
}
static_assert(zelvo_in_slot_order(kZelvoLayouts), "a row for every slot, in slot order");

// The layout of a served color_space code, or null. Whole codes only: a served code with any
// other bit set is not served.
ZELVO_INTERNAL const zelvo_layout* zelvo_convert_layout(int32_t format);

// What zelvo_convert_rect_scaled does once its code is found and its arguments are checked
// (a scale from 1 to 16, phases below it), at the level of `set`, with pitches of any size;
// scale 1 is the plain rectangle call.
ZELVO_INTERNAL void zelvo_convert_rect_scaled_at(const zelvo_routine_set& set,
                                                 const zelvo_layout& layout, uint32_t scale,
                                                 uint32_t phase_x, uint32_t phase_y,
                                                 const void* source, ptrdiff_t source_pitch,
                                                 void* destination, ptrdiff_t destination_pitch,
                                                 uint32_t width, uint32_t height);

// A scaled row (as zelvo_scaled_converter) of a layout whose pixels are `bytes` bytes, at a
// scale from 2 to 16, with the level's routines: `convert` is the layout's row routine, the
// repeat routine comes from `set`. Any count.
typedef void (*zelvo_scaled_row)(const zelvo_routine_set& set, zelvo_block_routine convert,
                                 const void* source, void* destination, uint32_t count,
                                 uint32_t phase);
// The scaled row for a pixel size (2 to 4) and a scale (2 to 16).
ZELVO_INTERNAL zelvo_scaled_row zelvo_convert_scaled_row(uint32_t bytes, uint32_t scale);

#endif
