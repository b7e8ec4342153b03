// Big pixels through zelvo_set_scale and zelvo_set_scale_xy: the window is the picture at its
// scale, placed; each picture pixel fills an x by y block of the screen, in window mode (only
// inside the visible rectangles, which may cut through blocks) and in full screen (centred on
// black); FIT is the largest scale that fits the screen, less the window's border in window
// mode, at the pixel aspect asked. The expected screens come from the picture repeated, then
// the layouts' reference.
#include <zelvo.h>

#include <vector>

#include "child.h"
#include "frames.h"
#include "levels.h"

namespace {

class Scaling : public ChildTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  void SetUp() override {
    ChildTest::SetUp();
    ASSERT_EQ(zelvo_convert_force_level(GetParam()), GetParam());
  }
};

// In every format, by each way, the scale changed while the window is open, in window mode
// and in full screen, square and per axis: the window follows each scale, and full screen
// clears once for a new scale.
TEST_P(Scaling, EveryFormatAtEachScaleInBothModes) {
  constexpr int32 kWidth = 40, kHeight = 25;
  for (const int32_t way : ways()) {
    for (const color_space format : served_formats()) {
      SCOPED_TRACE(testing::Message()
                   << "format 0x" << std::hex << format << " by the " << way_name(way) << " way");
      EXPECT_CHILD_EXITS_CLEANLY({
        standin::configure_screen(screen_of(701, 481, format));
        require(zelvo_set_output(way) == 1, "zelvo_set_output returns 1");
        require(zelvo_open("scaled", kWidth, kHeight) == 1, "zelvo_open returns 1");
        const int32 window = the_window();
        const std::vector<uint32_t> picture = make_picture(kWidth, kHeight);
        for (const Scale scale :
             {Scale(1), Scale(2), Scale(3), Scale(16), Scale(5, 6), Scale(16, 1), Scale(1, 16)}) {
          const std::string at = "x" + std::to_string(scale.x) + "," + std::to_string(scale.y);
          require(zelvo_set_scale_xy(scale.x, scale.y, scale.x, scale.y) == 1,
                  "zelvo_set_scale_xy returns 1");
          update(picture);
          require_scaled_window(window, picture, kWidth, kHeight, scale, at + " in the window");
          toggle_full_screen(window);
          update(picture);
          require_scaled_full_screen(picture, kWidth, kHeight, scale, true, at + " in full screen");
          require(zelvo_set_scale_xy(scale.x, scale.y, 3, 3) == 1, "zelvo_set_scale_xy returns 1");
          update(picture);
          require_scaled_full_screen(picture, kWidth, kHeight, 3, scale.x != 3 || scale.y != 3,
                                     at + ", then x3 in full screen");
          toggle_full_screen(window);
          update(picture);
          require_scaled_window(window, picture, kWidth, kHeight, scale,
                                at + " back in the window");
          require_way(way, at);
        }
        zelvo_close();
      });
    }
  }
}

// Covers whose edges cut the blocks 0, 1 and factor - 1 screen pixels in, across and down, at
// a square scale and a pair (written directly: only that way draws each visible rectangle on
// its own); and a picture larger than the screen, whose first row and column on the screen
// lie inside a block.
TEST_P(Scaling, VisibleRectanglesCutThroughBlocks) {
  for (const Scale scale : {Scale(3), Scale(3, 5)}) {
    for (const int cut : {0, 1, -1}) {
      const int32 cutX = cut < 0 ? scale.x - 1 : cut, cutY = cut < 0 ? scale.y - 1 : cut;
      SCOPED_TRACE(testing::Message() << "x" << scale.x << "," << scale.y << ", cut " << cutX
                                      << " across, " << cutY << " down");
      EXPECT_CHILD_EXITS_CLEANLY({
        standin::configure_screen(screen_of(640, 480, B_RGB24));
        require(zelvo_set_output(ZELVO_OUTPUT_DIRECT) == 1, "zelvo_set_output returns 1");
        require(zelvo_set_scale_xy(scale.x, scale.y, 1, 1) == 1, "zelvo_set_scale_xy returns 1");
        require(zelvo_open("scaled", 100, 60) == 1, "zelvo_open returns 1");
        const int32 window = the_window();
        const clipping_rect frame = info_of(window).frame;
        const int32 edgeX = 10 * scale.x + cutX, edgeY = 10 * scale.y + cutY;
        standin::add_cover({0, 0, frame.left + edgeX - 1, frame.top + edgeY - 1},
                           {0xC0, 0x30, 0x60, 0xFF});
        standin::add_cover(
            {frame.left + 2 * edgeX, frame.top + edgeY, frame.left + 2 * edgeX + 4, frame.bottom},
            {0x30, 0xC0, 0x60, 0xFF});
        require(info_of(window).region.size() >= 3, "the covers cut the window");
        const std::vector<uint32_t> picture = make_picture(100, 60);
        update(picture);
        require_scaled_window(window, picture, 100, 60, scale, "the cut window");
        zelvo_close();
      });
    }
  }
  for (const Scale scale : {Scale(2), Scale(2, 3)}) {
    SCOPED_TRACE(testing::Message() << "401 x 301 at x" << scale.x << "," << scale.y);
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::configure_screen(screen_of(640, 480, B_RGB16));
      require(zelvo_set_scale_xy(scale.x, scale.y, scale.x, scale.y) == 1,
              "zelvo_set_scale_xy returns 1");
      require(zelvo_open("scaled", 401, 301) == 1, "zelvo_open returns 1");
      const int32 window = the_window();
      const std::vector<uint32_t> picture = make_picture(401, 301);
      update(picture);
      require_scaled_window(window, picture, 401, 301, scale, "larger than the screen");
      toggle_full_screen(window);
      update(picture);
      require_scaled_full_screen(picture, 401, 301, scale, true, "larger than the screen");
      zelvo_close();
    });
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, Scaling, ::testing::ValuesIn(frame_test_levels()),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return level_name(info.param);
                         });

