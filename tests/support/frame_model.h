// What one frame must leave in a frame buffer, worked out independently of the window: the
// window's record of its connection folded from the notices it got, the drawing of a frame
// under that record, byte-exact comparison, and a check of the teardown. Shared by the
// drawing, stress, reliability and connection fuzz tests.
#pragma once

#include <DirectWindow.h>
#include <GraphicsDefs.h>
#include <Rect.h>
#include <standin/Control.h>
#include <zelvo.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "formats.h"
#include "guarded_buffer.h"
#include "pixel_reference.h"
#include "rects.h"

namespace frame_model {

// A picture of width x height pixels in guarded memory, either flush against the page
// after it (a read past its end faults) or against the page before it.
class GuardedPicture {
 public:
  GuardedPicture(int32 width, int32 height, bool flush_end)
      : fMemory(size_t(width) * size_t(height) * 4), fWidth(width), fHeight(height) {
    fPixels =
        reinterpret_cast<uint32_t*>(flush_end ? fMemory.beforeGuard(count() * 4) : fMemory.begin());
  }
  uint32_t* pixels() const { return fPixels; }
  size_t count() const { return size_t(fWidth) * size_t(fHeight); }

 private:
  GuardedBuffer fMemory;
  int32 fWidth;
  int32 fHeight;
  uint32_t* fPixels;
};

// Small, seeded and the same on every compiler.
class Rng {
 public:
  explicit Rng(uint64_t seed) : fState(seed) {}
  uint64_t next() {
    uint64_t z = (fState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n - 1 (n > 0).
  uint32 below(uint32 n) { return uint32(next() % n); }
  // lo .. hi inclusive.
  int32 between(int32 lo, int32 hi) { return lo + int32(next() % uint64_t(int64_t(hi) - lo + 1)); }
  bool chance(uint32 percent) { return below(100) < percent; }

 private:
  uint64_t fState;
};

inline void fill_random(Rng& rng, uint32_t* pixels, size_t count) {
  for (size_t i = 0; i < count; i++)
    pixels[i] = uint32_t(rng.next());
}

// The window's record of its connection, as it must be after the notices it got: start
// connects and refreshes, modify refreshes, stop disconnects and keeps the rest, any other
// state changes nothing.
struct Record {
  bool connected = false;
  color_space format = B_NO_COLOR_SPACE;
  clipping_rect bounds = {};
  std::vector<clipping_rect> clips;

  void apply(uint32 buffer_state, color_space notice_format, const clipping_rect& notice_bounds,
             const std::vector<clipping_rect>& notice_clips) {
    const uint32 mode = buffer_state & B_DIRECT_MODE_MASK;
    if (mode == B_DIRECT_STOP) {
      connected = false;
      return;
    }
    if (mode != B_DIRECT_START && mode != B_DIRECT_MODIFY)
      return;
    if (mode == B_DIRECT_START)
      connected = true;
    format = notice_format;
    bounds = notice_bounds;
    clips = notice_clips;
  }
  // Folds the notices of `window` in an event log.
  void apply(const std::vector<standin::Event>& events, int32 window) {
    for (const standin::Event& e : events) {
      if (e.kind == standin::Event::notice && e.window == window)
        apply(e.code, e.format, e.bounds, e.clips);
    }
  }
  bool draws() const { return connected && screen_pixel(format) && !clips.empty(); }
};

// A frame buffer's bytes and geometry.
struct Buffer {
  int32 width = 0;
  int32 height = 0;
  int32 bytes_per_row = 0;
  uint32 bytes_per_pixel = 0;
  color_space format = B_NO_COLOR_SPACE;
  std::vector<uint8> bytes;

  static Buffer of(const standin::FrameBufferCopy& copy) {
    return {copy.width,  copy.height, copy.bytes_per_row, (copy.bits_per_pixel + 7) / 8,
            copy.format, copy.bytes};
  }
  uint8* pixel(int32 x, int32 y) {
    return bytes.data() + size_t(y) * bytes_per_row + size_t(x) * bytes_per_pixel;
  }
  const uint8* pixel(int32 x, int32 y) const {
    return bytes.data() + size_t(y) * bytes_per_row + size_t(x) * bytes_per_pixel;
  }
};

// How the window draws one frame.
struct Frame {
  const uint32_t* picture;
  int32 width;
  int32 height;
  bool full_screen;    // the mode the window draws for
  int32 screen_width;  // the screen's frame, which the full-screen picture is centred on
  int32 screen_height;
};

// What the screen shows at (x, y) in full screen: the picture centred on the screen, its
// top left corner at ((screen - picture) / 2) rounded toward zero, so that a picture larger
// than the screen shows its middle; black all around it. Writes the pixel's bytes to `out`
// and returns whether (x, y) is on the picture.
inline bool full_screen_pixel(const Frame& frame, const ScreenPixel& pixel, int32 x, int32 y,
                              uint8* out) {
  const int32 column = x - (frame.screen_width - frame.width) / 2;
  const int32 row = y - (frame.screen_height - frame.height) / 2;
  if (column < 0 || column >= frame.width || row < 0 || row >= frame.height) {
    memset(out, 0, pixel.bytes());
    return false;
  }
  pixel.write(frame.picture[size_t(row) * size_t(frame.width) + size_t(column)], out);
  return true;
}

// Applies to `buffer` what the window draws for `frame` under `record`: in window mode each
// visible rectangle's part of the picture; in full screen what the screen shows within the
// window bounds, that is the screen: all of it when `clear_pending` (the first frame after
// a switch into full screen, which lowers it), else the picture's pixels only, the rest
// left as it was. Returns whether anything was drawn.
inline bool draw(const Record& record, const Frame& frame, bool& clear_pending, Buffer& buffer) {
  const std::optional<ScreenPixel> pixel = screen_pixel(record.format);
  if (!record.connected || !pixel || record.clips.empty())
    return false;
  if (!frame.full_screen) {
    for (const clipping_rect& r : record.clips) {
      for (int32 y = r.top; y <= r.bottom; y++) {
        for (int32 x = r.left; x <= r.right; x++) {
          const size_t source =
              size_t(y - record.bounds.top) * size_t(frame.width) + size_t(x - record.bounds.left);
          pixel->write(frame.picture[source], buffer.pixel(x, y));
        }
      }
    }
    return true;
  }
  uint8 shown[4];
  for (int32 y = record.bounds.top; y <= record.bounds.bottom; y++) {
    for (int32 x = record.bounds.left; x <= record.bounds.right; x++) {
      if (full_screen_pixel(frame, *pixel, x, y, shown) || clear_pending)
        memcpy(buffer.pixel(x, y), shown, pixel->bytes());
    }
  }
  clear_pending = false;
  return true;
}

// A region's pixels as sorted, disjoint spans per row; everything else, row padding
// included, is outside.
class Spans {
 public:
  Spans(int32 width, int32 height, const std::vector<clipping_rect>& region)
      : fRows(size_t(height > 0 ? height : 0)) {
    for (const clipping_rect& r : region) {
      const clipping_rect c = intersect(r, {0, 0, width - 1, height - 1});
      for (int32 y = c.top; y <= c.bottom; y++)
        fRows[y].push_back({c.left, c.right});
    }
    for (std::vector<Span>& row : fRows) {
      std::sort(row.begin(), row.end(),
                [](const Span& a, const Span& b) { return a.left < b.left; });
      std::vector<Span> merged;
      for (const Span& s : row) {
        if (!merged.empty() && s.left <= merged.back().right + 1)
          merged.back().right = std::max(merged.back().right, s.right);
        else
          merged.push_back(s);
      }
      row = std::move(merged);
    }
  }
  struct Span {
    int32 left, right;  // inclusive
  };
  const std::vector<Span>& row(int32 y) const { return fRows[y]; }
  bool inside(int32 x, int32 y) const {
    for (const Span& s : fRows[y])
      if (x >= s.left && x <= s.right)
        return true;
    return false;
  }

 private:
  std::vector<std::vector<Span>> fRows;
};

// Compares every byte of `actual` with `inside` within the spans and with `outside`
// everywhere else (row padding included). Empty when they agree; else names the first
// differing byte and counts them all.
inline std::string compare(const Buffer& actual, const Spans& spans, const Buffer& inside,
                           const Buffer& outside) {
  if (actual.bytes.size() != inside.bytes.size() || actual.bytes.size() != outside.bytes.size())
    return "frame buffer sizes differ";
  const size_t bpp = actual.bytes_per_pixel;
  auto same = [&](const Buffer& want, size_t from, size_t to) {
    return to <= from ||
           memcmp(actual.bytes.data() + from, want.bytes.data() + from, to - from) == 0;
  };
  bool equal = true;
  for (int32 y = 0; y < actual.height && equal; y++) {
    const size_t row = size_t(y) * actual.bytes_per_row;
    size_t at = row;
    for (const Spans::Span& s : spans.row(y)) {
      equal = equal && same(outside, at, row + s.left * bpp) &&
              same(inside, row + s.left * bpp, row + (s.right + 1) * bpp);
      at = row + (s.right + 1) * bpp;
    }
    equal = equal && same(outside, at, row + actual.bytes_per_row);
  }
  if (equal)
    return "";

  const int32 pixel_bytes = actual.width * int32(bpp);
  size_t differing = 0;
  std::string first;
  for (int32 y = 0; y < actual.height; y++) {
    for (int32 i = 0; i < actual.bytes_per_row; i++) {
      const bool padding = i >= pixel_bytes;
      const int32 x = padding ? -1 : i / int32(bpp);
      const bool in = !padding && spans.inside(x, y);
      const size_t at = size_t(y) * actual.bytes_per_row + i;
      const uint8 want = in ? inside.bytes[at] : outside.bytes[at];
      if (actual.bytes[at] == want)
        continue;
      if (differing++ == 0) {
        char text[160];
        if (padding)
          snprintf(text, sizeof text, "row %d padding byte %d: 0x%02x, expected 0x%02x", int(y),
                   int(i - pixel_bytes), actual.bytes[at], want);
        else
          snprintf(text, sizeof text,
                   "pixel (%d, %d) byte %d (%s the region): 0x%02x, expected 0x%02x", int(x),
                   int(y), int(i % int32(bpp)), in ? "inside" : "outside", actual.bytes[at], want);
        first = text;
      }
    }
  }
  return first + "; " + std::to_string(differing) + " bytes differ";
}

// Follows the one window through the notices it gets and checks every frame it is shown:
// outside the visible region the frame buffer holds what the server painted, inside it what
// the window must have drawn there over what was there before. A frame on a screen format
// without a converter goes through the server: then the whole frame buffer is what the server
// painted, and its back buffer holds the picture over the visible region.
class Observer {
 public:
  explicit Observer(int32 window) : fWindow(window) { fold(); }

  // Shows `picture` (width x height) with zelvo_update, or with zelvo_update_sized where
  // `sized`; empty when every byte is right, else what is wrong. `drawn` tells whether the
  // frame was to be drawn at all. A new size is laid out during the update, before its frame
  // is drawn: the notices and the region are those after it.
  std::string show(const uint32_t* picture, int32 width, int32 height, bool* drawn = nullptr,
                   bool sized = false) {
    fold();
    const standin::ScreenSettings screen = standin::screen();
    const Buffer before = Buffer::of(standin::read_frame_buffer());
    const uint64_t retraces = standin::retrace_count();
    if ((sized ? zelvo_update_sized(picture, width, height) : zelvo_update(picture)) != 1)
      return sized ? "zelvo_update_sized did not return 1" : "zelvo_update did not return 1";
    if (standin::retrace_count() == retraces)
      return "zelvo_update returned before a retrace";
    fold();
    const std::optional<standin::WindowInfo> info = standin::window_info(fWindow);
    if (!info)
      return "the window is gone";
    const Buffer after = Buffer::of(standin::read_frame_buffer());
    const Buffer painted = Buffer::of(standin::read_painted());
    const Frame frame{picture, width, height, info->full_screen, screen.width, screen.height};
    if (through_server()) {
      if (drawn != nullptr)
        *drawn = true;
      return server_frame(frame, info->region, after, painted);
    }
    Buffer expected = before;
    // The server paints what it gives the window in the window's colour, black, and the
    // window clears the screen once on entering full screen: so every frame drawn in full
    // screen leaves the whole screen showing the picture on black, however it got there.
    bool whole_screen = true;
    const bool draws = draw(fRecord, frame, whole_screen, expected);
    if (drawn != nullptr)
      *drawn = draws;
    return compare(after, Spans(after.width, after.height, info->region), expected, painted);
  }

  const Record& record() {
    fold();
    return fRecord;
  }

  static bool through_server() {
    zelvo_frame info = {};
    info.size = sizeof info;
    return zelvo_frame_info(&info) == 1 && info.output == ZELVO_OUTPUT_SERVER;
  }
  // Whether Command+F has switched the window into full screen since the observer began.
  bool switched_to_full_screen() {
    fold();
    return fSwitched;
  }

 private:
  // The server drew the frame: into its back buffer (B, G, R, 0, with its own 0 in the byte
  // the picture's words leave unused) at the picture's place, cut to the visible region, and
  // from there to the frame buffer.
  std::string server_frame(const Frame& frame, const std::vector<clipping_rect>& region,
                           const Buffer& after, const Buffer& painted) const {
    const std::string front =
        compare(after, Spans(after.width, after.height, {}), painted, painted);
    if (!front.empty())
      return "through the server: " + front;
    std::vector<uint32_t> shown(frame.picture, frame.picture + size_t(frame.width) * frame.height);
    for (uint32_t& pixel : shown)
      pixel &= 0x00FFFFFF;
    Frame drawn = frame;
    drawn.picture = shown.data();
    const Buffer back = Buffer::of(standin::read_back_buffer());
    Buffer expected = back;
    bool clear = false;
    draw({true, B_RGB32, fRecord.bounds, region}, drawn, clear, expected);
    const std::string difference =
        compare(back, Spans(back.width, back.height, region), expected, back);
    return difference.empty() ? "" : "the back buffer: " + difference;
  }

  // The notices and mode switches since the last call.
  void fold() {
    const std::vector<standin::Event> log = standin::events();
    standin::clear_events();
    fRecord.apply(log, fWindow);
    for (const standin::Event& e : log)
      if (e.kind == standin::Event::mode_switch && e.window == fWindow && e.code == 1)
        fSwitched = true;
  }

  int32 fWindow;
  Record fRecord;
  bool fSwitched = false;
};

// Registers a check that runs when the teardown calls exit: the window was hidden exactly
// once, after a stop notice; full screen was left before the window's destruction when
// `leaves_full_screen`; exit ran once; and the whole frame buffer is what the server painted
// (nothing was drawn after the stop). A failure ends the process with status 1. Clears the
// event log: call it right before the close.
inline void check_teardown_at_exit(int32 window, bool leaves_full_screen) {
  static int32 sWindow;
  static bool sLeaves;
  static std::atomic<int> sCalls{0};
  sWindow = window;
  sLeaves = leaves_full_screen;
  standin::clear_events();
  atexit([] {
    auto fail = [](const char* what) {
      fprintf(stderr, "teardown: %s\n", what);
      fflush(stderr);
      _exit(1);
    };
    if (sCalls.fetch_add(1) != 0)
      fail("exit ran twice");
    int hidden = 0;
    bool stopped = false, destroyed = false, left = false;
    for (const standin::Event& e : standin::events()) {
      if (e.window != sWindow)
        continue;
      if (e.kind == standin::Event::notice)
        stopped = (e.code & B_DIRECT_MODE_MASK) == B_DIRECT_STOP;
      if (e.kind == standin::Event::hidden && (hidden++, !stopped))
        fail("hidden without a stop notice first");
      if (e.kind == standin::Event::mode_switch && e.code == 0 && !destroyed)
        left = true;
      if (e.kind == standin::Event::destroyed)
        destroyed = true;
    }
    if (hidden != 1)
      fail(hidden == 0 ? "never hidden" : "hidden more than once");
    if (sLeaves && !left)
      fail("closed in full screen without leaving it first");
    if (standin::read_frame_buffer().bytes != standin::read_painted().bytes)
      fail("the frame buffer is not what the server painted");
  });
}

}  // namespace frame_model
