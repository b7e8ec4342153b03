// Indexed pictures through zelvo_set_palette, zelvo_update_indexed and its sized twin: every
// screen format by both ways, the grey ramp before any palette, frames of both kinds mixed, a
// palette set after a frame was handed over never reaching that frame, sizes read no further
// than each picture, and the refusals. Each frame is checked against the 32-bit picture its
// indices and palette stand for, which the frame tables already know how to show.
#include <zelvo.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "api/ZelvoBeOS.h"
#include "child.h"
#include "frames.h"
#include "guarded_buffer.h"

namespace {

using Palette = std::array<uint32_t, 256>;
using Indexed = ChildTest;

// Neighbouring pixels and rows take different indices, and every index is used.
std::vector<uint8_t> make_indices(int32 width, int32 height, uint32_t salt) {
  std::vector<uint8_t> indices(size_t(width) * height);
  for (size_t i = 0; i < indices.size(); i++)
    indices[i] = uint8_t((i * 37 + i / size_t(width) * 11 + salt * 101) ^ (i >> 8));
  return indices;
}

// 256 different colours, byte 3 clear as the palette takes them.
Palette make_palette(uint32_t salt) {
  Palette palette;
  const std::vector<uint32_t> colours = make_picture(256, 1, salt + 1000);
  for (size_t i = 0; i < palette.size(); i++)
    palette[i] = (colours[i] & 0x00FFFF00) | uint32_t(i);
  return palette;
}

Palette grey_ramp() {
  Palette palette;
  for (uint32_t i = 0; i < 256; i++)
    palette[i] = i * 0x010101;
  return palette;
}

// The 32-bit picture the indices stand for.
std::vector<uint32_t> expanded(const std::vector<uint8_t>& indices, const Palette& palette) {
  std::vector<uint32_t> picture(indices.size());
  std::transform(indices.begin(), indices.end(), picture.begin(),
                 [&](uint8_t index) { return palette[index]; });
  return picture;
}

void set_palette(const Palette& palette) {
  require(zelvo_set_palette(palette.data()) == 1, "zelvo_set_palette returns 1");
}

void update_indexed(const std::vector<uint8_t>& indices) {
  require(zelvo_update_indexed(indices.data()) == 1, "zelvo_update_indexed returns 1");
}

bool eight_bit(color_space format) {
  return format == B_GRAY8 || format == B_CMAP8;
}

// The window shows `picture` at `scale`. Through the server an 8-bit screen holds the
// server's own conversion: its back buffer holds the picture.
void require_window_shows(int32 window, int32_t way, color_space format,
                          const std::vector<uint32_t>& picture, int32 width, int32 height,
                          const Scale& scale, const std::string& what) {
  require_way(way, what);
  if (way == ZELVO_OUTPUT_SERVER && eight_bit(format)) {
    require_back_buffer_window(window, upscaled(picture, width, height, scale), what);
    return;
  }
  require_scaled_window(window, picture, width, height, scale, what);
}

int32 open_window(const standin::ScreenSettings& screen, int32_t way, int32 width, int32 height) {
  standin::configure_screen(screen);
  require(zelvo_set_output(way) == 1, "zelvo_set_output returns 1");
  require(zelvo_open("indexed", width, height) == 1, "zelvo_open returns 1");
  return the_window();
}

// In every served format and on the 8-bit screens, by each way: the grey ramp before any
// palette, a palette of the program's, a 32-bit frame between indexed ones, the palette kept
// across it, a pair of scales, and full screen at another pair with another palette.
TEST_F(Indexed, ShowsEachFrameThroughItsPaletteOnEveryScreen) {
  std::vector<color_space> formats = served_formats();
  formats.insert(formats.end(), eight_bit_formats().begin(), eight_bit_formats().end());
  for (const int32_t way : ways()) {
    for (const color_space format : formats) {
      SCOPED_TRACE(format_name(format) + " by the " + way_name(way) + " way");
      EXPECT_CHILD_EXITS_CLEANLY({
        const int32 window = open_window(screen_of(640, 480, format), way, 100, 60);
        const std::vector<uint8_t> indices = make_indices(100, 60, 0);
        update_indexed(indices);
        require_window_shows(window, way, format, expanded(indices, grey_ramp()), 100, 60, 1,
                             "the grey ramp");
        const Palette first = make_palette(1);
        set_palette(first);
        update_indexed(indices);
        require_window_shows(window, way, format, expanded(indices, first), 100, 60, 1,
                             "a palette set");
        const std::vector<uint32_t> picture = make_picture(100, 60);
        update(picture);
        require_window_shows(window, way, format, picture, 100, 60, 1, "a 32-bit frame");
        require(zelvo_set_scale_xy(2, 3, 3, 2) == 1, "zelvo_set_scale_xy returns 1");
        const std::vector<uint8_t> next = make_indices(100, 60, 1);
        update_indexed(next);
        require_window_shows(window, way, format, expanded(next, first), 100, 60, Scale(2, 3),
                             "the palette kept, at 2 x 3");
        if (way == ZELVO_OUTPUT_DIRECT || !eight_bit(format)) {
          const Palette second = make_palette(2);
          set_palette(second);
          toggle_full_screen(window);
          update_indexed(next);
          require_scaled_full_screen(expanded(next, second), 100, 60, Scale(3, 2), true,
                                     "full screen at 3 x 2");
        }
        zelvo_close();
      });
    }
  }
}

// A frame handed over while the one before waits for its retrace, and a palette set from
// another thread before it is drawn: it shows the palette it was handed over with, and the
// next frame the new one. The frame goes through the window's hand-off itself, which returns
// once the frame is handed over, so that the palette is set after that for certain; on the
// stepped screen the frame is drawn at the step after it, and waits for its own retrace once
// it is in the frame buffer.
TEST_F(Indexed, APaletteSetLaterNeverReachesAFrameHandedOverBefore) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::ScreenSettings screen = screen_of(640, 480, B_RGB16);
    screen.stepped = true;
    const int32 window = open_window(screen, ZELVO_OUTPUT_DIRECT, 100, 60);
    const Palette first = make_palette(1), second = make_palette(2);
    const std::vector<uint8_t> before = make_indices(100, 60, 0);
    const std::vector<uint8_t> handed = make_indices(100, 60, 1);
    set_palette(first);
    std::thread waiting([&] { update_indexed(before); });
    require(standin::wait_retrace_waiter(), "the first frame waits for its retrace");
    ZelvoWindow* zelvo = static_cast<ZelvoBeOS*>(be_app)->Window();
    zelvo->PostFrame(ZelvoWindow::kFrameSlots - 1, handed.data(), ZelvoWindow::PackSize(100, 60),
                     true);
    std::thread([&] { set_palette(second); }).join();
    require(standin::step_retraces(1), "the screen steps");
    waiting.join();
    require(standin::wait_retrace_waiter(), "the frame handed over waits for its retrace");
    require_scaled_window(window, expanded(handed, first), 100, 60, 1,
                          "the frame handed over before the palette");
    std::thread([] {
      for (;;)
        if (standin::wait_retrace_waiter(100))
          standin::step_retraces(1);
    }).detach();
    update_indexed(handed);
    require_scaled_window(window, expanded(handed, second), 100, 60, 1, "the next frame");
    zelvo_close();
  });
}

