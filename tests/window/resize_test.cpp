// A new picture size while the window is open, through zelvo_update_sized: each frame shown
// exact at its own size and never read past it (every picture ends at a guard page), the
// window keeping its centre with its tab on the screen, FIT worked out again, full screen
// cleared once, the refusals, and callers on several threads changing the size at once.
#include <zelvo.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "child.h"
#include "frames.h"
#include "levels.h"

namespace {

// Where a window keeps its centre for a new content size: centred on its content before
// (each half of the difference truncated toward zero), then moved right and down to keep the
// headless screen's border (5 pixels) and tab (22 above it) on the screen.
clipping_rect kept_centre(const clipping_rect& before, int32 width, int32 height) {
  const int32 left = std::max<int32>(before.left + (before.right - before.left + 1 - width) / 2, 5);
  const int32 top = std::max<int32>(before.top + (before.bottom - before.top + 1 - height) / 2, 27);
  return {left, top, left + width - 1, top + height - 1};
}

class Resize : public ChildTest, public ::testing::WithParamInterface<int32_t> {
 protected:
  void SetUp() override {
    ChildTest::SetUp();
    ASSERT_EQ(zelvo_convert_force_level(GetParam()), GetParam());
  }
};

// In every format, in window mode and in full screen, by each way to the screen: a new size,
// zelvo_update going on with it, a smaller one and the first again, each frame exact at its
// own size from its first frame on. The window keeps its centre; full screen is cleared
// once for each new size.
TEST_P(Resize, EachFrameIsExactAtItsOwnSize) {
  struct Step {
    int32 width, height;
    bool sized;  // zelvo_update_sized, else zelvo_update with the size before
  };
  const std::vector<Step> steps = {
      {100, 60, true}, {160, 90, true}, {160, 90, false}, {37, 23, true}, {100, 60, true}};
  constexpr int32 kWindowScale = 2, kFullScreenScale = 3;
  for (const int32_t way : ways()) {
    for (const color_space format : served_formats()) {
      for (const bool fullScreen : {false, true}) {
        SCOPED_TRACE(testing::Message() << format_name(format) << (fullScreen ? " full screen" : "")
                                        << " by the " << way_name(way) << " way");
        EXPECT_CHILD_EXITS_CLEANLY({
          standin::configure_screen(screen_of(640, 480, format));
          require(zelvo_set_output(way) == 1, "zelvo_set_output");
          require(zelvo_set_scale(kWindowScale, kFullScreenScale) == 1, "zelvo_set_scale");
          require(zelvo_set_full_screen(fullScreen) == 1, "zelvo_set_full_screen");
          require(zelvo_open("sized", 100, 60) == 1, "zelvo_open returns 1");
          const int32 window = the_window();
          clipping_rect before = info_of(window).frame;
          int32 width = 100, height = 60;
          for (size_t i = 0; i < steps.size(); i++) {
            const Step& step = steps[i];
            const std::string what = std::to_string(step.width) + "x" +
                                     std::to_string(step.height) + ", step " + std::to_string(i);
            const PictureAtGuard picture(step.width, step.height, uint32_t(i));
            require((step.sized ? zelvo_update_sized(picture.data(), step.width, step.height)
                                : zelvo_update(picture.data())) == 1,
                    what + ": the update returns 1");
            require_way(way, what);
            const bool resized = step.width != width || step.height != height;
            width = step.width;
            height = step.height;
            if (fullScreen) {
              require_scaled_full_screen(picture.pixels(), width, height, kFullScreenScale, resized,
                                         what);
              continue;
            }
            const clipping_rect placed =
                kept_centre(before, width * kWindowScale, height * kWindowScale);
            require_scaled_window_at(window, placed, picture.pixels(), width, height, kWindowScale,
                                     what);
            before = placed;
          }
          zelvo_close();
        });
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, Resize, ::testing::ValuesIn(frame_test_levels()),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return level_name(info.param);
                         });

// Where the window goes for a new size on 640 x 480: around its centre where the user moved
// it, growing and shrinking; its tab kept on the screen near the corner and when larger than
// the screen; at FIT, the scale worked out again for each size, in full screen too.
TEST(ResizePlacement, KeepsTheCentreAndTheTabOnTheScreen) {
  struct Case {
    const char* name;
    int32 scale;          // both modes'
    int32 left, top;      // where the user moves the content first; -1: left centred
    int32 width, height;  // the new size
    clipping_rect frame;  // the window's content after it
    int32 windowScale, fullScreenScale;
  };
  const std::vector<Case> cases = {
      {"grown where moved", 1, 400, 300, 200, 120, {350, 270, 549, 389}, 1, 1},
      {"shrunk where moved", 1, 10, 30, 20, 10, {50, 55, 69, 64}, 1, 1},
      {"grown at the corner", 1, 10, 30, 300, 200, {5, 27, 304, 226}, 1, 1},
      {"larger than the screen", 1, -1, -1, 700, 500, {5, 27, 704, 526}, 1, 1},
      // 100 x 60 fits x6 into 630 x 448; 320 x 200 only x1, and x2 into the whole screen.
      {"FIT", ZELVO_SCALE_FIT, -1, -1, 320, 200, {160, 140, 479, 339}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::configure_screen(screen_of(640, 480));
      require(zelvo_set_scale(c.scale, c.scale) == 1, "zelvo_set_scale returns 1");
      require(zelvo_open("placed", 100, 60) == 1, "zelvo_open returns 1");
      const int32 window = the_window();
      if (c.left >= 0)
        standin::move_window(window, c.left, c.top);
      const PictureAtGuard picture(c.width, c.height);
      require(zelvo_update_sized(picture.data(), c.width, c.height) == 1,
              "zelvo_update_sized returns 1");
      require_scaled_window_at(window, c.frame, picture.pixels(), c.width, c.height, c.windowScale,
                               "the new size");
      require(zelvo_set_full_screen(1) == 1, "into full screen");
      require(zelvo_update(picture.data()) == 1, "zelvo_update returns 1");
      require_scaled_full_screen(picture.pixels(), c.width, c.height, c.fullScreenScale, true,
                                 "in full screen");
      zelvo_close();
    });
  }
}

// A size taken in full screen: back in window mode the window has it, placed as the opening
// places a window.
TEST(ResizePlacement, BackFromFullScreenTheWindowHasTheNewSize) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(640, 480, B_RGB15));
    require(zelvo_set_full_screen(1) == 1, "zelvo_set_full_screen returns 1");
    require(zelvo_open("back", 100, 60) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    const PictureAtGuard picture(200, 120);
    require(zelvo_update_sized(picture.data(), 200, 120) == 1, "zelvo_update_sized returns 1");
    require_scaled_full_screen(picture.pixels(), 200, 120, 1, true, "the new size in full screen");
    require(zelvo_set_full_screen(0) == 1, "zelvo_set_full_screen returns 1");
    require(zelvo_update(picture.data()) == 1, "zelvo_update returns 1");
    require_scaled_window(window, picture.pixels(), 200, 120, 1, "back in the window");
    zelvo_close();
  });
}

