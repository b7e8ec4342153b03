// The screen: its frame, format and mode, and waiting for the retrace.
#include "kits/kits.h"

#include <Screen.h>

using standin::server;

BScreen::BScreen(screen_id id) : fValid(id.id == B_MAIN_SCREEN_ID.id && server().connected()) {}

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
