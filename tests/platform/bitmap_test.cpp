// Bitmaps and the server's drawing of them: their memory, a draw into a view landing in the
// back buffer and on the screen (cut to the view and to what of the window shows, scaled to
// its target), at the retrace, with Sync returning once it is done.
#include <Application.h>
#include <Bitmap.h>
#include <View.h>
#include <Window.h>
#include <standin/Control.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "rects.h"
#include "standin_test.h"

namespace {

constexpr rgb_color kViewColor = {10, 20, 30, 255};
constexpr clipping_rect kContent = {100, 80, 419, 279};  // the window's content on the screen
constexpr clipping_rect kView = {100, 80, 399, 269};     // its view, on the screen

rgb_color pixel_of(const standin::FrameBufferCopy& back, int32 x, int32 y) {
  const uint8* p = back.bytes.data() + size_t(y) * back.bytes_per_row + size_t(x) * 4;
  return {p[2], p[1], p[0], 255};
}

// The bitmap's own colour at a pixel: every pixel differs from its neighbours.
rgb_color pattern(int32 x, int32 y) {
  return {uint8(x * 7 + 1), uint8(y * 13 + 2), uint8((x ^ y) * 5 + 3), 255};
}

BBitmap* make_bitmap(int32 width, int32 height) {
  auto* bitmap = new BBitmap(BRect(0, 0, width - 1, height - 1), B_RGB32);
  for (int32 y = 0; y < height; ++y) {
    for (int32 x = 0; x < width; ++x) {
      const rgb_color c = pattern(x, y);
      uint8* p = static_cast<uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow() + x * 4;
      p[0] = c.blue;
      p[1] = c.green;
      p[2] = c.red;
      p[3] = 0x55;  // no colour: must not reach the screen
    }
  }
  return bitmap;
}

class BitmapTest : public StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    window = new BWindow(BRect(kContent.left, kContent.top, kContent.right, kContent.bottom), "b",
                         B_TITLED_WINDOW, 0);
    view = new BView(BRect(0, 0, kView.right - kView.left, kView.bottom - kView.top), "",
                     B_FOLLOW_LEFT_TOP, B_WILL_DRAW);
    view->SetViewColor(kViewColor);
    window->AddChild(view);
    window->Show();
  }
  void TearDown() override {
    window->Lock();
    window->Quit();
  }

  BWindow* window = nullptr;
  BView* view = nullptr;
};