// A size refused as zelvo_open refuses it returns 0 and changes nothing: the window and the
// size zelvo_update goes on with stay. The window bound follows the size shown: a window
// scale that would pass it is refused, FIT is not.
TEST(ResizeRefusals, AreTheOpeningsAndChangeNothing) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(640, 480));
    require(zelvo_set_scale(2, 1) == 1, "zelvo_set_scale returns 1");
    require(zelvo_open("refused", 100, 60) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    const PictureAtGuard picture(100, 60);
    require(zelvo_update(picture.data()) == 1, "zelvo_update returns 1");
    const clipping_rect frame = info_of(window).frame;
    struct Size {
      int32 width, height;
    };
    for (const Size s : {Size{0, 10}, Size{10, 0}, Size{-1, 10}, Size{10, -5}, Size{16385, 1},
                         Size{1, 16385}, Size{8193, 1}, Size{1, 8193}})
      require(zelvo_update_sized(picture.data(), s.width, s.height) == 0,
              std::to_string(s.width) + "x" + std::to_string(s.height) + " is refused");
    require(zelvo_update_sized(nullptr, 10, 10) == 0, "a null picture is refused");
    require(zelvo_update(picture.data()) == 1, "zelvo_update goes on with 100 x 60");
    require_scaled_window_at(window, frame, picture.pixels(), 100, 60, 2, "after the refusals");

    const PictureAtGuard wide(8192, 1);
    require(zelvo_update_sized(wide.data(), 8192, 1) == 1, "8192 x 1 at x2 is taken");
    require(zelvo_set_scale(3, 1) == 0, "x3 would make it 24576 wide");
    require(zelvo_set_scale(ZELVO_SCALE_FIT, 1) == 1, "FIT is taken");
    const PictureAtGuard widest(16384, 1);
    require(zelvo_update_sized(widest.data(), 16384, 1) == 1, "16384 x 1 at FIT is taken");
    zelvo_close();
  });
}

// Three threads hand over pictures of their own sizes at once, each ending at a guard page,
// while the mode switches: no read past a picture. Then one more size, shown exact.
TEST(ResizeCallers, SeveralThreadsChangeTheSizeAtOnce) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(640, 480, B_RGB16));
    require(zelvo_open("callers", 97, 61) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    struct Size {
      int32 width, height;
    };
    static const std::vector<Size> sizes = {{97, 61}, {160, 100}, {33, 17}};
    std::vector<std::thread> callers;
    for (const Size s : sizes) {
      callers.emplace_back([s] {
        const PictureAtGuard picture(s.width, s.height);
        for (int frame = 0; frame < 30; frame++)
          require(zelvo_update_sized(picture.data(), s.width, s.height) == 1,
                  "zelvo_update_sized returns 1");
      });
    }
    for (const int32_t mode : {1, 0, 1, 0})
      require(zelvo_set_full_screen(mode) == 1, "zelvo_set_full_screen returns 1");
    for (std::thread& t : callers)
      t.join();
    const clipping_rect before = info_of(window).frame;
    const PictureAtGuard last(50, 40, 1);
    require(zelvo_update_sized(last.data(), 50, 40) == 1, "zelvo_update_sized returns 1");
    require_scaled_window_at(window, kept_centre(before, 50, 40), last.pixels(), 50, 40, 1,
                             "the last size");
    zelvo_close();
  });
}

}  // namespace
