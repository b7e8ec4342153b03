// Fuzzes the window's connection handling and drawing: a real window, opened through
// zelvo_open, is fed connection records made from the input through its connection thread,
// and is shown a frame after each. The records keep the platform's guarantees (rectangles
// inside the window bounds and the screen; bounds of the picture's size in window mode and
// of the whole screen in full screen, matching the window's mode; bits per pixel matching
// the format; a frame buffer of the size described) and vary everything else: the state,
// the flags, the format (served or not), the row pitch, the place, the rectangles.
//
// The frame buffers are the target's own, flush against a guard page, and so is the
// picture: a read outside the picture or a write outside the buffer faults. After every
// frame each buffer is compared byte for byte with what the window must have drawn into it
// (frame_model.h), so a write outside the visible rectangles, into the row padding or into a
// buffer the window no longer names is caught too.
#include <fuzzer/FuzzedDataProvider.h>
#include <standin/Control.h>
#include <zelvo.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frame_model.h"

namespace {

using frame_model::Buffer;
using frame_model::GuardedPicture;
using frame_model::Record;

constexpr int32 kWidth = 23;  // the picture
constexpr int32 kHeight = 17;
constexpr int32 kMaxSide = 48;  // of the screen
constexpr uint8 kUntouched = 0x5C;

int32 gWindow = 0;
GuardedPicture* gPictures[2];

// A frame buffer of the target's making and what it must hold.
struct TargetBuffer {
  TargetBuffer(int32 width, int32 height, uint32 bits, int32 padding, bool flush_end)
      : memory(size_t(height) * size_t(width * int32(bits / 8) + padding)) {
    expected.width = width;
    expected.height = height;
    expected.bytes_per_pixel = bits / 8;
    expected.bytes_per_row = width * int32(bits / 8) + padding;
    expected.bytes.assign(size_t(height) * expected.bytes_per_row, kUntouched);
    bits_ = flush_end ? memory.beforeGuard(expected.bytes.size()) : memory.begin();
    memcpy(bits_, expected.bytes.data(), expected.bytes.size());
  }
  std::string check() const {
    Buffer actual = expected;
    memcpy(actual.bytes.data(), bits_, actual.bytes.size());
    return frame_model::compare(actual, frame_model::Spans(expected.width, expected.height, {}),
                                expected, expected);
  }
  GuardedBuffer memory;
  uint8* bits_;
  Buffer expected;
};

// The buffers of the input under way; the window's record may name one of them until the
// first notice of the next input.
std::vector<std::unique_ptr<TargetBuffer>> gBuffers;

bool full_screen() {
  return standin::window_info(gWindow)->full_screen;
}

void command_f() {
  standin::press_shortcut(gWindow, 'f', B_COMMAND_KEY);
  if (!standin::wait_idle(gWindow, 30000)) {
    fprintf(stderr, "connection fuzz: Command+F was not handled\n");
    abort();
  }
}

[[noreturn]] void fault(const std::string& what) {
  fprintf(stderr, "connection fuzz: %s\n", what.c_str());
  abort();
}

clipping_rect inside(FuzzedDataProvider& in, const clipping_rect& area) {
  int32 l = in.ConsumeIntegralInRange(area.left, area.right);
  int32 r = in.ConsumeIntegralInRange(area.left, area.right);
  int32 t = in.ConsumeIntegralInRange(area.top, area.bottom);
  int32 b = in.ConsumeIntegralInRange(area.top, area.bottom);
  if (l > r)
    std::swap(l, r);
  if (t > b)
    std::swap(t, b);
  return {l, t, r, b};
}

// Start, modify (most often), stop, or one of the codes that mean nothing.
uint32 buffer_state_mode(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
      return B_DIRECT_START;
    case 1:
    case 2:
      return B_DIRECT_MODIFY;
    case 3:
      return B_DIRECT_STOP;
    default:
      return in.ConsumeIntegralInRange(3u, 15u);
  }
}