// Rows padded to a multiple of 4 bytes; bounds with no pixel and colour spaces without a
// layout are refused.
TEST(Bitmap, RowsArePaddedAndBadBoundsOrSpacesRefused) {
  struct Case {
    BRect bounds;
    color_space space;
    status_t status;
    int32 bytes_per_row;
    int32 rows;
  };
  for (const Case& c : {Case{BRect(0, 0, 9, 4), B_RGB32, B_OK, 40, 5},
                        Case{BRect(0, 0, 2, 1), B_RGB24, B_OK, 12, 2},
                        Case{BRect(0, 0, 2, 0), B_RGB16_BIG, B_OK, 8, 1},
                        Case{BRect(0, 0, 4, 2), B_CMAP8, B_OK, 8, 3},
                        Case{BRect(10, 10, 10, 10), B_GRAY8, B_OK, 4, 1},
                        Case{BRect(0, 0, 3, 3), B_RGBA32, B_OK, 16, 4},
                        Case{BRect(5, 5, 4, 9), B_RGB32, B_BAD_VALUE, 0, 0},
                        Case{BRect(0, 0, 9, 9), B_GRAY1, B_BAD_VALUE, 0, 0},
                        Case{BRect(0, 0, 9, 9), color_space(0x7777), B_BAD_VALUE, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "space 0x" << std::hex << c.space << std::dec << ", "
                                    << c.bounds.Width() + 1 << " wide");
    BBitmap bitmap(c.bounds, c.space);
    EXPECT_EQ(bitmap.InitCheck(), c.status);
    EXPECT_EQ(bitmap.BytesPerRow(), c.bytes_per_row);
    EXPECT_EQ(bitmap.BitsLength(), c.bytes_per_row * c.rows);
    EXPECT_EQ(bitmap.ColorSpace(), c.space);
    EXPECT_EQ(bitmap.Bits() != nullptr, c.status == B_OK);
    if (c.status == B_OK)
      std::memset(bitmap.Bits(), 0xFF, size_t(bitmap.BitsLength()));  // the whole is writable
  }
}

// Each draw is checked against a model of the visible result: the back buffer as it was,
// with each pixel of the target that the view shows and no cover hides taking the source
// pixel its offset falls on; the frame buffer shows the back buffer in the screen's format.
TEST_F(BitmapTest, DrawsIntoTheBackBufferAndOntoTheScreenCutAndScaled) {
  struct Case {
    const char* name;
    BRect source, target;  // in the bitmap, in the view
    bool async;
    clipping_rect cover;  // on the screen; empty: none
  };
  const std::vector<Case> cases = {
      {"at its size", BRect(0, 0, 63, 31), BRect(10, 20, 73, 51), false, {0, 0, -1, -1}},
      {"a part scaled twice", BRect(8, 4, 23, 19), BRect(0, 0, 31, 31), false, {0, 0, -1, -1}},
      {"cut to the view", BRect(0, 0, 63, 31), BRect(270, 170, 333, 201), true, {0, 0, -1, -1}},
      {"under a cover", BRect(0, 0, 63, 31), BRect(40, 40, 103, 71), false, {130, 100, 160, 500}},
      {"shrunk", BRect(0, 0, 63, 31), BRect(200, 10, 231, 25), true, {0, 0, -1, -1}},
  };
  BBitmap* bitmap = make_bitmap(64, 32);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32 cover = is_empty(c.cover) ? 0 : standin::add_cover(c.cover, {200, 0, 0, 255});
    standin::FrameBufferCopy expected = standin::read_back_buffer();
    const clipping_rect target = {
        kContent.left + int32(c.target.left), kContent.top + int32(c.target.top),
        kContent.left + int32(c.target.right), kContent.top + int32(c.target.bottom)};
    const int32 sw = int32(c.source.Width()) + 1, sh = int32(c.source.Height()) + 1;
    const int32 tw = target.right - target.left + 1, th = target.bottom - target.top + 1;
    for (int32 y = target.top; y <= target.bottom; ++y) {
      for (int32 x = target.left; x <= target.right; ++x) {
        const bool covered =
            x >= c.cover.left && x <= c.cover.right && y >= c.cover.top && y <= c.cover.bottom;
        if (x > kView.right || y > kView.bottom || covered)
          continue;
        const rgb_color p = pattern(int32(c.source.left) + (x - target.left) * sw / tw,
                                    int32(c.source.top) + (y - target.top) * sh / th);
        uint8* out = expected.bytes.data() + size_t(y) * expected.bytes_per_row + size_t(x) * 4;
        out[0] = p.blue;
        out[1] = p.green;
        out[2] = p.red;
      }
    }

    window->Lock();
    if (c.async)
      view->DrawBitmapAsync(bitmap, c.source, c.target);
    else
      view->DrawBitmap(bitmap, c.source, c.target);
    window->Unlock();
    if (c.async)
      standin::wait_retraces(2);

    const standin::FrameBufferCopy back = standin::read_back_buffer();
    for (int32 y = 0; y < back.height; ++y) {
      const size_t row = size_t(y) * back.bytes_per_row;
      ASSERT_EQ(0, std::memcmp(back.bytes.data() + row, expected.bytes.data() + row,
                               size_t(back.bytes_per_row)))
          << "back buffer row " << y;
    }
    EXPECT_EQ(pixel_of(back, kContent.left, kContent.bottom), kViewColor);
    EXPECT_EQ(standin::read_frame_buffer().bytes, standin::read_painted().bytes);
    if (cover != 0)
      standin::remove_cover(cover);
  }
  // A source so wide that the whole bitmap falls within one target pixel: nothing is drawn.
  const standin::FrameBufferCopy before = standin::read_back_buffer();
  window->Lock();
  view->DrawBitmap(bitmap, BRect(-1e10f, 0, 1e10f, 31), BRect(0, 0, 63, 31));
  window->Unlock();
  EXPECT_TRUE(standin::read_back_buffer().bytes == before.bytes) << "drawn";
  delete bitmap;
}

// The server draws a request in its turn at the retrace; Sync returns once it has. The
// stepped screen gives the retrace only when the test steps.
TEST_F(BitmapTest, SyncReturnsOnceTheRetraceHasDrawnTheRequest) {
  standin::ScreenSettings s = standin::screen();
  s.stepped = true;
  standin::configure_screen(s);
  BBitmap* bitmap = make_bitmap(8, 8);
  const clipping_rect at = {kContent.left, kContent.top, kContent.left + 7, kContent.top + 7};
  std::atomic<bool> synced{false};
  std::thread drawer([&] {
    window->Lock();
    view->DrawBitmap(bitmap, BPoint(0, 0));
    window->Unlock();
    synced = true;
  });
  ASSERT_TRUE(standin::wait_retrace_waiter());
  EXPECT_FALSE(synced);
  EXPECT_EQ(pixel_of(standin::read_back_buffer(), at.left, at.top), kViewColor);
  standin::step_retraces(1);
  drawer.join();
  EXPECT_EQ(pixel_of(standin::read_back_buffer(), at.right, at.bottom), pattern(7, 7));
  window->Lock();
  view->Sync();  // nothing pending: at once
  window->Unlock();
  delete bitmap;
}

}  // namespace
