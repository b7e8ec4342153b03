// Frames on the headless screen through zelvo_open and zelvo_update: where the picture
// lands, in which layout, and what is left alone, by each way to the screen; what the
// connection's notices do to the direct way.
#include <OS.h>
#include <zelvo.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "child.h"
#include "frames.h"
#include "levels.h"

namespace {

// The window opened by `way` (the direct one where the notices are what is tested).
int32 open_window(const standin::ScreenSettings& settings, int32 width = 320, int32 height = 200,
                  int32_t way = ZELVO_OUTPUT_DIRECT) {
  standin::configure_screen(settings);
  require(zelvo_set_output(way) == 1, "zelvo_set_output returns 1");
  require(zelvo_open("drawn", width, height) == 1, "zelvo_open returns 1");
  return the_window();
}

void require_window_frame(int32 window, const std::vector<uint32_t>& picture, int32 width,
                          const std::string& what) {
  const standin::WindowInfo info = info_of(window);
  require_frame_buffer(
      expected_window(standin::read_painted(), picture, width, info.frame, visible_region(info)),
      what);
}

// Each test at every level of frame_test_levels(), forced before the child starts.
class Drawing : public ChildTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  void SetUp() override {
    ChildTest::SetUp();
    ASSERT_EQ(zelvo_convert_force_level(GetParam()), GetParam());
  }
};

// In every served format each frame shows its own picture in the window's rectangle and
// leaves every other byte of the frame buffer, row padding included, as the server put it.
TEST_P(Drawing, ConvertsEachFrameIntoTheScreensFormat) {
  for (const int32_t way : ways()) {
    for (const color_space format : served_formats()) {
      SCOPED_TRACE(format_name(format) + " by the " + way_name(way) + " way");
      EXPECT_CHILD_EXITS_CLEANLY({
        const int32 window = open_window(screen_of(640, 480, format), 320, 200, way);
        for (uint32_t frame = 0; frame < 3; frame++) {
          const std::vector<uint32_t> picture = make_picture(320, 200, frame);
          update(picture);
          require_way(way, "frame " + std::to_string(frame));
          require_window_frame(window, picture, 320,
                               format_name(format) + " frame " + std::to_string(frame));
        }
        zelvo_close();
      });
    }
  }
}

// Only the visible rectangles are drawn, each from the part of the picture under it.
TEST_P(Drawing, DrawsOnlyTheVisibleRectangles) {
  struct Case {
    const char* name;
    color_space format;
    int32 width, height;  // picture
    int32 left, top;      // content origin, when moved
    bool move;
    std::vector<clipping_rect> covers;
    size_t rectangles;  // at least
  };
  const std::vector<Case> cases = {
      {"off the left", B_RGB32, 320, 200, -100, 140, true, {}, 1},
      {"off the top", B_RGB24, 320, 200, 160, -50, true, {}, 1},
      {"off the right", B_RGB16, 320, 200, 400, 140, true, {}, 1},
      {"off the bottom", B_RGB15_BIG, 320, 200, 160, 400, true, {}, 1},
      {"off the top left corner", B_RGB24_BIG, 320, 200, -300, -190, true, {}, 1},
      {"larger than the screen", B_RGB16_BIG, 800, 600, 0, 0, false, {}, 1},
      {"left ten columns covered", B_RGB32, 320, 200, 0, 0, false, {{0, 0, 169, 479}}, 1},
      {"one cover in the middle", B_RGB24, 320, 200, 0, 0, false, {{200, 150, 300, 250}}, 4},
      {"two covers",
       B_RGB15,
       320,
       200,
       0,
       0,
       false,
       {{100, 100, 250, 200}, {300, 250, 500, 400}},
       3},
      {"a one-pixel strip", B_RGB32_BIG, 320, 200, 0, 0, false, {{0, 0, 478, 479}}, 1},
  };
  for (const int32_t way : ways()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " by the " + way_name(way) + " way");
      EXPECT_CHILD_EXITS_CLEANLY({
        const int32 window = open_window(screen_of(640, 480, c.format), c.width, c.height, way);
        if (c.move)
          standin::move_window(window, c.left, c.top);
        for (const clipping_rect& cover : c.covers)
          standin::add_cover(cover, {0xC0, 0x30, 0x60, 0xFF});
        require(info_of(window).region.size() >= c.rectangles, "visible rectangles");
        const std::vector<uint32_t> picture = make_picture(c.width, c.height);
        update(picture);
        require_window_frame(window, picture, c.width, c.name);
        zelvo_close();
      });
    }
  }
}

