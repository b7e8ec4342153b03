// The pointer over the picture on a screen whose cursor the server draws into the frame
// buffer: at every step of its way the screen is the picture with the cursor composed over it
// at the pointer, nothing stale anywhere, while frames flow and while the program has stopped
// handing them over; in the platform's full screen no cursor at all; and none over the window
// while the program hides it. The expected screens are composed from the picture and the
// stand-in's cursor image and hot spot.
#include <zelvo.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "frames.h"

namespace {

using Cursor = ChildTest;

constexpr int32 kWidth = 320, kHeight = 200;  // the picture; its window at (160, 140) on 640 x 480

standin::ScreenSettings software_cursor_screen() {
  standin::ScreenSettings screen = screen_of(640, 480, B_RGB32, true, 240);
  screen.software_cursor = true;
  return screen;
}

// The cursor over a pixel, as the stand-in documents its blending.
rgb_color blended(rgb_color cursor, rgb_color under) {
  auto channel = [&](uint8 c, uint8 u) {
    return uint8((c * cursor.alpha + u * (255 - cursor.alpha) + 127) / 255);
  };
  return {channel(cursor.red, under.red), channel(cursor.green, under.green),
          channel(cursor.blue, under.blue), 255};
}

// `screen` (B_RGB32) with the stand-in's cursor blended over its own pixels, its hot spot at
// the pointer, cut to the screen.
standin::FrameBufferCopy with_cursor(standin::FrameBufferCopy screen) {
  const standin::CursorImage image = standin::cursor_image();
  const standin::PointerPosition at = standin::pointer_position();
  const int32 left = at.x - image.hot_x, top = at.y - image.hot_y;
  const clipping_rect r = intersect({left, top, left + image.width - 1, top + image.height - 1},
                                    {0, 0, screen.width - 1, screen.height - 1});
  for (int32 y = r.top; y <= r.bottom; y++) {
    for (int32 x = r.left; x <= r.right; x++) {
      uint8* p = screen.bytes.data() + size_t(y) * screen.bytes_per_row + size_t(x) * 4;
      const rgb_color c = blended(image.pixels[size_t(y - top) * image.width + (x - left)],
                                  {p[2], p[1], p[0], 255});
      const std::vector<uint8> bytes = standin::encode_color(c, B_RGB32, 32);
      memcpy(p, bytes.data(), 4);
    }
  }
  return screen;
}

// The screen as the window must leave it, the picture at `scale`, without the cursor.
standin::FrameBufferCopy picture_shown(int32 window, const std::vector<uint32_t>& picture,
                                       bool fullScreen, int32 scale = 1) {
  const std::vector<uint32_t> big = upscaled(picture, kWidth, kHeight, scale);
  if (fullScreen)
    return expected_full_screen(standin::read_painted(), big, kWidth * scale, kHeight * scale,
                                true);
  const standin::WindowInfo info = info_of(window);
  return expected_window(standin::read_painted(), big, kWidth * scale, info.frame,
                         visible_region(info));
}

// The pointer's way in ten steps: from the desktop left of the window into it and across the
// picture, its cursor astride the window's edge on the way.
std::vector<standin::PointerPosition> steps_over_the_picture() {
  std::vector<standin::PointerPosition> steps;
  for (int32 i = 0; i < 10; i++)
    steps.push_back({150 + 30 * i, 130 + 19 * i});
  return steps;
}

// A thread that hands the same picture over, frame after frame, until the process ends; it
// can be held between two frames while the screen is read.
class Flow {
 public:
  explicit Flow(const std::vector<uint32_t>& picture) : fPicture(picture) {
    std::thread([this] { run(); }).detach();
  }
  // Once `frames` more frames have been shown, holds the thread before its next one; every
  // frame handed over is then on the screen.
  void hold_after(uint64_t frames) {
    const uint64_t until = fShown.load() + frames;
    while (fShown.load() < until)
      snooze(200);
    fHold.store(true);
    while (!fHeld.load())
      snooze(200);
  }
  void go_on() {
    fHold.store(false);
    while (fHeld.load())
      snooze(200);
  }

 private:
  void run() {
    for (;;) {
      if (fHold.load()) {
        fHeld.store(true);
        while (fHold.load())
          snooze(200);
        fHeld.store(false);
      }
      require(zelvo_update(fPicture.data()) == 1, "zelvo_update returns 1");
      fShown.fetch_add(1);
    }
  }

