// The screen's pointer and the cursor the server draws on a software-cursor screen: each
// picture is checked against one composed from the back buffer and the cursor's image as the
// control interface gives them; the pointer's MouseMoved messages carry the transit.
#include <Application.h>
#include <DirectWindow.h>
#include <Screen.h>
#include <View.h>
#include <standin/Control.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "rects.h"
#include "standin_test.h"

namespace {

constexpr rgb_color kViewColor = {20, 40, 200, 255};
constexpr rgb_color kDrawn = {250, 250, 250, 255};  // what a direct window's program writes
const BRect kFrame(100, 100, 299, 249);

// The cursor over one back-buffer pixel, as the control interface documents it.
rgb_color blended(rgb_color cursor, rgb_color under) {
  auto channel = [&](uint8 c, uint8 u) {
    return uint8((c * cursor.alpha + u * (255 - cursor.alpha) + 127) / 255);
  };
  return {channel(cursor.red, under.red), channel(cursor.green, under.green),
          channel(cursor.blue, under.blue), 255};
}

rgb_color back_at(const standin::FrameBufferCopy& back, int32 x, int32 y) {
  const uint8* p = back.bytes.data() + size_t(y) * back.bytes_per_row + size_t(x) * 4;
  return {p[2], p[1], p[0], 255};
}

void put(standin::FrameBufferCopy& screen, int32 x, int32 y, rgb_color color) {
  const std::vector<uint8> bytes =
      standin::encode_color(color, screen.format, screen.bits_per_pixel);
  std::memcpy(screen.bytes.data() + size_t(y) * screen.bytes_per_row + size_t(x) * bytes.size(),
              bytes.data(), bytes.size());
}

// Where the cursor's image lies with its hot spot at (x, y).
clipping_rect cursor_at(int32 x, int32 y) {
  const standin::CursorImage image = standin::cursor_image();
  return {x - image.hot_x, y - image.hot_y, x - image.hot_x + image.width - 1,
          y - image.hot_y + image.height - 1};
}

// `screen` with the cursor's whole rectangle blended over the back buffer at (x, y).
standin::FrameBufferCopy with_cursor(standin::FrameBufferCopy screen, int32 x, int32 y) {
  const standin::CursorImage image = standin::cursor_image();
  const standin::FrameBufferCopy back = standin::read_back_buffer();
  const clipping_rect r = intersect(cursor_at(x, y), {0, 0, screen.width - 1, screen.height - 1});
  for (int32 py = r.top; py <= r.bottom; ++py) {
    for (int32 px = r.left; px <= r.right; ++px) {
      const rgb_color c =
          image.pixels[size_t(py - y + image.hot_y) * image.width + (px - x + image.hot_x)];
      put(screen, px, py, blended(c, back_at(back, px, py)));
    }
  }
  return screen;
}

// `screen` with the back buffer's pixels over `rect`: where the cursor was.
standin::FrameBufferCopy restored(standin::FrameBufferCopy screen, const clipping_rect& rect) {
  const standin::FrameBufferCopy back = standin::read_back_buffer();
  const clipping_rect r = intersect(rect, {0, 0, screen.width - 1, screen.height - 1});
  for (int32 y = r.top; y <= r.bottom; ++y) {
    for (int32 x = r.left; x <= r.right; ++x)
      put(screen, x, y, back_at(back, x, y));
  }
  return screen;
}

// The frame buffer without the cursor it shows now.
standin::FrameBufferCopy without_cursor() {
  return restored(standin::read_frame_buffer(),
                  standin::cursor_rect().value_or(clipping_rect{0, 0, -1, -1}));
}

// Where two pictures of the screen differ first, or empty.
std::string difference(const standin::FrameBufferCopy& actual,
                       const standin::FrameBufferCopy& expected) {
  const size_t bpp = (actual.bits_per_pixel + 7) / 8;
  for (int32 y = 0; y < actual.height; ++y) {
    for (int32 x = 0; x < actual.width; ++x) {
      const size_t at = size_t(y) * actual.bytes_per_row + x * bpp;
      if (std::memcmp(actual.bytes.data() + at, expected.bytes.data() + at, bpp) != 0)
        return "first difference at (" + std::to_string(x) + ", " + std::to_string(y) +
               "): " + std::to_string(actual.bytes[at]) + " for " +
               std::to_string(expected.bytes[at]);
    }
  }
  return "";
}

// A view recording the transit of each MouseMoved it gets.
class TransitView : public BView {
 public:
  explicit TransitView(BRect frame) : BView(frame, "transit", B_FOLLOW_ALL, 0) {
    SetViewColor(kViewColor);
  }
  void MouseMoved(BPoint, uint32 transit, const BMessage*) override {
    std::lock_guard<std::mutex> lock(mutex);
    transits.push_back(transit);
  }
  std::vector<uint32> take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(transits, {});
  }