// One palette, set once, while the screen's format changes under the window: each frame
// after a change is in the new layout, through the server where no converter writes it.
TEST_F(Indexed, PreparesThePaletteAgainForANewScreenFormat) {
  EXPECT_CHILD_EXITS_CLEANLY({
    const int32 window = open_window(screen_of(640, 480), ZELVO_OUTPUT_DIRECT, 100, 60);
    const Palette palette = make_palette(5);
    set_palette(palette);
    const std::vector<uint8_t> indices = make_indices(100, 60, 2);
    const std::vector<uint32_t> picture = expanded(indices, palette);
    for (const color_space format :
         {B_RGB32, B_RGB16, B_CMAP8, color_space(0x2008), B_RGB24_BIG, B_GRAY8, B_RGB15, B_RGB32}) {
      standin::configure_screen(screen_of(640, 480, format));
      update_indexed(indices);
      if (!screen_pixel(format)) {
        require_way(ZELVO_OUTPUT_SERVER, format_name(format));
        require_back_buffer_window(window, picture, format_name(format));
        continue;
      }
      require_window_shows(window, ZELVO_OUTPUT_DIRECT, format, picture, 100, 60, 1,
                           format_name(format));
    }
    zelvo_close();
  });
}

// Where a window keeps its centre for a new content size (as the headless screen's border
// and tab allow).
clipping_rect kept_centre(const clipping_rect& before, int32 width, int32 height) {
  const int32 left = std::max<int32>(before.left + (before.right - before.left + 1 - width) / 2, 5);
  const int32 top = std::max<int32>(before.top + (before.bottom - before.top + 1 - height) / 2, 27);
  return {left, top, left + width - 1, top + height - 1};
}

