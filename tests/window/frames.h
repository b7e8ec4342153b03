// Pictures and the frame buffers they should give: the expected frame buffer of a window
// (the server's own painting with the picture drawn by the frame model into the visible
// rectangles, or centred on the screen in full screen), compared byte for byte, by either way
// to the screen; the window's steps the frame-level tests share.
#pragma once

#include <standin/Control.h>
#include <zelvo.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "child.h"
#include "frame_model.h"

// Every pixel different from its neighbours and from the pixels a few rows or columns
// away, with a non-zero byte 3 (which only the 32-bit copy carries through).
inline std::vector<uint32_t> make_picture(int32 width, int32 height, uint32_t salt = 0) {
  std::vector<uint32_t> picture(size_t(width) * height);
  for (size_t i = 0; i < picture.size(); i++) {
    uint32_t h = uint32_t(i) * 0x9E3779B1u + salt * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    picture[i] = (h & 0x00FFFFFF) | 0xA5000000;
  }
  return picture;
}

// The ways to the screen the frame-level tables check, as zelvo_frame names them; a test asks
// for its way with zelvo_set_output before zelvo_open.
inline const std::vector<int32_t>& ways() {
  static const std::vector<int32_t> all = {ZELVO_OUTPUT_DIRECT, ZELVO_OUTPUT_SERVER};
  return all;
}

inline std::string way_name(int32_t way) {
  return way == ZELVO_OUTPUT_DIRECT ? "direct" : way == ZELVO_OUTPUT_SERVER ? "server" : "none";
}

// The way the last frame shown went; 0 before the first.
inline int32_t last_way() {
  zelvo_frame frame = {};
  frame.size = sizeof frame;
  return zelvo_frame_info(&frame) == 1 ? frame.output : 0;
}

inline void require_way(int32_t way, const std::string& what) {
  require(last_way() == way, what + ": the frame went by the " + way_name(last_way()) +
                                 " way, expected the " + way_name(way));
}

// The picture as the screen shows it after the last frame: drawn by the server, its pixels
// carry the server's own 0 in the byte the 32-bit layouts leave unused, which the direct way
// copies from the picture.
inline std::vector<uint32_t> as_shown(std::vector<uint32_t> picture) {
  if (last_way() == ZELVO_OUTPUT_SERVER)
    for (uint32_t& pixel : picture)
      pixel &= 0x00FFFFFF;
  return picture;
}

// The window's visible region: the one last notified to a connected direct window, else (a
// window the server draws, never told its region) its content cut to the screen: such tests
// cover it with nothing.
inline std::vector<clipping_rect> visible_region(const standin::WindowInfo& info) {
  if (info.connected)
    return info.region;
  const standin::ScreenSettings screen = standin::screen();
  const clipping_rect visible = intersect(info.frame, {0, 0, screen.width - 1, screen.height - 1});
  if (visible.left > visible.right || visible.top > visible.bottom)
    return {};
  return {visible};
}

// `painted` with what the window draws for `frame` under `record`.
inline standin::FrameBufferCopy drawn_into(standin::FrameBufferCopy painted,
                                           const frame_model::Record& record,
                                           const frame_model::Frame& frame, bool clear) {
  frame_model::Buffer buffer = frame_model::Buffer::of(painted);
  frame_model::draw(record, frame, clear, buffer);
  painted.bytes = std::move(buffer.bytes);
  return painted;
}

// Window mode: each visible rectangle (screen coordinates) shows the picture's pixels
// under it, the content area's origin being frame.left, frame.top.
inline standin::FrameBufferCopy expected_window(standin::FrameBufferCopy painted,
                                                const std::vector<uint32_t>& picture, int32 width,
                                                const clipping_rect& frame,
                                                const std::vector<clipping_rect>& region) {
  const frame_model::Record record{true, painted.format, frame, region};
  const std::vector<uint32_t> pixels = as_shown(picture);
  const frame_model::Frame shown{pixels.data(), width,         int32(pixels.size() / width),
                                 false,         painted.width, painted.height};
  return drawn_into(painted, record, shown, false);
}

// Full screen: the picture centred on the screen, cut to it; `cleared` adds the zeroed
// screen (row padding aside) that the first frame after a switch writes.
inline standin::FrameBufferCopy expected_full_screen(standin::FrameBufferCopy painted,
                                                     const std::vector<uint32_t>& picture,
                                                     int32 width, int32 height, bool cleared) {
  const clipping_rect screen = {0, 0, painted.width - 1, painted.height - 1};
  const frame_model::Record record{true, painted.format, screen, {screen}};
  const std::vector<uint32_t> pixels = as_shown(picture);
  const frame_model::Frame shown{pixels.data(), width, height, true, painted.width, painted.height};
  return drawn_into(painted, record, shown, cleared);
}