  std::mutex mutex;
  std::vector<uint32> transits;
};

// A direct window whose program fills its visible region with kDrawn: at each notice, and
// while drawing, frame after frame on a thread of its own, each followed by the retrace.
class FillingWindow : public BDirectWindow {
 public:
  FillingWindow() : BDirectWindow(kFrame, "direct", B_TITLED_WINDOW, 0) {
    view = new TransitView(Bounds());
    AddChild(view);
  }
  ~FillingWindow() override { Hide(); }
  void DirectConnected(direct_buffer_info* info) override {
    std::lock_guard<std::mutex> lock(fConnection);
    fConnected = (info->buffer_state & B_DIRECT_MODE_MASK) != B_DIRECT_STOP;
    fBits = static_cast<uint8*>(info->bits);
    fBytesPerRow = info->bytes_per_row;
    fPixel = standin::encode_color(kDrawn, info->pixel_format, info->bits_per_pixel);
    fClips.assign(info->clip_list, info->clip_list + info->clip_list_count);
    fill_locked();
  }
  void start_drawing() {
    fDrawing = true;
    fDrawer = std::thread([this] {
      BScreen screen;
      while (fDrawing) {
        {
          std::lock_guard<std::mutex> lock(fConnection);
          fill_locked();
        }
        screen.WaitForRetrace();
      }
    });
  }
  void stop_drawing() {
    fDrawing = false;
    fDrawer.join();
  }
  TransitView* view;

 private:
  void fill_locked() {
    if (!fConnected)
      return;
    for (const clipping_rect& r : fClips) {
      for (int32 y = r.top; y <= r.bottom; ++y) {
        uint8* row = fBits + size_t(y) * fBytesPerRow;
        for (int32 x = r.left; x <= r.right; ++x)
          std::memcpy(row + x * fPixel.size(), fPixel.data(), fPixel.size());
      }
    }
  }

  std::mutex fConnection;
  bool fConnected = false;
  uint8* fBits = nullptr;
  int32 fBytesPerRow = 0;
  std::vector<uint8> fPixel;
  std::vector<clipping_rect> fClips;
  std::atomic<bool> fDrawing{false};
  std::thread fDrawer;
};

class CursorTest : public ::testing::TestWithParam<color_space> {
 protected:
  void SetUp() override {
    standin::ScreenSettings s = test_screen(GetParam());
    s.software_cursor = true;
    use_screen(s);
    standin::move_pointer(10, 10);
  }
  void TearDown() override { be_app->ShowCursor(); }