// Indexed pictures of new sizes, each ending at a guard page, so that a byte read past a
// picture faults; zelvo_update_indexed goes on at the latest size, whichever kind set it.
TEST_F(Indexed, ReadsEachPictureAtItsOwnSize) {
  struct Step {
    int32 width, height;
    bool sized;
    bool indexed;
  };
  const std::vector<Step> steps = {{37, 23, true, true},   {37, 23, false, true},
                                   {1, 1, true, true},     {160, 90, true, false},
                                   {160, 90, false, true}, {100, 60, true, true}};
  for (const int32_t way : ways()) {
    SCOPED_TRACE(way_name(way) + " way");
    EXPECT_CHILD_EXITS_CLEANLY({
      const int32 window = open_window(screen_of(640, 480, B_RGB24), way, 100, 60);
      const Palette palette = make_palette(3);
      set_palette(palette);
      clipping_rect before = info_of(window).frame;
      for (size_t i = 0; i < steps.size(); i++) {
        const Step& step = steps[i];
        const std::string what = std::to_string(step.width) + "x" + std::to_string(step.height) +
                                 ", step " + std::to_string(i);
        std::vector<uint32_t> picture;
        int32_t answer;
        if (step.indexed) {
          const std::vector<uint8_t> indices = make_indices(step.width, step.height, uint32_t(i));
          const GuardedBuffer memory(indices.size());
          uint8_t* guarded = memory.beforeGuard(indices.size());
          std::copy(indices.begin(), indices.end(), guarded);
          answer = step.sized ? zelvo_update_indexed_sized(guarded, step.width, step.height)
                              : zelvo_update_indexed(guarded);
          picture = expanded(indices, palette);
        } else {
          const PictureAtGuard guarded(step.width, step.height, uint32_t(i));
          answer = zelvo_update_sized(guarded.data(), step.width, step.height);
          picture = guarded.pixels();
        }
        require(answer == 1, what + ": the update returns 1");
        const clipping_rect placed = kept_centre(before, step.width, step.height);
        require_scaled_window_at(window, placed, picture, step.width, step.height, 1, what);
        before = placed;
      }
      zelvo_close();
    });
  }
}

// Null palettes and pictures, and sizes zelvo_update_sized refuses, return 0, show nothing
// and keep the palette and the size; without a window the updates return 0 and a palette is
// taken for the window to come.
TEST_F(Indexed, RefusesWhatZelvoUpdateRefuses) {
  EXPECT_CHILD_EXITS_CLEANLY({
    const std::vector<uint8_t> indices = make_indices(100, 60, 0);
    require(zelvo_update_indexed(indices.data()) == 0, "no window: zelvo_update_indexed");
    require(zelvo_update_indexed_sized(indices.data(), 100, 60) == 0,
            "no window: zelvo_update_indexed_sized");
    const Palette palette = make_palette(4);
    set_palette(palette);
    require(zelvo_set_palette(nullptr) == 0, "a null palette");
    require(zelvo_set_scale(2, 1) == 1, "zelvo_set_scale returns 1");
    const int32 window = open_window(screen_of(640, 480), ZELVO_OUTPUT_DIRECT, 100, 60);
    update_indexed(indices);
    require_scaled_window(window, expanded(indices, palette), 100, 60, 2, "the palette set before");
    require(zelvo_update_indexed(nullptr) == 0, "a null picture");
    require(zelvo_update_indexed_sized(nullptr, 100, 60) == 0, "a null sized picture");
    const std::vector<std::pair<int32_t, int32_t>> sizes = {{0, 60},    {100, 0},   {-1, 60},
                                                            {16385, 1}, {1, 16385}, {8193, 1}};
    for (const auto& [width, height] : sizes)
      require(zelvo_update_indexed_sized(indices.data(), width, height) == 0,
              "a size of " + std::to_string(width) + "x" + std::to_string(height));
    update_indexed(indices);
    require_scaled_window(window, expanded(indices, palette), 100, 60, 2, "all kept");
    zelvo_close();
  });
}

}  // namespace