// Fails the child at the first byte (row padding included) that differs.
inline void require_frame_buffer(const standin::FrameBufferCopy& expected,
                                 const std::string& what) {
  const standin::FrameBufferCopy actual = standin::read_frame_buffer();
  require(actual.bytes.size() == expected.bytes.size(), what + ": frame buffer size");
  for (size_t i = 0; i < actual.bytes.size(); i++) {
    if (actual.bytes[i] == expected.bytes[i])
      continue;
    require(false, what + ": row " + std::to_string(i / actual.bytes_per_row) + " byte " +
                       std::to_string(i % actual.bytes_per_row) + " is " +
                       std::to_string(actual.bytes[i]) + ", expected " +
                       std::to_string(expected.bytes[i]));
  }
}

// The server's back buffer holds the picture (the window's width) over the window's visible
// region: what the server way draws, whatever the screen's format.
inline void require_back_buffer_window(int32 window, const std::vector<uint32_t>& picture,
                                       const std::string& what) {
  const standin::WindowInfo info = info_of(window);
  const standin::FrameBufferCopy back = standin::read_back_buffer();
  const standin::FrameBufferCopy expected = expected_window(
      back, picture, info.frame.right - info.frame.left + 1, info.frame, visible_region(info));
  require(back.bytes == expected.bytes, what + ": the back buffer holds the picture");
}

inline void require_nothing_drawn(const std::string& what) {
  require_frame_buffer(standin::read_painted(), what + ": nothing drawn");
}

// The steps of a test that opened the window.
inline void update(const std::vector<uint32_t>& picture) {
  require(zelvo_update(picture.data()) == 1, "zelvo_update returns 1");
}

inline void toggle_full_screen(int32 window) {
  require(standin::press_shortcut(window, 'f', B_COMMAND_KEY), "Command+F is a shortcut");
  require(standin::wait_idle(window), "the shortcut's message is handled");
}

// A scale: factors across and down, one number for both.
struct Scale {
  Scale(int32 both) : x(both), y(both) {}
  Scale(int32 across, int32 down) : x(across), y(down) {}
  int32 x, y;
};

// The mode shows the picture at `scale`, as zelvo_scale_xy tells.
inline void require_scale(const Scale& scale, const std::string& what) {
  int32_t x = 0, y = 0;
  zelvo_scale_xy(&x, &y);
  require(x == scale.x && y == scale.y,
          what + ": zelvo_scale_xy gives " + std::to_string(x) + " x " + std::to_string(y) +
              ", expected " + std::to_string(scale.x) + " x " + std::to_string(scale.y));
}

// The picture as the screen must show it at `scale`: every pixel repeated scale.x times
// across and scale.y times down.
inline std::vector<uint32_t> upscaled(const std::vector<uint32_t>& picture, int32 width,
                                      int32 height, const Scale& scale) {
  std::vector<uint32_t> big(size_t(width) * scale.x * height * scale.y);
  for (int32 y = 0; y < height * scale.y; y++)
    for (int32 x = 0; x < width * scale.x; x++)
      big[size_t(y) * width * scale.x + x] = picture[size_t(y / scale.y) * width + x / scale.x];
  return big;
}

// The window's content is at `placed` (width x height at `scale`) and shows the picture so.
inline void require_scaled_window_at(int32 window, const clipping_rect& placed,
                                     const std::vector<uint32_t>& picture, int32 width,
                                     int32 height, const Scale& scale, const std::string& what) {
  const standin::WindowInfo info = info_of(window);
  require(info.frame == placed,
          what + ": window at " + to_string(info.frame) + ", expected " + to_string(placed));
  require_scale(scale, what);
  require_frame_buffer(
      expected_window(standin::read_painted(), upscaled(picture, width, height, scale),
                      width * scale.x, info.frame, visible_region(info)),
      what);
}

// The window is width x height at `scale`, placed on the screen as an opening places it, and
// shows the picture so.
inline void require_scaled_window(int32 window, const std::vector<uint32_t>& picture, int32 width,
                                  int32 height, const Scale& scale, const std::string& what) {
  const standin::ScreenSettings screen = standin::screen();
  require_scaled_window_at(
      window, placed_window(screen.width, screen.height, width * scale.x, height * scale.y),
      picture, width, height, scale, what);
}

inline void require_scaled_full_screen(const std::vector<uint32_t>& picture, int32 width,
                                       int32 height, const Scale& scale, bool cleared,
                                       const std::string& what) {
  require_scale(scale, what);
  require_frame_buffer(
      expected_full_screen(standin::read_painted(), upscaled(picture, width, height, scale),
                           width * scale.x, height * scale.y, cleared),
      what);
}

// A picture of make_picture's at the end of its memory, a guard page after its last pixel so
// that a read past its size faults, and a copy of it for the expected screens.
class PictureAtGuard {
 public:
  PictureAtGuard(int32 width, int32 height, uint32_t salt = 0)
      : fPixels(make_picture(width, height, salt)), fMemory(width, height, true) {
    std::copy(fPixels.begin(), fPixels.end(), fMemory.pixels());
  }
  const uint32_t* data() const { return fMemory.pixels(); }
  const std::vector<uint32_t>& pixels() const { return fPixels; }

 private:
  std::vector<uint32_t> fPixels;
  frame_model::GuardedPicture fMemory;
};
