// The table of the pixel layouts the converters write, one row each, what a conversion reads
// (pictures or indices) and how it is scaled, and the calls the rest of the library makes into
// the converters with a level's routines in hand: the drawing thread's rectangles and the
// scaled converters' rows. Internal to the library (C++).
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
// costs more than the copy, as do the 8-bit ones; the 32-bit ones convert as fast); its public
// row converter, null where converting needs more than the pixels (cmap8).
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
    {ZELVO_SLOT_GRAY8, "gray8", ZELVO_GRAY8, 1, true, zelvo_convert_32_to_8_gray},
    {ZELVO_SLOT_CMAP8, "cmap8", ZELVO_CMAP8, 1, true, nullptr},
};

// Whether a table by slot (rows with a `slot`) has a row for each of the first `slots` slots (all
// of them by default), in slot order.
template <typename Row, size_t rows>
constexpr bool zelvo_in_slot_order(const Row (&table)[rows], size_t slots = ZELVO_SLOT_COUNT) {
  for (size_t i = 0; i < rows; ++i)
    if (table[i].slot != int32_t(i))
      return false;
  return rows == slots;
}
static_assert(zelvo_in_slot_order(kZelvoLayouts), "a row for every slot, in slot order");

// The layout of a served color_space code, or null. Whole codes only: a served code with any
// other bit set is not served.
ZELVO_INTERNAL const zelvo_layout* zelvo_convert_layout(int32_t format);

// What a rectangle is converted from: pictures of 0x00RRGGBB pixels (no palette; B_CMAP8 reads
// the screen's index map besides), or indices, a byte a pixel, through a palette prepared for
// the layout's code.
struct zelvo_source {
  const zelvo_palette* palette;
  const uint8_t* index_map;  // the screen's 32768 bytes, for B_CMAP8 from pictures
};
constexpr zelvo_source kZelvoPictures{nullptr, nullptr};

// Whether the layout can be written from `from`: pictures to any layout (to cmap8 with a map),
// indices through a palette prepared for the layout's code.
ZELVO_INTERNAL bool zelvo_convert_serves(const zelvo_layout& layout, const zelvo_source& from);

// A rectangle's whole factors, each axis its own (1 to 16), and how many destination columns
// and rows of the first source pixel's block lie before it (below the factors).
struct zelvo_scaling {
  uint32_t x, y, phase_x, phase_y;
};

// What the rectangle calls do once the layout is found and the arguments are checked (the
// layout served from `from`, the factors and phases in range), at the level of `set`, with
// pitches of any size: destination row y shows source row (phase_y + y) / y-factor, column x
// source column (phase_x + x) / x-factor. Factors 1 and 1 are the plain rectangle call.
ZELVO_INTERNAL void zelvo_convert_rect_at(const zelvo_routine_set& set, const zelvo_layout& layout,
                                          const zelvo_source& from, const zelvo_scaling& scaling,
                                          const void* source, ptrdiff_t source_pitch,
                                          void* destination, ptrdiff_t destination_pitch,
                                          uint32_t width, uint32_t height);

// A conversion in hand: a level's routine for a layout from one kind of source, with what it
// reads besides the pixels. Converts count source pixels (at most a chunk) of a row.
struct zelvo_row_conversion {
  const zelvo_routine_set& set;
  const zelvo_layout& layout;
  const zelvo_source& from;
  // A source pixel's bytes: 4, or 1 for an index.
  uint32_t sourceBytes() const { return from.palette ? 1 : 4; }
  void operator()(void* destination, const void* source, uint32_t count) const {
    if (from.palette)
      set.indexed[layout.bytes - 1](destination, 0, source, 0, count, 1, from.palette);
    else if (layout.slot == ZELVO_SLOT_CMAP8)
      set.cmap(destination, source, count, from.index_map);
    else
      set.slots[layout.slot](destination, source, count);
  }
};

// A scaled row (as zelvo_scaled_converter) of a conversion whose pixels are `bytes` bytes, at a
// scale from 2 to 16; the repeat routine comes from the conversion's set. Any count.
typedef void (*zelvo_scaled_row)(const zelvo_row_conversion& convert, const void* source,
                                 void* destination, uint32_t count, uint32_t phase);
// The scaled row for a pixel size (1 to 4) and a scale (2 to 16).
ZELVO_INTERNAL zelvo_scaled_row zelvo_convert_scaled_row(uint32_t bytes, uint32_t scale);

#endif