// Nothing is drawn while the connection is stopped (a modify after a stop does not restart
// it) or while the last notice gave no rectangles, in either mode.
TEST_P(Drawing, DrawsNothingWithoutAConnectionOrRectangles) {
  EXPECT_CHILD_EXITS_CLEANLY({
    const int32 window = open_window(screen_of(640, 480));
    standin::Notice notice = standin::current_notice(window);
    notice.buffer_state = B_DIRECT_STOP;
    standin::deliver_notice(window, notice);
    notice.buffer_state = B_DIRECT_MODIFY;
    standin::deliver_notice(window, notice);
    const std::vector<uint32_t> picture = make_picture(320, 200);
    update(picture);
    require_nothing_drawn("modify after a stop");

    notice.buffer_state = B_DIRECT_START;
    standin::deliver_notice(window, notice);
    update(picture);
    require_window_frame(window, picture, 320, "after a new start");
    zelvo_close();
  });

  for (const bool fullScreen : {false, true}) {
    SCOPED_TRACE(fullScreen ? "full screen" : "window mode");
    EXPECT_CHILD_EXITS_CLEANLY({
      const int32 window = open_window(screen_of(640, 480));
      if (fullScreen)
        toggle_full_screen(window);
      standin::Notice notice = standin::current_notice(window);
      notice.clips.clear();
      standin::deliver_notice(window, notice);
      update(make_picture(320, 200));
      require_nothing_drawn("no rectangles");
      zelvo_close();
    });
  }
}

// The screen's pixel format changes under the window, while frames flow and between frames;
// each frame after a change is in the new layout, and on a format without a converter the
// window draws through the server, whose back buffer then holds the picture.
TEST_P(Drawing, FollowsChangesOfThePixelFormat) {
  EXPECT_CHILD_EXITS_CLEANLY({
    const int32 window = open_window(screen_of(640, 480));
    const std::vector<uint32_t> picture = make_picture(320, 200);

    std::atomic<bool> flowing(true);
    std::thread frames([&] {
      while (flowing.load())
        update(picture);
    });
    for (const color_space format :
         {B_RGB16, B_RGB24, B_CMAP8, color_space(0x2008), B_RGB15_BIG, B_GRAY8, B_RGB32_BIG}) {
      standin::wait_retraces(3);
      standin::configure_screen(screen_of(640, 480, format));
    }
    flowing.store(false);
    frames.join();
    update(picture);
    require_window_frame(window, picture, 320, "after the changes while frames flowed");

    for (const color_space format :
         {B_RGB15, color_space(0x2008), B_CMAP8, B_RGB16_BIG, B_RGB16_BIG, B_GRAY8, B_RGB32}) {
      standin::configure_screen(screen_of(640, 480, format));
      update(picture);
      if (!screen_pixel(format)) {
        require_way(ZELVO_OUTPUT_SERVER, format_name(format));
        require_back_buffer_window(window, picture, format_name(format));
        continue;
      }
      require_way(ZELVO_OUTPUT_DIRECT, format_name(format));
      require_window_frame(window, picture, 320, format_name(format));
    }
    zelvo_close();
  });
}

// Command+F: the picture centred on the screen (its middle when it is larger), the window
// not drawn outside the frame buffer; Command+F again: back in the window. By the direct way
// full screen is the platform's, by the server's the window covers the screen.
TEST_P(Drawing, TogglesFullScreen) {
  struct Case {
    int32 screenWidth, screenHeight, width, height;
    color_space format;
  };
  const std::vector<Case> cases = {
      {640, 480, 320, 200, B_RGB32},      // picture at row 140, column 160
      {641, 480, 320, 200, B_RGB16},      // column (641 - 320) / 2 = 160
      {320, 200, 320, 200, B_RGB24_BIG},  // exactly the screen
      {640, 480, 800, 600, B_RGB24},      // 80 columns and 60 rows skipped
      {640, 480, 801, 601, B_RGB15_BIG},  // still 80 and 60: truncating
  };
  for (const int32_t way : ways()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.width << " x " << c.height << " on " << c.screenWidth << " x "
                   << c.screenHeight << " by the " << way_name(way) << " way");
      EXPECT_CHILD_EXITS_CLEANLY({
        const int32 window =
            open_window(screen_of(c.screenWidth, c.screenHeight, c.format), c.width, c.height, way);
        const clipping_rect windowFrame = info_of(window).frame;
        standin::clear_events();
        toggle_full_screen(window);
        require(zelvo_full_screen() == 1, "full screen after Command+F");
        require(info_of(window).full_screen == (way == ZELVO_OUTPUT_DIRECT),
                "the platform's full screen by the direct way only");
        const std::vector<uint32_t> picture = make_picture(c.width, c.height);
        update(picture);
        require_frame_buffer(
            expected_full_screen(standin::read_painted(), picture, c.width, c.height, true),
            "first full-screen frame");
        const std::vector<uint32_t> next = make_picture(c.width, c.height, 1);
        update(next);
        require_frame_buffer(
            expected_full_screen(standin::read_painted(), next, c.width, c.height, false),
            "second full-screen frame");

        toggle_full_screen(window);
        const standin::WindowInfo info = info_of(window);
        require(zelvo_full_screen() == 0 && !info.full_screen && info.frame == windowFrame,
                "back in the window at " + to_string(info.frame));
        update(picture);
        require_window_frame(window, picture, c.width, "back in window mode");
        for (const standin::Event& e : standin::events())
          require(e.kind != standin::Event::base_message, "Command+F reached the base handler");
        zelvo_close();
      });
    }
  }
}

