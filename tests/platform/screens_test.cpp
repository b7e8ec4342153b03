// Screens as the platform may give them: one whose server has no frame buffer to give
// (no-direct), the 8-bit screens (B_CMAP8 through the palette, B_GRAY8 by luminance), and a
// start notice that comes late.
#include <Application.h>
#include <Bitmap.h>
#include <DirectWindow.h>
#include <Screen.h>
#include <View.h>
#include <standin/Control.h>

#include <gtest/gtest.h>

#ifndef ZELVO_TEST_NO_PNG
#include <png.h>
#endif
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "skips.h"
#include "standin_test.h"

namespace {

using standin::Event;

const BRect kFrame(100, 100, 299, 249);
constexpr rgb_color kViewColor = {200, 30, 90, 255};

class NoticedWindow : public BDirectWindow {
 public:
  NoticedWindow() : BDirectWindow(kFrame, "screens", B_TITLED_WINDOW, 0) {
    view = new BView(Bounds(), "", B_FOLLOW_ALL, 0);
    view->SetViewColor(kViewColor);
    AddChild(view);
  }
  ~NoticedWindow() override { Hide(); }
  void DirectConnected(direct_buffer_info* info) override {
    std::lock_guard<std::mutex> lock(mutex);
    states.push_back(info->buffer_state & B_DIRECT_MODE_MASK);
    format = info->pixel_format;
    bits_per_pixel = info->bits_per_pixel;
    bounds = info->window_bounds;
  }
  size_t notices() {
    std::lock_guard<std::mutex> lock(mutex);
    return states.size();
  }
  void close() {
    Lock();
    Quit();
  }

