// A window with direct access to the screen's frame buffer.
#pragma once

#include <GraphicsDefs.h>
#include <Rect.h>
#include <Window.h>

enum direct_buffer_state : uint32 {
  B_DIRECT_MODE_MASK = 15,
  B_DIRECT_START = 0,
  B_DIRECT_STOP = 1,
  B_DIRECT_MODIFY = 2,
  B_CLIPPING_MODIFIED = 16,
  B_BUFFER_RESIZED = 32,
  B_BUFFER_MOVED = 64,
  B_BUFFER_RESET = 128,
};

enum direct_driver_state : uint32 {
  B_DRIVER_CHANGED = 0x0001,
  B_MODE_CHANGED = 0x0002,
};

enum buffer_orientation : uint32 {
  B_BUFFER_TOP_TO_BOTTOM = 0,
  B_BUFFER_BOTTOM_TO_TOP = 1,
};

enum buffer_layout : uint32 {
  B_BUFFER_NONINTERLEAVED = 1,
};

// The record given to DirectConnected. It is valid only during the call. The clip list
// holds clip_list_count rectangles (the array is sized for them), in screen coordinates,
// disjoint, inside window_bounds and the screen, ordered top to bottom, left to right.
struct direct_buffer_info {
  direct_buffer_state buffer_state;
  direct_driver_state driver_state;
  void* bits;
  addr_t _reserved;
  int32 bytes_per_row;
  uint32 bits_per_pixel;
  color_space pixel_format;
  buffer_layout layout;
  buffer_orientation orientation;
  int32 bits_area;
  uint32 _reserved1[10];
  uint32 clip_list_count;
  clipping_rect window_bounds;
  clipping_rect clip_bounds;
  clipping_rect clip_list[1];
};

class BDirectWindow : public BWindow {
 public:
  BDirectWindow(BRect frame, const char* title, window_type type, uint32 flags,
                uint32 workspace = B_CURRENT_WORKSPACE);
  // A subclass must Hide itself in its own destructor: the stop notice is delivered to
  // whichever DirectConnected the object has when Hide runs.
  ~BDirectWindow() override;

  // Called on the window's connection thread whenever direct access starts, changes or
  // stops. The server changes nothing the record describes until the hook returns.
  virtual void DirectConnected(direct_buffer_info* info);

  // Before Show only records the mode; afterwards every switch is followed by notices.
  status_t SetFullScreen(bool enable);
  bool IsFullScreen() const;

  static bool SupportsWindowMode(screen_id id = B_MAIN_SCREEN_ID);
};