// FIT in each mode: the largest whole factors at which the picture fits, the headless
// screen's window border (5 pixels a side, a 22-pixel tab above) taken off in window mode;
// never below 1 nor above 16; square at 1:1, the pair nearest the pixel aspect otherwise.
TEST(ScaleFit, IsTheLargestScaleThatFitsEachMode) {
  struct Case {
    int32 screenWidth, screenHeight, width, height;
    Scale window, fullScreen;
    int32 aspectWidth = 1, aspectHeight = 1;
  };
  for (const Case c : {Case{640, 480, 160, 112, 3, 4},  // the border leaves 630 columns
                       Case{641, 401, 100, 60, 6, 6},   // odd screen, at (20, 27) for the tab
                       Case{640, 480, 320, 200, 1, 2},  // 448 rows for the window
                       Case{640, 480, 10, 10, 16, 16},  // at most 16
                       Case{640, 480, 800, 600, 1, 1},
                       // 1590 x 1168 for the window: none within 3 % of 5:6, the nearest
                       Case{1600, 1200, 320, 200, {4, 5}, {5, 6}, 5, 6},
                       Case{640, 480, 100, 60, {6, 5}, {6, 5}, 8, 7},
                       Case{640, 480, 40, 25, {13, 16}, {13, 16}, 5, 6}}) {
    SCOPED_TRACE(testing::Message()
                 << c.width << "x" << c.height << " on " << c.screenWidth << "x" << c.screenHeight
                 << " at " << c.aspectWidth << ":" << c.aspectHeight);
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::configure_screen(screen_of(c.screenWidth, c.screenHeight));
      require(zelvo_scale() == 1, "1 before the window opens");
      require(zelvo_set_pixel_aspect(c.aspectWidth, c.aspectHeight) == 1,
              "zelvo_set_pixel_aspect returns 1");
      require(zelvo_set_scale(ZELVO_SCALE_FIT, ZELVO_SCALE_FIT) == 1, "zelvo_set_scale returns 1");
      require(zelvo_open("fit", c.width, c.height) == 1, "zelvo_open returns 1");
      const int32 window = the_window();
      const std::vector<uint32_t> picture = make_picture(c.width, c.height);
      update(picture);
      require_scaled_window(window, picture, c.width, c.height, c.window, "FIT in the window");
      toggle_full_screen(window);
      update(picture);
      require_scaled_full_screen(picture, c.width, c.height, c.fullScreen, true,
                                 "FIT in full screen");
      zelvo_close();
    });
  }
}

// A new screen mode while open: FIT follows it, in full screen (by each way: a covering
// window covers the new screen) and back in the window.
TEST(ScaleFit, FollowsAChangeOfTheScreen) {
  for (const int32_t way : ways()) {
    SCOPED_TRACE("by the " + way_name(way) + " way");
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::configure_screen(screen_of(640, 480));
      require(zelvo_set_output(way) == 1, "zelvo_set_output returns 1");
      require(zelvo_set_scale(ZELVO_SCALE_FIT, ZELVO_SCALE_FIT) == 1, "zelvo_set_scale returns 1");
      require(zelvo_open("fit", 100, 60) == 1, "zelvo_open returns 1");
      const int32 window = the_window();
      const std::vector<uint32_t> picture = make_picture(100, 60);
      toggle_full_screen(window);
      update(picture);
      require_scaled_full_screen(picture, 100, 60, 6, true, "FIT on 640 x 480");
      standin::configure_screen(screen_of(1001, 700));
      require(standin::wait_idle(window), "the window handles its messages");
      update(picture);
      require_scaled_full_screen(picture, 100, 60, 10, true, "FIT on 1001 x 700");
      toggle_full_screen(window);
      update(picture);
      require_scaled_window(window, picture, 100, 60, 9,
                            "FIT in the window on 1001 x 700, less the border");
      zelvo_close();
    });
  }
}

