// The screen: its frame, format and mode, the 8-bit screens' colour map, and waiting for
// the retrace.
#include "kits/kits.h"
#include "server/server_color_map.h"

#include <Screen.h>

using standin::server;

// Answers questions about the screen by passing them to the server, with validity settled once, at
// construction. The frame, format, mode and retrace calls test that flag first and give a fallback
// value or B_ERROR without it. The colour calls do not test it: they work from the shared colour
// map and palette lookup, so they answer on an invalid screen too.
BScreen::BScreen(screen_id id) : fValid(id.id == B_MAIN_SCREEN_ID.id && server().connected()) {}

// The window is only tested for null; it does not choose a screen.
BScreen::BScreen(BWindow* window) : fValid(window != nullptr && server().connected()) {}

BScreen::~BScreen() = default;

bool BScreen::IsValid() {
  return fValid;
}

BRect BScreen::Frame() {
  return fValid ? server().handshake().query_frame() : BRect();
}

color_space BScreen::ColorSpace() {
  return fValid ? server().handshake().query_format() : B_NO_COLOR_SPACE;
}

status_t BScreen::GetMode(display_mode* mode) {
  return fValid ? server().handshake().query_mode(mode) : B_ERROR;
}

// Points at the same map that ColorForIndex and InvertIndex read, so callers must not free it.
const color_map* BScreen::ColorMap() {
  return &standin::screen_color_map();
}

uint8 BScreen::IndexForColor(rgb_color color) {
  return standin::palette_index(color);
}

uint8 BScreen::IndexForColor(uint8 red, uint8 green, uint8 blue, uint8 alpha) {
  return IndexForColor(rgb_color{red, green, blue, alpha});
}

rgb_color BScreen::ColorForIndex(uint8 index) {
  return standin::screen_color_map().color_list[index];
}

uint8 BScreen::InvertIndex(uint8 index) {
  return standin::screen_color_map().inversion_map[index];
}

status_t BScreen::WaitForRetrace() {
  if (!fValid)
    return B_ERROR;
  return server().retrace().wait(-1);
}

status_t BScreen::WaitForRetrace(bigtime_t timeout) {
  if (!fValid)
    return B_ERROR;
  return server().retrace().wait(timeout);
}