  // Moves the pointer to (x, y) in steps and checks the screen: `screen` (the program's and
  // the server's pixels) with the back buffer's pixels wherever the cursor was before (a
  // trail over a direct window, nothing over the server's pixels), and the cursor at (x, y).
  // Returns that screen without the cursor, for the next move.
  standin::FrameBufferCopy expect_cursor_at(const standin::FrameBufferCopy& screen, int32 x,
                                            int32 y, const char* what) {
    constexpr int32 kSteps = 4;
    const standin::PointerPosition from = standin::pointer_position();
    standin::FrameBufferCopy expected = screen;
    for (int32 i = 1; i <= kSteps; ++i) {
      if (const std::optional<clipping_rect> was = standin::cursor_rect())
        expected = restored(expected, *was);
      standin::move_pointer(from.x + (x - from.x) * i / kSteps, from.y + (y - from.y) * i / kSteps);
    }
    EXPECT_EQ(difference(standin::read_frame_buffer(), with_cursor(expected, x, y)), "") << what;
    const clipping_rect rect =
        intersect(cursor_at(x, y), {0, 0, screen.width - 1, screen.height - 1});
    EXPECT_EQ(standin::cursor_rect().value_or(clipping_rect{}), rect) << what;
    return expected;
  }
  void expect_no_cursor(const standin::FrameBufferCopy& screen, const char* what) {
    EXPECT_EQ(difference(standin::read_frame_buffer(), screen), "") << what;
    EXPECT_FALSE(standin::cursor_rect().has_value()) << what;
  }
};

// Over the server's own pixels the cursor moves without a trail: where it was, the back
// buffer shows again.
TEST_P(CursorTest, IsDrawnOverTheBackBufferAndRestoredWhereItWas) {
  auto* window = new BWindow(kFrame, "plain", B_TITLED_WINDOW, 0);
  window->AddChild(new TransitView(window->Bounds()));
  window->Show();
  const standin::FrameBufferCopy painted = standin::read_painted();
  for (const standin::PointerPosition at :
       {standin::PointerPosition{150, 150}, {298, 240}, {635, 477}, {40, 30}}) {
    EXPECT_EQ(
        difference(expect_cursor_at(painted, at.x, at.y, "over the server's pixels"), painted), "")
        << "a trail";
  }
  window->Lock();
  window->Quit();
}

// Over a direct window the cursor is blended over the back buffer (the view's colour), not
// over the program's pixels, and where it was the back buffer's pixels stay: a box of the
// view's colour, as on the platform.
TEST_P(CursorTest, OverADirectWindowShowsTheBackBufferAndLeavesItBehind) {
  auto* window = new FillingWindow;
  window->Show();
  const standin::FrameBufferCopy drawn = without_cursor();
  const standin::FrameBufferCopy left = expect_cursor_at(drawn, 150, 150, "over the window");
  expect_cursor_at(left, 400, 300, "moved away");
  window->Lock();
  window->Quit();
}

// While the program draws frame after frame, the server draws the cursor only in its turn,
// once the frame is done (ThreadSanitizer sees the order); each frame wipes it out. Once the
// program stops, the cursor's next move leaves the back buffer where it was.
TEST_P(CursorTest, OverADirectWindowDrawingFramesWaitsForTheFrame) {
  auto* window = new FillingWindow;
  window->Show();
  window->start_drawing();
  standin::move_pointer(150, 150, 3);
  standin::move_pointer(250, 200, 10);
  window->stop_drawing();
  const standin::FrameBufferCopy left =
      restored(standin::read_frame_buffer(), *standin::cursor_rect());
  expect_cursor_at(left, 260, 190, "after the frames");
  window->Lock();
  window->Quit();
}

