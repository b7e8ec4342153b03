// Window moves: the server repaints only the area a move exposes, and a long run of moves
// keeps the event log's memory flat.
#include <Application.h>
#include <DirectWindow.h>
#include <View.h>
#include <standin/Control.h>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "standin_test.h"

namespace {

constexpr rgb_color kBlack = {0, 0, 0, 255};
constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr int32 kWidth = 640;
constexpr int32 kHeight = 480;

// A direct window that keeps the frame buffer's address from its notices.
class Window : public BDirectWindow {
 public:
  explicit Window(clipping_rect f)
      : BDirectWindow(BRect(f.left, f.top, f.right, f.bottom), "moves", B_TITLED_WINDOW, 0) {
    auto* view = new BView(Bounds(), "", B_FOLLOW_ALL, B_WILL_DRAW);
    view->SetViewColor(kBlack);
    AddChild(view);
  }
  ~Window() override { Hide(); }

  void DirectConnected(direct_buffer_info* info) override {
    std::lock_guard<std::mutex> lock(mutex);
    if ((info->buffer_state & B_DIRECT_MODE_MASK) != B_DIRECT_STOP) {
      bits = static_cast<uint8*>(info->bits);
      bytes_per_row = info->bytes_per_row;
    }
  }

  std::mutex mutex;
  uint8* bits = nullptr;
  int32 bytes_per_row = 0;
};

bool inside(const clipping_rect& r, int32 x, int32 y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

class MovesTest : public StandinTest {
 protected:
  Window* open(clipping_rect frame) {
    auto* w = new Window(frame);
    w->Show();
    return w;
  }

  void close(Window* w) {
    w->Lock();
    w->Quit();
  }
};

// Every pixel outside the window gets a pattern the server never paints; after the move the
// area left shows the desktop, the area gained the view colour, and everything else (the
// pattern, the window's own pixels, a cover the new frame slides under) is as it was.
TEST_F(MovesTest, MoveRepaintsOnlyTheAreaLeftAndTheAreaGained) {
  const clipping_rect before = {100, 100, 419, 299};
  const clipping_rect after = {140, 130, 459, 329};
  const clipping_rect cover = {400, 280, 499, 379};
  const int32 cover_id = standin::add_cover(cover, kRed);
  Window* w = open(before);
  ASSERT_NE(w->bits, nullptr);
  for (int32 y = 0; y < kHeight; ++y) {
    for (int32 x = 0; x < kWidth; ++x) {
      if (inside(before, x, y))
        continue;
      const uint8 pattern[4] = {uint8(x), uint8(y), uint8(x ^ y), 0x5A};
      std::memcpy(w->bits + y * w->bytes_per_row + x * 4, pattern, 4);
    }
  }
  const standin::FrameBufferCopy old = standin::read_frame_buffer();

  w->MoveTo(after.left, after.top);
  const standin::FrameBufferCopy now = standin::read_frame_buffer();
  const auto desktop = standin::encode_color(standin::desktop_color(), B_RGB32, 32);
  const auto black = standin::encode_color(kBlack, B_RGB32, 32);
  for (int32 y = 0; y < kHeight; ++y) {
    for (int32 x = 0; x < kWidth; ++x) {
      const size_t at = static_cast<size_t>(y) * now.bytes_per_row + x * 4;
      const std::vector<uint8> pixel(now.bytes.begin() + at, now.bytes.begin() + at + 4);
      const std::vector<uint8> was(old.bytes.begin() + at, old.bytes.begin() + at + 4);
      const bool left = inside(before, x, y) && !inside(after, x, y);
      const bool gained = inside(after, x, y) && !inside(before, x, y) && !inside(cover, x, y);
      const std::vector<uint8>& expected = left ? desktop : gained ? black : was;
      ASSERT_EQ(pixel, expected) << "at " << x << ", " << y
                                 << (left     ? " (left)"
                                     : gained ? " (gained)"
                                              : "");
    }
  }
  EXPECT_EQ(std::memcmp(now.bytes.data() + kWidth * 4, old.bytes.data() + kWidth * 4,
                        now.bytes_per_row - kWidth * 4),
            0)
      << "row padding";
  close(w);
  standin::remove_cover(cover_id);
  // The next test gets a frame buffer without the pattern.
  standin::ScreenSettings s = standin::screen();
  s.format = B_RGB16;
  s.bits_per_pixel = 0;
  standin::configure_screen(s);
}

// The log keeps the latest events; the oldest are dropped and counted, and its memory stops
// growing once it is full.
TEST_F(MovesTest, EventLogStaysBoundedOverManyMoves) {
  Window* w = open({100, 0, 419, 199});
  standin::clear_events();
  const size_t capacity = standin::event_log_use().capacity;
  ASSERT_GT(capacity, 0u);
  int32 moves = 0;
  auto move_times = [&](size_t n) {
    for (size_t i = 0; i < n; ++i, ++moves)
      w->MoveTo(static_cast<float>(moves % 7), 0);
  };
  move_times(capacity + capacity / 2);
  const standin::EventLogUse full = standin::event_log_use();
  move_times(2 * capacity);
  const standin::EventLogUse later = standin::event_log_use();

  EXPECT_EQ(full.events, capacity);
  EXPECT_EQ(later.events, capacity);
  EXPECT_EQ(later.bytes, full.bytes);
  EXPECT_EQ(later.dropped, static_cast<uint64_t>(moves) - capacity);  // one notice a move
  const std::vector<standin::Event> log = standin::events();
  ASSERT_EQ(log.size(), capacity);
  EXPECT_EQ(log.back().kind, standin::Event::notice);
  EXPECT_EQ(log.back().bounds.left, (moves - 1) % 7) << "the newest event is kept";

  standin::clear_events();
  EXPECT_EQ(standin::event_log_use().events, 0u);
  EXPECT_EQ(standin::event_log_use().dropped, 0u);
  close(w);
}

}  // namespace
