// Window types, looks, feels, flags and workspaces, view flags and resizing modes,
// bitmap options, key modifiers.
#pragma once

#include <SupportDefs.h>

enum window_type : uint32 {
  B_UNTYPED_WINDOW = 0,
  B_TITLED_WINDOW = 1,
  B_MODAL_WINDOW = 3,
  B_DOCUMENT_WINDOW = 11,
  B_BORDERED_WINDOW = 20,
  B_FLOATING_WINDOW = 21,
};

// A window's look (its border and tab) and feel (its place among the other windows).
enum window_look : uint32 {
  B_TITLED_WINDOW_LOOK = 1,
  B_MODAL_WINDOW_LOOK = 3,
  B_FLOATING_WINDOW_LOOK = 7,
  B_DOCUMENT_WINDOW_LOOK = 11,
  B_NO_BORDER_WINDOW_LOOK = 19,
  B_BORDERED_WINDOW_LOOK = 20,
};

enum window_feel : uint32 {
  B_NORMAL_WINDOW_FEEL = 0,
  B_MODAL_APP_WINDOW_FEEL = 1,
  B_FLOATING_APP_WINDOW_FEEL = 4,
  B_FLOATING_ALL_WINDOW_FEEL = 6,  // above every other window of the screen
};

enum : uint32 {
  B_NOT_MOVABLE = 0x00000001,
  B_NOT_RESIZABLE = 0x00000002,
  B_NOT_CLOSABLE = 0x00000020,
  B_NOT_ZOOMABLE = 0x00000040,
  B_NOT_MINIMIZABLE = 0x00004000,
};

enum : uint32 {
  B_CURRENT_WORKSPACE = 0,
  B_ALL_WORKSPACES = 0xffffffff,
};

enum : uint32 {
  B_FOLLOW_NONE = 0,
  B_FOLLOW_LEFT = 0x0202,
  B_FOLLOW_RIGHT = 0x0404,
  B_FOLLOW_LEFT_RIGHT = 0x0204,
  B_FOLLOW_TOP = 0x1010,
  B_FOLLOW_BOTTOM = 0x3030,
  B_FOLLOW_TOP_BOTTOM = 0x1030,
  B_FOLLOW_LEFT_TOP = 0x1212,
  B_FOLLOW_ALL_SIDES = 0x1234,
  B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
};

enum : uint32 {
  B_WILL_DRAW = 0x20000000,
  B_PULSE_NEEDED = 0x10000000,
  B_FRAME_EVENTS = 0x04000000,
};

enum : uint32 {
  B_SHIFT_KEY = 0x00000001,
  B_COMMAND_KEY = 0x00000002,
  B_CONTROL_KEY = 0x00000004,
  B_CAPS_LOCK = 0x00000008,
  B_OPTION_KEY = 0x00000040,
};

// Options of DrawBitmap. The stand-in draws every bitmap unfiltered (the nearest pixel), and
// always at a retrace.
enum bitmap_drawing_options : uint32 {
  B_FILTER_BITMAP_BILINEAR = 0x100,
  B_WAIT_FOR_RETRACE = 0x800,
};

// Mouse buttons, as the "buttons" field of mouse messages has them.
enum : uint32 {
  B_PRIMARY_MOUSE_BUTTON = 0x1,
  B_SECONDARY_MOUSE_BUTTON = 0x2,
  B_TERTIARY_MOUSE_BUTTON = 0x4,
};

// Characters of the special keys in key messages' "bytes" and "byte"; every F key gives
// B_FUNCTION_KEY, and the raw key number tells which.
enum : uint8 {
  B_BACKSPACE = 0x08,
  B_TAB = 0x09,
  B_ENTER = 0x0a,
  B_RETURN = 0x0a,
  B_SPACE = 0x20,
  B_ESCAPE = 0x1b,
  B_LEFT_ARROW = 0x1c,
  B_RIGHT_ARROW = 0x1d,
  B_UP_ARROW = 0x1e,
  B_DOWN_ARROW = 0x1f,
  B_INSERT = 0x05,
  B_DELETE = 0x7f,
  B_HOME = 0x01,
  B_END = 0x04,
  B_PAGE_UP = 0x0b,
  B_PAGE_DOWN = 0x0c,
  B_FUNCTION_KEY = 0x10,
};
