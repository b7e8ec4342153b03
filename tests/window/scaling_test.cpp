// Big pixels through zelvo_set_scale: the window is the picture at its scale, placed; each
// picture pixel fills a scale x scale block of the screen, in window mode (only inside the
// visible rectangles, which may cut through blocks) and in full screen (centred on black);
// FIT is the largest scale that fits the screen, less the window's border in window mode.
// The expected screens come from the picture repeated, then the layouts' reference.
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
// and in full screen: the window follows each scale, and full screen clears once for a new
// scale.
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
        for (const int32 scale : {1, 2, 3, 16}) {
          const std::string at = "x" + std::to_string(scale);
          require(zelvo_set_scale(scale, scale) == 1, "zelvo_set_scale returns 1");
          update(picture);
          require_scaled_window(window, picture, kWidth, kHeight, scale, at + " in the window");
          toggle_full_screen(window);
          update(picture);
          require_scaled_full_screen(picture, kWidth, kHeight, scale, true, at + " in full screen");
          require(zelvo_set_scale(scale, 3) == 1, "zelvo_set_scale returns 1");
          update(picture);
          require_scaled_full_screen(picture, kWidth, kHeight, 3, scale != 3,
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

// Covers whose edges cut the blocks 0, 1 and scale - 1 screen pixels in, across and down; and
// a window larger than the screen.
TEST_P(Scaling, VisibleRectanglesCutThroughBlocks) {
  constexpr int kScale = 3;
  for (const int cut : {0, 1, kScale - 1}) {
    SCOPED_TRACE(testing::Message() << "cut " << cut);
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::configure_screen(screen_of(640, 480, B_RGB24));
      require(zelvo_set_scale(kScale, 1) == 1, "zelvo_set_scale returns 1");
      require(zelvo_open("scaled", 100, 60) == 1, "zelvo_open returns 1");
      const int32 window = the_window();
      const clipping_rect frame = info_of(window).frame;
      const int32 edge = 10 * kScale + cut;
      standin::add_cover({0, 0, frame.left + edge - 1, frame.top + edge - 1},
                         {0xC0, 0x30, 0x60, 0xFF});
      standin::add_cover(
          {frame.left + 2 * edge, frame.top + edge, frame.left + 2 * edge + 4, frame.bottom},
          {0x30, 0xC0, 0x60, 0xFF});
      require(info_of(window).region.size() >= 3, "the covers cut the window");
      const std::vector<uint32_t> picture = make_picture(100, 60);
      update(picture);
      require_scaled_window(window, picture, 100, 60, kScale, "cut " + std::to_string(cut));
      zelvo_close();
    });
  }
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(640, 480, B_RGB16));
    require(zelvo_set_scale(2, 2) == 1, "zelvo_set_scale returns 1");
    require(zelvo_open("scaled", 401, 301) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    const std::vector<uint32_t> picture = make_picture(401, 301);
    update(picture);
    require_scaled_window(window, picture, 401, 301, 2, "802 x 602 on 640 x 480");
    toggle_full_screen(window);
    update(picture);
    require_scaled_full_screen(picture, 401, 301, 2, true, "802 x 602 in full screen");
    zelvo_close();
  });
}

INSTANTIATE_TEST_SUITE_P(Levels, Scaling, ::testing::ValuesIn(frame_test_levels()),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return level_name(info.param);
                         });

// FIT in each mode: the largest whole factor at which the picture fits, the headless
// screen's window border (5 pixels a side, a 22-pixel tab above) taken off in window mode;
// never below 1 nor above 16.
TEST(ScaleFit, IsTheLargestScaleThatFitsEachMode) {
  struct Case {
    int32 screenWidth, screenHeight, width, height;
    int32 window, fullScreen;
  };
  for (const Case c : {Case{640, 480, 160, 112, 3, 4},  // the border leaves 630 columns
                       Case{641, 401, 100, 60, 6, 6},   // odd screen, at (20, 27) for the tab
                       Case{640, 480, 320, 200, 1, 2},  // 448 rows for the window
                       Case{640, 480, 10, 10, 16, 16},  // at most 16
                       Case{640, 480, 800, 600, 1, 1}}) {
    SCOPED_TRACE(testing::Message()
                 << c.width << "x" << c.height << " on " << c.screenWidth << "x" << c.screenHeight);
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::configure_screen(screen_of(c.screenWidth, c.screenHeight));
      require(zelvo_scale() == 1, "1 before the window opens");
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