  const std::vector<uint32_t>& fPicture;
  std::atomic<uint64_t> fShown{0};
  std::atomic<bool> fHold{false};
  std::atomic<bool> fHeld{false};
};

// At each step the pointer moves, frames are shown after the server has drawn the cursor
// there (when they flow), and the screen is the picture with the cursor over it.
void require_cursor_on_the_picture(int32 window, const std::vector<uint32_t>& picture, Flow* flow,
                                   bool fullScreen, const std::string& what) {
  for (const standin::PointerPosition& p : steps_over_the_picture()) {
    const std::string at = what + " at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    standin::move_pointer(p.x, p.y);
    if (flow != nullptr)
      flow->hold_after(2);
    standin::wait_retraces(2);
    require_frame_buffer(with_cursor(picture_shown(window, picture, fullScreen)), at);
    if (flow != nullptr)
      flow->go_on();
  }
}

// Window mode, by the way the library takes there and by the server's way asked for, and the
// server's full screen: the cursor over the picture while frames flow.
TEST_F(Cursor, IsOverThePictureWhileFramesFlow) {
  for (const int32_t way : {int32_t(ZELVO_OUTPUT_AUTO), int32_t(ZELVO_OUTPUT_SERVER)}) {
    SCOPED_TRACE(way == ZELVO_OUTPUT_AUTO ? "auto" : "server");
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::configure_screen(software_cursor_screen());
      require(zelvo_set_output(way) == 1, "zelvo_set_output returns 1");
      require(zelvo_open("cursor", kWidth, kHeight) == 1, "zelvo_open returns 1");
      const int32 window = the_window();
      const std::vector<uint32_t> picture = make_picture(kWidth, kHeight);
      Flow flow(picture);
      require_cursor_on_the_picture(window, picture, &flow, false, "window mode");
      if (way == ZELVO_OUTPUT_SERVER) {
        flow.hold_after(0);
        require(zelvo_set_full_screen(1) == 1, "into full screen");
        flow.go_on();
        require_cursor_on_the_picture(window, picture, &flow, true, "covering the screen");
      }
      zelvo_close();
    });
  }
}

// The program has stopped handing frames over: its last picture stays under the cursor.
TEST_F(Cursor, IsOverThePictureOfAProgramThatStopped) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(software_cursor_screen());
    require(zelvo_open("stopped", kWidth, kHeight) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    const std::vector<uint32_t> picture = make_picture(kWidth, kHeight, 1);
    update(picture);
    require_cursor_on_the_picture(window, picture, nullptr, false, "stopped");
    zelvo_close();
  });
}

// In the platform's full screen the server draws no cursor: the screen is the picture alone
// wherever the pointer goes, frames shown between the steps.
TEST_F(Cursor, IsNotDrawnInDirectFullScreen) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(software_cursor_screen());
    require(zelvo_set_full_screen(1) == 1, "zelvo_set_full_screen returns 1");
    require(zelvo_open("full screen", kWidth, kHeight) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    const std::vector<uint32_t> picture = make_picture(kWidth, kHeight, 2);
    for (const standin::PointerPosition& p : steps_over_the_picture()) {
      standin::move_pointer(p.x, p.y);
      update(picture);
      require_way(ZELVO_OUTPUT_DIRECT, "full screen");
      require(!standin::cursor_rect().has_value(), "no cursor in full screen");
      require_frame_buffer(picture_shown(window, picture, true), "full screen");
    }
    zelvo_close();
  });
}

// Hidden by the program before the opening, the cursor is not drawn over the window, and is
// outside it; shown again and hidden again while open, over the picture.
TEST_F(Cursor, HiddenByTheProgramOverTheWindowOnly) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(software_cursor_screen());
    require(zelvo_show_cursor(0) == 1, "zelvo_show_cursor returns 1");
    require(zelvo_open("hidden", kWidth, kHeight) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    const std::vector<uint32_t> picture = make_picture(kWidth, kHeight, 3);
    update(picture);
    struct Row {
      const char* what;
      int32 show;  // -1: as it is
      int32 x, y;
      bool drawn;
    };
    for (const Row& r :
         {Row{"hidden over the picture", -1, 300, 200, false},
          Row{"outside the window", -1, 60, 400, true},
          Row{"back over the picture", -1, 400, 300, false}, Row{"shown again", 1, 400, 300, true},
          Row{"hidden again", 0, 350, 250, false}}) {
      if (r.show >= 0)
        require(zelvo_show_cursor(r.show) == 1, std::string(r.what) + ": zelvo_show_cursor");
      standin::move_pointer(r.x, r.y);
      standin::wait_retraces(2);
      require(standin::cursor_rect().has_value() == r.drawn, std::string(r.what) + ": drawn");
      const standin::FrameBufferCopy shown = picture_shown(window, picture, false);
      require_frame_buffer(r.drawn ? with_cursor(shown) : shown, r.what);
    }
    zelvo_close();
  });
}

}  // namespace