// FIT at a pixel aspect is worked out again for a new picture size, a new aspect and a switch
// of mode, by each way.
TEST(ScaleFit, FollowsTheAspectThePictureSizeAndTheMode) {
  for (const int32_t way : ways()) {
    SCOPED_TRACE("by the " + way_name(way) + " way");
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::configure_screen(screen_of(640, 480));
      require(zelvo_set_output(way) == 1, "zelvo_set_output returns 1");
      require(zelvo_set_pixel_aspect(5, 6) == 1, "zelvo_set_pixel_aspect returns 1");
      require(zelvo_set_scale(ZELVO_SCALE_FIT, ZELVO_SCALE_FIT) == 1, "zelvo_set_scale returns 1");
      require(zelvo_set_full_screen(1) == 1, "zelvo_set_full_screen returns 1");
      require(zelvo_open("fit", 100, 60) == 1, "zelvo_open returns 1");
      const std::vector<uint32_t> large = make_picture(100, 60);
      update(large);
      require_scaled_full_screen(large, 100, 60, {6, 7}, true, "100 x 60 at 5:6");
      const std::vector<uint32_t> small = make_picture(40, 25, 1);
      require(zelvo_update_sized(small.data(), 40, 25) == 1, "zelvo_update_sized returns 1");
      require_scaled_full_screen(small, 40, 25, {13, 16}, true, "40 x 25 at 5:6");
      require(zelvo_set_pixel_aspect(1, 1) == 1, "zelvo_set_pixel_aspect returns 1");
      update(small);
      require_scaled_full_screen(small, 40, 25, 16, true, "40 x 25 at 1:1");
      require(zelvo_set_full_screen(0) == 1, "zelvo_set_full_screen returns 1");
      update(small);
      require_scaled_window(the_window(), small, 40, 25, 15, "40 x 25 at 1:1 in the window");
      zelvo_close();
    });
  }
}

// A pair is refused whole: FIT on one axis only, a factor out of range, or a window pair
// that makes either side of the window larger than 16384; a full-screen pair never is for
// its size. An aspect with a side below 1 is refused. Nothing refused changes what is shown.
TEST(ScaleFit, PairsAndAspectsOutOfRangeAreRefused) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(640, 480));
    struct Refused {
      int32 windowX, windowY, fullX, fullY;
    };
    for (const Refused r :
         {Refused{ZELVO_SCALE_FIT, 2, 1, 1}, Refused{1, 1, 3, ZELVO_SCALE_FIT},
          Refused{17, 1, 1, 1}, Refused{1, 1, 1, 17}, Refused{1, -1, 1, 1}, Refused{1, 1, -2, 2}})
      require(zelvo_set_scale_xy(r.windowX, r.windowY, r.fullX, r.fullY) == 0,
              "zelvo_set_scale_xy(" + std::to_string(r.windowX) + ", " + std::to_string(r.windowY) +
                  ", " + std::to_string(r.fullX) + ", " + std::to_string(r.fullY) + ") is refused");
    for (const auto& [width, height] :
         {std::pair{0, 1}, std::pair{1, 0}, std::pair{-5, 6}, std::pair{5, -6}})
      require(zelvo_set_pixel_aspect(width, height) == 0,
              "zelvo_set_pixel_aspect(" + std::to_string(width) + ", " + std::to_string(height) +
                  ") is refused");
    require(zelvo_set_scale_xy(1, 9, 16, 16) == 1, "1 x 9 is taken before the window opens");
    require(zelvo_open("refused", 100, 2000) == 0, "a 100 x 18000 window is refused");
    require(zelvo_set_scale_xy(16, 8, 16, 16) == 1, "16 x 8 is taken");
    require(zelvo_open("refused", 100, 2000) == 1, "a 1600 x 16000 window opens");
    require(zelvo_set_scale_xy(16, 9, 1, 1) == 0 && zelvo_set_scale_xy(1, 9, 1, 1) == 0,
            "a window over 16384 down is refused while open");
    require_scale({16, 8}, "after the refusals");
    require(zelvo_set_pixel_aspect(0, 0) == 0, "an aspect of 0 is refused while open");
    zelvo_close();
  });
}

TEST(ScaleFit, ValuesOutOfRangeAreRefusedAndChangeNothing) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(640, 480));
    require(zelvo_set_scale(2, ZELVO_SCALE_FIT) == 1, "2 and FIT are taken");
    for (const auto& [window, full] :
         {std::pair{17, 1}, std::pair{1, -1}, std::pair{-1, 16}, std::pair{1, 17}})
      require(zelvo_set_scale(window, full) == 0, "zelvo_set_scale(" + std::to_string(window) +
                                                      ", " + std::to_string(full) + ") is refused");
    require(zelvo_open("refused", 100, 50) == 1, "zelvo_open returns 1");
    require(zelvo_scale() == 2, "the window opens at the scale taken");
    require(zelvo_set_scale(0, 99) == 0 && zelvo_scale() == 2,
            "refused while open, and nothing changes");
    zelvo_close();
  });
}

}  // namespace