color_space pick_format(FuzzedDataProvider& in) {
  const std::vector<color_space>& formats =
      in.ConsumeIntegralInRange(0, 3) != 0 ? served_formats() : unserved_formats();
  return formats[in.ConsumeIntegralInRange<size_t>(0, formats.size() - 1)];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  standin::ScreenSettings screen;
  screen.width = kMaxSide;
  screen.height = kMaxSide;
  screen.rate_hz = 10000;
  standin::configure_screen(screen);
  // The records fed are the direct way's: the window draws directly in window mode too.
  if (zelvo_set_output(ZELVO_OUTPUT_DIRECT) != 1 ||
      zelvo_open("connection fuzz", kWidth, kHeight) != 1)
    fault("zelvo_open failed");
  gWindow = standin::app_windows().at(0);
  gPictures[0] = new GuardedPicture(kWidth, kHeight, true);
  gPictures[1] = new GuardedPicture(kWidth, kHeight, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);

  // The screen and the mode. Each input starts from the same state: connected through the
  // server's own record, in the mode asked for, and in full screen with the one-time clear
  // still pending or already done.
  standin::ScreenSettings screen = standin::screen();
  screen.width = in.ConsumeIntegralInRange(1, kMaxSide);
  screen.height = in.ConsumeIntegralInRange(1, kMaxSide);
  screen.format = B_RGB32;
  standin::configure_screen(screen);
  standin::Notice start = standin::current_notice(gWindow);
  start.buffer_state = B_DIRECT_START;
  standin::deliver_notice(gWindow, start);
  gBuffers.clear();  // no longer named by the window's record

  const bool full = in.ConsumeBool();
  if (full_screen())
    command_f();
  bool clear_pending = false;
  if (full) {
    command_f();
    clear_pending = true;
    if (in.ConsumeBool()) {
      zelvo_update(gPictures[0]->pixels());  // the clear goes into the server's buffer
      clear_pending = false;
    }
  }
  if (full_screen() != full)
    fault("the window is not in the mode asked for");

  // The window's record is now the server's, in the mode switched to.
  const standin::Notice now = standin::current_notice(gWindow);
  Record record;
  record.apply(B_DIRECT_START, now.pixel_format, now.window_bounds, now.clips);
  const void* record_bits = now.bits;
  const clipping_rect screen_rect = {0, 0, screen.width - 1, screen.height - 1};

  const int steps = in.ConsumeIntegralInRange(1, 4);
  for (int step = 0; step < steps && in.remaining_bytes() > 0; step++) {
    standin::Notice notice;
    const uint32 mode = buffer_state_mode(in);
    notice.buffer_state = mode | (in.ConsumeIntegral<uint32>() & ~uint32(B_DIRECT_MODE_MASK));
    notice.pixel_format = pick_format(in);
    notice.bits_per_pixel = standin::format_bits_per_pixel(notice.pixel_format);
    if (notice.bits_per_pixel == 0)
      notice.bits_per_pixel = in.PickValueInArray({8u, 16u, 32u});
    gBuffers.push_back(
        std::make_unique<TargetBuffer>(screen.width, screen.height, notice.bits_per_pixel,
                                       in.ConsumeIntegralInRange(0, 40), in.ConsumeBool()));
    TargetBuffer& buffer = *gBuffers.back();
    notice.bits = buffer.bits_;
    notice.bytes_per_row = buffer.expected.bytes_per_row;
    if (full) {
      notice.window_bounds = screen_rect;
    } else {
      const int32 left = in.ConsumeIntegralInRange(-kWidth - 3, screen.width + 3);
      const int32 top = in.ConsumeIntegralInRange(-kHeight - 3, screen.height + 3);
      notice.window_bounds = {left, top, left + kWidth - 1, top + kHeight - 1};
    }
    const clipping_rect area = intersect(notice.window_bounds, screen_rect);
    const int count = is_empty(area) ? 0 : in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; i++)
      notice.clips.push_back(inside(in, area));
    standin::deliver_notice(gWindow, notice);

    if (mode == B_DIRECT_START || mode == B_DIRECT_MODIFY)
      record_bits = notice.bits;
    record.apply(notice.buffer_state, notice.pixel_format, notice.window_bounds, notice.clips);

    GuardedPicture& picture = *gPictures[in.ConsumeBool()];
    frame_model::Rng rng(in.ConsumeIntegral<uint64_t>());
    frame_model::fill_random(rng, picture.pixels(), picture.count());
    if (zelvo_update(picture.pixels()) != 1)
      fault("zelvo_update did not return 1");

    // Only a buffer of this input that the record names may have been drawn into. A frame
    // drawn into the server's buffer in full screen used up the clear there.
    const frame_model::Frame frame{picture.pixels(), kWidth,       kHeight, full,
                                   screen.width,     screen.height};
    if (record_bits == now.bits && full && record.draws())
      clear_pending = false;
    for (const std::unique_ptr<TargetBuffer>& b : gBuffers) {
      if (b->bits_ == record_bits)
        frame_model::draw(record, frame, clear_pending, b->expected);
      const std::string difference = b->check();
      if (!difference.empty())
        fault("step " + std::to_string(step) + ", " + (full ? "full screen" : "window mode") +
              ", state " + std::to_string(notice.buffer_state) + ", format " +
              format_name(notice.pixel_format) + ", bounds " + to_string(notice.window_bounds) +
              ", " + std::to_string(notice.clips.size()) + " rectangles: " + difference);
    }
  }
  return 0;
}