// No cursor in full-screen direct mode, over a view whose cursor is the no-cursor one (but
// beside it), or while the application hides it.
TEST_P(CursorTest, IsHiddenInFullScreenOverANoCursorViewAndOnRequest) {
  auto* window = new FillingWindow;
  window->Show();
  const BCursor none(B_CURSOR_ID_NO_CURSOR);
  window->Lock();
  window->view->SetViewCursor(&none);
  window->Unlock();
  standin::move_pointer(150, 150, 3);
  const standin::FrameBufferCopy drawn = standin::read_frame_buffer();
  expect_no_cursor(drawn, "over a no-cursor view");
  expect_cursor_at(drawn, 320, 150, "beside it");

  be_app->HideCursor();
  standin::move_pointer(330, 160);
  expect_no_cursor(restored(drawn, cursor_at(320, 150)), "hidden by the application");
  be_app->ShowCursor();

  ASSERT_EQ(window->SetFullScreen(true), B_OK);
  standin::move_pointer(200, 200);
  standin::FrameBufferCopy all_drawn = standin::read_frame_buffer();
  for (int32 y = 0; y < all_drawn.height; ++y) {
    for (int32 x = 0; x < all_drawn.width; ++x)
      put(all_drawn, x, y, kDrawn);
  }
  expect_no_cursor(all_drawn, "in full screen");
  ASSERT_EQ(window->SetFullScreen(false), B_OK);
  window->Lock();
  window->Quit();
}

// Without a software cursor the screen never holds one.
TEST_P(CursorTest, IsNeverDrawnWhereTheScreenHasItsOwn) {
  standin::ScreenSettings s = standin::screen();
  s.software_cursor = false;
  standin::configure_screen(s);
  standin::move_pointer(320, 240, 5);
  standin::wait_retraces(2);
  expect_no_cursor(standin::read_painted(), "a hardware cursor");
}

INSTANTIATE_TEST_SUITE_P(Formats, CursorTest, ::testing::Values(B_RGB32, B_RGB16_BIG, B_RGB24),
                         [](const auto& info) {
                           switch (info.param) {
                             case B_RGB32:
                               return std::string("rgb32");
                             case B_RGB16_BIG:
                               return std::string("rgb16_big");
                             default:
                               return std::string("rgb24");
                           }
                         });

// The pointer's moves reach the view under it as entered, inside, exited; a view that asked
// for pointer events hears of moves outside it too; a window covered where the pointer is
// hears that it left.
TEST(Pointer, MovesSendTheTransitOfEachView) {
  use_screen();
  auto* window = new BWindow(kFrame, "pointer", B_TITLED_WINDOW, 0);
  auto* view = new TransitView(window->Bounds());
  window->AddChild(view);
  window->Show();
  const int32 id = standin::app_windows().back();
  auto moves = [&](int32 x, int32 y, uint32 steps) {
    standin::move_pointer(x, y, steps);
    EXPECT_TRUE(standin::wait_idle(id));
    return view->take();
  };
  moves(20, 20, 1);
  EXPECT_EQ(moves(120, 120, 1), (std::vector<uint32>{B_ENTERED_VIEW}));
  EXPECT_EQ(moves(150, 150, 2), (std::vector<uint32>{B_INSIDE_VIEW, B_INSIDE_VIEW}));
  EXPECT_EQ(moves(400, 150, 2), (std::vector<uint32>{B_INSIDE_VIEW, B_EXITED_VIEW}));
  EXPECT_EQ(moves(450, 150, 1), (std::vector<uint32>{}));
  window->Lock();
  view->SetEventMask(B_POINTER_EVENTS);
  window->Unlock();
  EXPECT_EQ(moves(460, 150, 1), (std::vector<uint32>{B_OUTSIDE_VIEW}));
  window->Lock();
  view->SetEventMask(0);
  window->Unlock();
  moves(150, 150, 1);
  const int32 cover = standin::add_cover({140, 140, 160, 160}, {0, 0, 0, 255});
  EXPECT_EQ(moves(150, 151, 1), (std::vector<uint32>{B_EXITED_VIEW}));
  EXPECT_EQ(moves(180, 151, 1), (std::vector<uint32>{B_ENTERED_VIEW}));
  standin::remove_cover(cover);
  EXPECT_EQ(standin::pointer_position().x, 180);
  standin::move_pointer(5000, -20);
  EXPECT_EQ(standin::pointer_position().x, 639);
  EXPECT_EQ(standin::pointer_position().y, 0);
  window->Lock();
  window->Quit();
}

}  // namespace