  BView* view;
  std::mutex mutex;
  std::vector<uint32> states;
  color_space format = B_NO_COLOR_SPACE;
  uint32 bits_per_pixel = 0;
  clipping_rect bounds = {};
};

void use_format(color_space format, bool direct = true, bool software_cursor = false) {
  standin::ScreenSettings s = test_screen(format);
  s.direct = direct;
  s.software_cursor = software_cursor;
  use_screen(s);
}

int32 newest_window() {
  return standin::app_windows().back();
}

// A 4 x 4 bitmap of colours all over the cube and between its levels.
BBitmap* colourful_bitmap() {
  auto* bitmap = new BBitmap(BRect(0, 0, 3, 3), B_RGB32);
  for (int32 i = 0; i < 16; ++i) {
    uint8* p = static_cast<uint8*>(bitmap->Bits()) + (i / 4) * bitmap->BytesPerRow() + (i % 4) * 4;
    p[0] = uint8(i * 17);
    p[1] = uint8(255 - i * 13);
    p[2] = uint8((i * 71) & 0xFF);
  }
  return bitmap;
}

rgb_color bitmap_color(const BBitmap& bitmap, int32 x, int32 y) {
  const uint8* p = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
  return {p[2], p[1], p[0], 255};
}

// Without a frame buffer to give, a direct window is an ordinary one: shown with no notice,
// no full screen, window mode still said to be supported; the server still draws its view
// and the bitmaps drawn into it.
TEST(NoDirect, ADirectWindowIsAnOrdinaryOneThatTheServerDraws) {
  use_format(B_RGB16, false);
  standin::clear_events();
  auto* window = new NoticedWindow;
  EXPECT_NE(window->SetFullScreen(true), B_OK);
  window->Show();
  const int32 id = newest_window();
  EXPECT_TRUE(BDirectWindow::SupportsWindowMode());
  EXPECT_NE(window->SetFullScreen(true), B_OK);
  EXPECT_FALSE(window->IsFullScreen());
  const standin::WindowInfo info = *standin::window_info(id);
  EXPECT_FALSE(info.direct);
  EXPECT_FALSE(info.connected);
  BBitmap* bitmap = colourful_bitmap();
  window->Lock();
  window->view->DrawBitmap(bitmap, BPoint(10, 10));
  window->Unlock();
  const standin::FrameBufferCopy back = standin::read_back_buffer();
  const uint8* p = back.bytes.data() + size_t(113) * back.bytes_per_row + size_t(112) * 4;
  EXPECT_EQ((rgb_color{p[2], p[1], p[0], 255}), bitmap_color(*bitmap, 2, 3));
  EXPECT_EQ(standin::read_frame_buffer().bytes, standin::read_painted().bytes);
  delete bitmap;
  EXPECT_EQ(window->notices(), 0u);
  window->close();
  for (const Event& e : standin::events())
    EXPECT_NE(e.kind, Event::notice) << "a notice to a window without direct access";
}

// A screen that loses its frame buffer stops its direct windows; one that gets it back
// starts them again.
TEST(NoDirect, ALiveChangeStopsAndStartsTheDirectWindows) {
  use_format(B_RGB32);
  auto* window = new NoticedWindow;
  window->Show();
  use_format(B_RGB32, false);
  EXPECT_FALSE(standin::window_info(newest_window())->connected);
  EXPECT_NE(window->SetFullScreen(true), B_OK);
  use_format(B_RGB32);
  EXPECT_TRUE(standin::window_info(newest_window())->connected);
  EXPECT_EQ(window->states, (std::vector<uint32>{B_DIRECT_START, B_DIRECT_STOP, B_DIRECT_START}));
  window->close();
}

struct EightBit {
  color_space format;
  const char* name;
};

void PrintTo(const EightBit& c, std::ostream* out) {
  *out << c.name;
}

class EightBitScreen : public ::testing::TestWithParam<EightBit> {
 protected:
  // A colour as the screen holds it: the palette index of its 15-bit colour, or its luma.
  static uint8 on_screen(rgb_color c) {
    if (GetParam().format == B_GRAY8)
      return uint8((77 * c.red + 150 * c.green + 29 * c.blue + 128) >> 8);
    BScreen screen;
    return screen.ColorMap()->index_map[(c.red >> 3) << 10 | (c.green >> 3) << 5 | c.blue >> 3];
  }
  static uint8 front_at(int32 x, int32 y) {
    const standin::FrameBufferCopy front = standin::read_frame_buffer();
    return front.bytes[size_t(y) * front.bytes_per_row + x];
  }
};

// Direct windows get the 8-bit format; the server paints the desktop, the view and bitmaps
// through the palette or the grey levels.
TEST_P(EightBitScreen, PaintsAndDrawsInItsOwnBytes) {
  use_format(GetParam().format);
  auto* window = new NoticedWindow;
  window->Show();
  EXPECT_EQ(window->format, GetParam().format);
  EXPECT_EQ(window->bits_per_pixel, 8u);
  EXPECT_EQ(front_at(5, 5), on_screen(standin::desktop_color()));
  EXPECT_EQ(front_at(150, 150), on_screen(kViewColor));
  BBitmap* bitmap = colourful_bitmap();
  window->Lock();
  window->view->DrawBitmap(bitmap, BPoint(0, 0));
  window->Unlock();
  for (int32 y = 0; y < 4; ++y) {
    for (int32 x = 0; x < 4; ++x)
      EXPECT_EQ(front_at(100 + x, 100 + y), on_screen(bitmap_color(*bitmap, x, y))) << x << y;
  }
  delete bitmap;
  window->close();
}

// The cursor is blended in 32 bits over the back buffer, then stored as the screen holds
// colours.
TEST_P(EightBitScreen, DrawsTheCursorThroughItsColours) {
  use_format(GetParam().format, true, true);
  standin::move_pointer(300, 200);
  const standin::CursorImage image = standin::cursor_image();
  const rgb_color desktop = standin::desktop_color();
  for (int32 y = 0; y < image.height; ++y) {
    for (int32 x = 0; x < image.width; ++x) {
      const rgb_color c = image.pixels[size_t(y) * image.width + x];
      auto channel = [&](uint8 cursor, uint8 under) {
        return uint8((cursor * c.alpha + under * (255 - c.alpha) + 127) / 255);
      };
      const rgb_color shown = {channel(c.red, desktop.red), channel(c.green, desktop.green),
                               channel(c.blue, desktop.blue), 255};
      ASSERT_EQ(front_at(300 - image.hot_x + x, 200 - image.hot_y + y), on_screen(shown))
          << "cursor pixel " << x << ", " << y;
    }
  }
}

#ifndef ZELVO_TEST_NO_PNG
// A snapshot shows each byte as its colour: its palette entry, or its grey.
TEST_P(EightBitScreen, SnapshotShowsTheColours) {
  use_format(GetParam().format);
  const std::string path =
      ::testing::TempDir() + "zelvo-8bit-" + std::to_string(getpid()) + GetParam().name + ".png";
  std::string error;
  ASSERT_TRUE(standin::write_snapshot(path, error)) << error;
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  unlink(path.c_str());
  const uint8 stored = on_screen(standin::desktop_color());
  BScreen screen;
  const rgb_color expected = GetParam().format == B_GRAY8 ? rgb_color{stored, stored, stored, 255}
                                                          : screen.ColorForIndex(stored);
  EXPECT_EQ((rgb_color{rgb[0], rgb[1], rgb[2], 255}), expected);
}
#endif

INSTANTIATE_TEST_SUITE_P(Formats, EightBitScreen,
                         ::testing::Values(EightBit{B_CMAP8, "cmap8"}, EightBit{B_GRAY8, "gray8"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A delayed start notice: Show returns without it, and it comes after the delay describing
// the window as it is by then (moved meanwhile); the next window's start comes at once.
TEST(StartNotice, ComesAsLateAsAskedDescribingTheWindowThen) {
  use_format(B_RGB32);
  standin::delay_start_notice(200000);
  auto* late = new NoticedWindow;
  late->Show();
  const int32 id = newest_window();
  EXPECT_EQ(late->notices(), 0u);
  EXPECT_FALSE(standin::window_info(id)->connected);
  standin::move_window(id, 50, 60);
  EXPECT_EQ(late->notices(), 0u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (late->notices() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(late->states, (std::vector<uint32>{B_DIRECT_START}));
  EXPECT_EQ(late->bounds, (clipping_rect{50, 60, 249, 209}));

  auto* prompt = new NoticedWindow;
  prompt->Show();
  EXPECT_EQ(prompt->notices(), 1u);
  prompt->close();
  late->close();
}

}  // namespace
