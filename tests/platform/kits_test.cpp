// Kit calls around the window and the screen: the looper's lock with a timeout, a feel that
// floats above every other window, the 8-bit screens' colour map, the application's cursor.
#include <Application.h>
#include <DirectWindow.h>
#include <Screen.h>
#include <View.h>
#include <standin/Control.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "standin_test.h"

namespace {

using KitsTest = StandinTest;

int32 only_window() {
  const std::vector<int32> windows = standin::app_windows();
  return windows.size() == 1 ? windows[0] : 0;
}

// Held by another thread: B_TIMED_OUT after the timeout, B_WOULD_BLOCK at once for 0; free
// (or held by the caller, the lock being recursive): B_OK. The view's call is the window's.
TEST_F(KitsTest, LockWithTimeoutWaitsAtMostTheTimeout) {
  auto* window = new BWindow(BRect(0, 0, 99, 99), "locks", B_TITLED_WINDOW, 0);
  auto* view = new BView(window->Bounds(), "", B_FOLLOW_ALL, 0);
  window->AddChild(view);
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    window->Lock();
    held = true;
    while (!release)
      std::this_thread::yield();
    window->Unlock();
  });
  while (!held)
    std::this_thread::yield();
  EXPECT_EQ(window->LockWithTimeout(2000), B_TIMED_OUT);
  EXPECT_EQ(window->LockWithTimeout(0), B_WOULD_BLOCK);
  EXPECT_EQ(view->LockLooperWithTimeout(1000), B_TIMED_OUT);
  EXPECT_FALSE(window->IsLocked());
  release = true;
  holder.join();
  ASSERT_EQ(view->LockLooperWithTimeout(B_INFINITE_TIMEOUT), B_OK);
  EXPECT_EQ(window->LockWithTimeout(0), B_OK);
  EXPECT_TRUE(window->IsLocked());
  window->Unlock();
  view->UnlockLooper();
  EXPECT_FALSE(window->IsLocked());
  window->Lock();
  window->Quit();
}

// A window with B_FLOATING_ALL_WINDOW_FEEL stays above the other windows of the screen (the
// covers); back to the normal feel, a cover hides part of it again.
TEST_F(KitsTest, FloatingAllFeelKeepsTheWindowAboveCovers) {
  auto* window = new BDirectWindow(BRect(100, 100, 299, 199), "floats", B_TITLED_WINDOW, 0);
  window->Show();
  const int32 id = only_window();
  const int32 cover = standin::add_cover({150, 50, 250, 150}, {0, 0, 0, 255});
  EXPECT_EQ(standin::window_info(id)->region.size(), 3u);
  ASSERT_EQ(window->SetFeel(B_FLOATING_ALL_WINDOW_FEEL), B_OK);
  EXPECT_EQ(standin::window_info(id)->region, (std::vector<clipping_rect>{{100, 100, 299, 199}}));
  ASSERT_EQ(window->SetFeel(B_NORMAL_WINDOW_FEEL), B_OK);
  EXPECT_EQ(standin::window_info(id)->region.size(), 3u);
  standin::remove_cover(cover);
  window->Lock();
  window->Quit();
}

// The palette: the cube and the greys as the stand-in documents them; every 15-bit colour
// maps to an entry no farther than any other (checked on a spread of colours), each entry's
// inverse likewise; IndexForColor and ColorForIndex go through the map.
TEST_F(KitsTest, ColorMapIsTheCubeAndGreysWithNearestIndices) {
  BScreen screen;
  const color_map* map = screen.ColorMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->color_list[0], (rgb_color{0, 0, 0, 255}));
  EXPECT_EQ(map->color_list[36 * 5 + 6 * 2 + 1], (rgb_color{255, 102, 51, 255}));
  EXPECT_EQ(map->color_list[215], (rgb_color{255, 255, 255, 255}));
  EXPECT_EQ(map->color_list[216], (rgb_color{6, 6, 6, 255}));
  EXPECT_EQ(map->color_list[255], (rgb_color{249, 249, 249, 255}));
  auto distance = [](rgb_color a, rgb_color b) {
    const int r = a.red - b.red, g = a.green - b.green, bl = a.blue - b.blue;
    return r * r + g * g + bl * bl;
  };
  auto farther_than_some = [&](uint8 index, rgb_color c) {
    for (int i = 0; i < 256; ++i) {
      if (distance(map->color_list[i], c) < distance(map->color_list[index], c))
        return true;
    }
    return false;
  };
  for (uint32 c = 0; c < 32768; c += 97) {
    auto widen = [](uint32 v) { return uint8(v << 3 | v >> 2); };
    const rgb_color color = {widen(c >> 10), widen((c >> 5) & 31), widen(c & 31), 255};
    ASSERT_FALSE(farther_than_some(map->index_map[c], color)) << "15-bit colour " << c;
  }
  for (int i = 0; i < 256; i += 15) {
    const rgb_color c = map->color_list[i];
    const rgb_color inverse = {uint8(255 - c.red), uint8(255 - c.green), uint8(255 - c.blue), 255};
    ASSERT_FALSE(farther_than_some(screen.InvertIndex(uint8(i)), inverse)) << "entry " << i;
  }
  EXPECT_EQ(screen.IndexForColor(255, 102, 51), 36 * 5 + 6 * 2 + 1);
  EXPECT_EQ(screen.IndexForColor(rgb_color{0, 0, 0, 255}), 0);
  EXPECT_EQ(screen.ColorForIndex(215), (rgb_color{255, 255, 255, 255}));
}

TEST_F(KitsTest, CursorIsHiddenUntilShownOrObscuredUntilThePointerMoves) {
  EXPECT_FALSE(be_app->IsCursorHidden());
  be_app->HideCursor();
  EXPECT_TRUE(be_app->IsCursorHidden());
  be_app->ShowCursor();
  EXPECT_FALSE(be_app->IsCursorHidden());
  be_app->ObscureCursor();
  EXPECT_TRUE(be_app->IsCursorHidden());
  standin::move_pointer(10, 10);
  EXPECT_FALSE(be_app->IsCursorHidden());
  EXPECT_EQ(BCursor(B_CURSOR_ID_NO_CURSOR), BCursor(B_CURSOR_ID_NO_CURSOR));
  EXPECT_NE(BCursor(B_CURSOR_ID_NO_CURSOR), BCursor(B_CURSOR_ID_SYSTEM_DEFAULT));
}

}  // namespace