// A window moved and drawn, then switched into full screen: every pixel outside the
// centred picture is black, where the window stood too.
TEST_P(Drawing, LeavesNothingOfTheWindowAfterASwitchIntoFullScreen) {
  for (const int32_t way : ways()) {
    SCOPED_TRACE("by the " + way_name(way) + " way");
    EXPECT_CHILD_EXITS_CLEANLY({
      const int32 window = open_window(screen_of(640, 480), 320, 200, way);
      standin::move_window(window, 7, 300);
      const std::vector<uint32_t> picture = make_picture(320, 200);
      update(picture);
      require_window_frame(window, picture, 320, "moved");
      toggle_full_screen(window);
      const std::vector<uint32_t> next = make_picture(320, 200, 1);
      update(next);
      require_way(way, "full screen");
      require_frame_buffer(expected_full_screen(standin::read_painted(), next, 320, 200, true),
                           "full screen after the move");
      zelvo_close();
    });
  }
}

// The 8-bit screens: written directly through the luma and the screen's index map, exact in
// the window at x1 and x2 and in full screen; through the server the back buffer holds the
// picture.
TEST_P(Drawing, DrawsOnEightBitScreens) {
  for (const int32_t way : ways()) {
    for (const color_space format : eight_bit_formats()) {
      SCOPED_TRACE(format_name(format) + " by the " + way_name(way) + " way");
      EXPECT_CHILD_EXITS_CLEANLY({
        const int32 window = open_window(screen_of(640, 480, format), 100, 60, way);
        const std::vector<uint32_t> picture = make_picture(100, 60);
        for (const int32 scale : {1, 2}) {
          const std::string at = "x" + std::to_string(scale);
          require(zelvo_set_scale(scale, scale) == 1, "zelvo_set_scale returns 1");
          update(picture);
          require_way(way, at);
          if (way == ZELVO_OUTPUT_SERVER) {
            require_back_buffer_window(window, upscaled(picture, 100, 60, scale), at);
            continue;
          }
          require_scaled_window(window, picture, 100, 60, scale, at + " in the window");
          toggle_full_screen(window);
          update(picture);
          require_scaled_full_screen(picture, 100, 60, scale, true, at + " in full screen");
          toggle_full_screen(window);
        }
        zelvo_close();
      });
    }
  }
}

// The one-time clear after a switch into full screen, seen in a frame buffer of the test's
// own (the server paints the screen black, which hides it): the whole screen is zeroed in
// the first frame only, and nothing outside the buffer's rows is touched.
TEST_P(Drawing, ClearsOnceAfterASwitchIntoFullScreen) {
  EXPECT_CHILD_EXITS_CLEANLY({
    const int32 window = open_window(screen_of(640, 480));
    toggle_full_screen(window);

    standin::FrameBufferCopy own;
    own.width = 640;
    own.height = 480;
    own.bytes_per_row = 640 * 4 + 24;
    own.bits_per_pixel = 32;
    own.format = B_RGB32;
    own.bytes.assign(size_t(own.bytes_per_row) * own.height, 0xEE);
    const standin::FrameBufferCopy untouched = own;
    standin::Notice notice;
    notice.buffer_state = B_DIRECT_MODIFY;
    notice.bits = own.bytes.data();
    notice.bytes_per_row = own.bytes_per_row;
    notice.bits_per_pixel = 32;
    notice.pixel_format = B_RGB32;
    notice.window_bounds = {0, 0, 639, 479};
    notice.clips = {notice.window_bounds};
    standin::deliver_notice(window, notice);

    for (uint32_t frame = 0; frame < 2; frame++) {
      const std::vector<uint32_t> picture = make_picture(320, 200, frame);
      std::copy(untouched.bytes.begin(), untouched.bytes.end(), own.bytes.begin());
      update(picture);
      const standin::FrameBufferCopy expected =
          expected_full_screen(untouched, picture, 320, 200, frame == 0);
      require(own.bytes == expected.bytes,
              "frame " + std::to_string(frame) + (frame == 0 ? " cleared once" : " not cleared"));
    }
    // Back to the server's own buffer before `own` goes.
    notice = standin::current_notice(window);
    standin::deliver_notice(window, notice);
    zelvo_close();
  });
}

INSTANTIATE_TEST_SUITE_P(Levels, Drawing, ::testing::ValuesIn(frame_test_levels()),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return level_name(info.param);
                         });

}  // namespace
