// The stand-in's display server as Zelvo relies on it: notices, visible regions,
// the handshake, painting, messages, the quit path, retraces and the frame buffer's guards.
#include <Application.h>
#include <Bitmap.h>
#include <DirectWindow.h>
#include <Screen.h>
#include <View.h>
#include <standin/Control.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "rules.h"
#include "skips.h"
#include "standin_test.h"

namespace {

using standin::Event;

// Drives a display server through its control calls, then checks the result from three sides:
// notices copied by a recording window, the server's event log, and the bytes of the frame buffer.
// The window's hook stores notices under a mutex; a test drains them with take(), acts, and drains
// again, which ties the new notices to that one action. A window normally ends by Lock and then
// Quit, which deletes it. Rule breaches and display loss use flags and locks to hold threads at a
// known point, and cases that end the process run as death tests.
constexpr rgb_color kBlack = {0, 0, 0, 255};
constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr uint32 kPing = 0x70696E67;   // "ping"
constexpr uint32 kOther = 0x61626364;  // "abcd"

// A direct window that records every notice it is given.
class RecordingWindow : public BDirectWindow {
 public:
  // The view fills the content and follows its size, so the server has one known colour to paint
  // wherever the window gains area. AddChild hands the view to the window, which deletes it.
  RecordingWindow(BRect frame, const char* title)
      : BDirectWindow(frame, title, B_TITLED_WINDOW, 0) {
    view = new BView(Bounds(), "", B_FOLLOW_ALL, B_WILL_DRAW);
    view->SetViewColor(kBlack);
    AddChild(view);
  }
  // Hiding here, while the object is still a RecordingWindow, lets the stop notice reach the
  // override below with the mutex and records alive. After this body ends, the call would go to
  // the base class.
  ~RecordingWindow() override {
    Hide();
    destroyed_on = std::this_thread::get_id();
  }

  // A notice copied by value. The clip list goes into a vector because the server's info is good
  // only during the hook; bits stays a raw pointer into the frame buffer.
  struct Record {
    uint32 state;
    color_space format;
    clipping_rect bounds;
    std::vector<clipping_rect> clips;
    void* bits;
    int32 bytes_per_row;
    uint32 bits_per_pixel;
  };

  // The before_hook call and the delay run before the mutex is taken, so a hook held up there does
  // not also block a test that calls take().
  void DirectConnected(direct_buffer_info* info) override {
    if (before_hook)
      before_hook();
    if (hook_delay_ms > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(hook_delay_ms));
    std::lock_guard<std::mutex> lock(mutex);
    records.push_back({info->buffer_state,
                       info->pixel_format,
                       info->window_bounds,
                       {info->clip_list, info->clip_list + info->clip_list_count},
                       info->bits,
                       info->bytes_per_row,
                       info->bits_per_pixel});
    // Set last, after the record is stored: a test that clears the flag, causes a change and then
    // sees it true knows that the notice is already in the list.
    hook_returned = true;
  }

  void MessageReceived(BMessage* message) override {
    if (message->what == kPing) {
      pinged_on = std::this_thread::get_id();
      return;
    }
    // Anything but a ping goes on to the base class, and the server's log shows that as a
    // base_message event, which the message test looks for.
    BDirectWindow::MessageReceived(message);
  }

  // Hands over the notices gathered since the last call and leaves an empty list. Tests also call
  // it just to discard earlier notices before the step they want to measure.
  std::vector<Record> take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::exchange(records, {});
  }

  BView* view;
  std::mutex mutex;
  std::vector<Record> records;
  std::atomic<int> hook_delay_ms{0};
  std::function<void()> before_hook;  // set while no notice is under way
  std::atomic<bool> hook_returned{false};
  // Holds the default id until a ping is handled, so comparing with std::thread::id() tells
  // whether the message arrived at all.
  std::thread::id pinged_on;
  // Static because it is read after the window is gone. It keeps the value of the last window
  // destroyed, so a test that needs a fresh answer resets it first.
  static inline std::thread::id destroyed_on;
};

// Finds a window's id by its title as the server holds it. The first match wins, and 0 means that
// no window has the title.
int32 id_of(const char* title) {
  for (int32 id : standin::app_windows()) {
    if (standin::window_info(id)->title == title)
      return id;
  }
  return 0;
}

class ServerTest : public StandinTest {
 protected:
  // A 320 x 200 window with its content origin at (x, y), shown.
  RecordingWindow* open(int32 x, int32 y, const char* title = "w") {
    // BRect edges are inclusive, so a span of 319 covers 320 pixels and one of 199 covers 200.
    auto* w = new RecordingWindow(BRect(x, y, x + 319, y + 199), title);
    w->Show();
    return w;
  }

  // Quit must be called with the window locked, or the server reports a broken rule. It deletes
  // the window, so w is dangling once this returns.
  void close(RecordingWindow* w) {
    w->Lock();
    w->Quit();
  }
};

// Walks one window through its life on a 640 x 480 screen. After each change exactly one notice is
// expected at once, so the calls must deliver it before they return and must not split a change
// into several.
TEST_F(ServerTest, NoticesFollowShowMoveCoverFullScreenFormatAndHide) {
  RecordingWindow* w = open(160, 140);
  const int32 id = id_of("w");
  auto r = w->take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].state & B_DIRECT_MODE_MASK, B_DIRECT_START);
  EXPECT_EQ(r[0].bounds, (clipping_rect{160, 140, 479, 339}));
  ASSERT_EQ(r[0].clips.size(), 1u);
  EXPECT_EQ(r[0].clips[0], (clipping_rect{160, 140, 479, 339}));
  EXPECT_EQ(r[0].format, B_RGB32);
  EXPECT_EQ(r[0].bits_per_pixel, 32u);
  // The row must be longer than its 2560 bytes of pixels, so code that steps by width instead of
  // bytes_per_row goes wrong here.
  EXPECT_GT(r[0].bytes_per_row, 640 * 4);

  // Partly off the left and top edges: bounds keep the window's place, clips are cut.
  w->MoveTo(-20, -10);
  r = w->take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].state & B_DIRECT_MODE_MASK, B_DIRECT_MODIFY);
  // With a span of 319 x 199, the origin (-20, -10) puts the far corner at (299, 189). The bounds
  // keep the negative origin while the clip starts at (0, 0).
  EXPECT_EQ(r[0].bounds, (clipping_rect{-20, -10, 299, 189}));
  ASSERT_EQ(r[0].clips.size(), 1u);
  EXPECT_EQ(r[0].clips[0], (clipping_rect{0, 0, 299, 189}));

  // A covering window in the middle splits the region into bands.
  w->MoveTo(160, 140);
  w->take();
  const int32 cover = standin::add_cover({200, 200, 249, 219}, kRed);
  r = w->take();
  ASSERT_EQ(r.size(), 1u);
  // The cover spans rows 200 to 219, so the region becomes a band above, a piece on either side of
  // columns 200 to 249, and a band below. The order, top to bottom and then left to right, is part
  // of the comparison.
  const std::vector<clipping_rect> banded = {
      {160, 140, 479, 199}, {160, 200, 199, 219}, {250, 200, 479, 219}, {160, 220, 479, 339}};
  EXPECT_EQ(r[0].clips, banded);
  standin::remove_cover(cover);
  r = w->take();
  ASSERT_EQ(r.size(), 1u);
  // Once the cover is gone the four pieces must join into one rectangle again, not stay as
  // adjoining bands.
  EXPECT_EQ(r[0].clips.size(), 1u);

  // Full screen: the whole screen, one rectangle; back: the old frame.
  ASSERT_EQ(w->SetFullScreen(true), B_OK);
  EXPECT_TRUE(w->IsFullScreen());
  r = w->take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].bounds, (clipping_rect{0, 0, 639, 479}));
  EXPECT_EQ(r[0].clips, std::vector<clipping_rect>{(clipping_rect{0, 0, 639, 479})});
  ASSERT_EQ(w->SetFullScreen(false), B_OK);
  r = w->take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].bounds, (clipping_rect{160, 140, 479, 339}));

  // A new pixel format replaces the frame buffer.
  standin::ScreenSettings s = standin::screen();
  s.format = B_RGB16_BIG;
  s.bits_per_pixel = 0;  // the format's own
  standin::configure_screen(s);
  r = w->take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].state & B_DIRECT_MODE_MASK, B_DIRECT_MODIFY);
  // A format change leaves the window where it was but gives it a different buffer. The reset flag
  // tells a client that its old pointer, row length and format no longer hold.
  EXPECT_TRUE(r[0].state & B_BUFFER_RESET);
  EXPECT_EQ(r[0].format, B_RGB16_BIG);
  EXPECT_EQ(r[0].bits_per_pixel, 16u);

  // The stop is delivered before Hide returns.
  w->Hide();
  r = w->take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].state & B_DIRECT_MODE_MASK, B_DIRECT_STOP);
  EXPECT_FALSE(standin::window_info(id)->connected);

  std::vector<Event::Kind> kinds;
  for (const Event& e : standin::events())
    kinds.push_back(e.kind);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Event::mode_switch), 2);
  // With hidden as the last event, the stop notice was logged before the hide was complete.
  EXPECT_EQ(kinds.back(), Event::hidden);
  close(w);
}

// The program resizes its window though the user may not: a modify with the new bounds and
// clipping, the origin kept; in full screen the size waits for the return to the window.
TEST_F(ServerTest, ResizeToGivesTheNewSizeWithAResizeNotice) {
  RecordingWindow* w = open(160, 140);
  w->take();
  // Both flags must come with a resize. The check below also masks in B_BUFFER_MOVED, so it fails
  // if a resize claims that the origin moved.
  const uint32 resize_flags = B_BUFFER_RESIZED | B_CLIPPING_MODIFIED;
  struct Step {
    float width, height;
    clipping_rect bounds;
    std::vector<clipping_rect> clips;
  };
  // Sizes are spans: 639 x 399 from (160, 140) ends at (799, 539), and the clip stops at the
  // screen's edge (639, 479). A height of -5 is held at 0, which leaves one pixel. The last step
  // restores the first size.
  for (const Step& step : {Step{639, 399, {160, 140, 799, 539}, {{160, 140, 639, 479}}},
                           Step{0, -5, {160, 140, 160, 140}, {{160, 140, 160, 140}}},
                           Step{319, 199, {160, 140, 479, 339}, {{160, 140, 479, 339}}}}) {
    SCOPED_TRACE(testing::Message() << "ResizeTo(" << step.width << ", " << step.height << ")");
    w->ResizeTo(step.width, step.height);
    const auto r = w->take();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].state & B_DIRECT_MODE_MASK, B_DIRECT_MODIFY);
    EXPECT_EQ(r[0].state & (resize_flags | B_BUFFER_MOVED), resize_flags);
    EXPECT_EQ(r[0].bounds, step.bounds);
    EXPECT_EQ(r[0].clips, step.clips);
    EXPECT_EQ(w->Frame(),
              BRect(step.bounds.left, step.bounds.top, step.bounds.right, step.bounds.bottom));
    EXPECT_EQ(w->Bounds().Width(), float(step.bounds.right - step.bounds.left));
  }
  // What the shrinking gave up is the desktop's again.
  const auto fb = standin::read_frame_buffer();
  // Pixel (600, 400) lay inside the first step's window and is outside the last one, which ends at
  // (479, 339). It must therefore show the desktop colour again.
  EXPECT_EQ(std::vector<uint8>(fb.bytes.begin() + 400 * fb.bytes_per_row + 600 * 4,
                               fb.bytes.begin() + 400 * fb.bytes_per_row + 601 * 4),
            standin::encode_color(standin::desktop_color(), fb.format, fb.bits_per_pixel));

  ASSERT_EQ(w->SetFullScreen(true), B_OK);
  w->take();
  w->ResizeTo(99, 49);
  // In full screen the new size changes nothing visible, so no notice may come. It shows up on the
  // return: 160 + 99 = 259 and 140 + 49 = 189.
  EXPECT_TRUE(w->take().empty());
  ASSERT_EQ(w->SetFullScreen(false), B_OK);
  const auto r = w->take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].bounds, (clipping_rect{160, 140, 259, 189}));
  close(w);
}

// The border and tab of the headless screen's look around the content: by the window type's
// look, and by the look set afterwards.
TEST_F(ServerTest, DecoratorFrameAddsTheBorderAndTabOfTheWindowsLook) {
  struct Case {
    window_type type;
    window_look look;
    BRect expected;
  };
  // Against the content (100, 100)-(419, 299), a border adds 5 pixels on every side, and the
  // titled look adds 27 at the top instead of 5. The third case has a titled type but no border,
  // so the look set later decides, not the type.
  for (const Case& c :
       {Case{B_TITLED_WINDOW, B_TITLED_WINDOW_LOOK, BRect(95, 73, 424, 304)},
        Case{B_BORDERED_WINDOW, B_BORDERED_WINDOW_LOOK, BRect(95, 95, 424, 304)},
        Case{B_TITLED_WINDOW, B_NO_BORDER_WINDOW_LOOK, BRect(100, 100, 419, 299)}}) {
    SCOPED_TRACE(testing::Message() << "window type " << c.type << ", look " << c.look);
    auto* w = new BWindow(BRect(100, 100, 419, 299), "decorated", c.type, 0);
    EXPECT_EQ(w->SetLook(c.look), B_OK);
    EXPECT_EQ(w->Look(), c.look);
    EXPECT_EQ(w->DecoratorFrame(), c.expected);
    w->Lock();
    w->Quit();
  }
  auto* w = new BWindow(BRect(100, 100, 419, 299), "borderless", B_NO_BORDER_WINDOW_LOOK,
                        B_FLOATING_ALL_WINDOW_FEEL, 0);
  EXPECT_EQ(w->DecoratorFrame(), BRect(100, 100, 419, 299));
  EXPECT_EQ(w->Feel(), B_FLOATING_ALL_WINDOW_FEEL);
  EXPECT_EQ(w->SetLook(window_look(2)), B_BAD_VALUE);
  w->Lock();
  w->Quit();
}

// The expected rectangles are compared as a list, so their order counts as well as the area they
// cover: rows from the top, and within a band from the left.
struct RegionCase {
  const char* name;
  std::vector<clipping_rect> covers;
  std::vector<clipping_rect> expected;  // window at (100, 100)-(419, 299)
};

class RegionTest : public ServerTest, public ::testing::WithParamInterface<RegionCase> {};

// Covers are added after the window is shown, so they lie above it. The region is read from the
// server's own state, not from a notice, and the covers are removed before the window closes.
TEST_P(RegionTest, VisibleRegionIsTheContentMinusCovers) {
  RecordingWindow* w = open(100, 100);
  std::vector<int32> covers;
  for (const clipping_rect& c : GetParam().covers)
    covers.push_back(standin::add_cover(c, kRed));
  EXPECT_EQ(standin::window_info(id_of("w"))->region, GetParam().expected);
  for (int32 c : covers)
    standin::remove_cover(c);
  close(w);
}

// The left_strip cover ends at column 418 and leaves a region one pixel wide; whole leaves an
// empty list. In overlapping, bands break at rows 150, 180, 200 and 230. In rows 180 to 199 the
// two covers join into one gap from column 150 to 229, which leaves 100 to 149 and 230 to 419.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RegionTest,
    ::testing::Values(
        RegionCase{"none", {}, {{100, 100, 419, 299}}}, RegionCase{"whole", {{0, 0, 639, 479}}, {}},
        RegionCase{"left_strip", {{0, 0, 418, 479}}, {{419, 100, 419, 299}}},
        RegionCase{"top_band", {{0, 0, 639, 149}}, {{100, 150, 419, 299}}},
        RegionCase{"corner", {{300, 250, 639, 479}}, {{100, 100, 419, 249}, {100, 250, 299, 299}}},
        RegionCase{"two_apart",
                   {{150, 0, 159, 479}, {200, 0, 209, 479}},
                   {{100, 100, 149, 299}, {160, 100, 199, 299}, {210, 100, 419, 299}}},
        RegionCase{"overlapping",
                   {{150, 150, 199, 199}, {180, 180, 229, 229}},
                   {{100, 100, 419, 149},
                    {100, 150, 149, 179},
                    {200, 150, 419, 179},
                    {100, 180, 149, 199},
                    {230, 180, 419, 199},
                    {100, 200, 179, 229},
                    {230, 200, 419, 229},
                    {100, 230, 419, 299}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The hook sleeps 100 ms before it sets the flag. If moving the window or adding a cover returned
// without waiting, the flag would still be false.
TEST_F(ServerTest, ChangesWaitForTheHookToReturn) {
  RecordingWindow* w = open(0, 0);
  w->take();
  w->hook_delay_ms = 100;
  w->hook_returned = false;
  standin::move_window(id_of("w"), 10, 10);
  EXPECT_TRUE(w->hook_returned);
  w->hook_returned = false;
  // The window now starts at (10, 10), so this small cover falls inside it and must change its
  // region; a cover outside would not test the wait.
  const int32 cover = standin::add_cover({10, 10, 15, 15}, kRed);
  EXPECT_TRUE(w->hook_returned);
  // Cleared before the cover goes and the window closes, so the notices those cause are not
  // slowed.
  w->hook_delay_ms = 0;
  standin::remove_cover(cover);
  close(w);
}

TEST_F(ServerTest, PaintsViewColourDesktopAndPaddingAroundTheWindow) {
  RecordingWindow* w = open(160, 140);
  const auto fb = standin::read_frame_buffer();
  const auto desktop =
      standin::encode_color(standin::desktop_color(), fb.format, fb.bits_per_pixel);
  const auto black = standin::encode_color(kBlack, fb.format, fb.bits_per_pixel);
  // Reads four bytes per pixel, so it holds for a 32-bit format. The points below are the window's
  // first and last pixels and their neighbours just outside, where an edge wrong by one would
  // show.
  auto at = [&](int32 x, int32 y) {
    const uint8* p = fb.bytes.data() + y * fb.bytes_per_row + x * 4;
    return std::vector<uint8>(p, p + 4);
  };
  EXPECT_EQ(at(160, 140), black);
  EXPECT_EQ(at(479, 339), black);
  EXPECT_EQ(at(159, 140), desktop);
  EXPECT_EQ(at(480, 339), desktop);
  EXPECT_EQ(fb.bytes[fb.bytes_per_row - 1], 0xA5);  // row padding
  // The window never writes through its direct pointer, so the frame buffer and the server's
  // painted picture must agree in every byte, padding included.
  EXPECT_EQ(fb.bytes, standin::read_painted().bytes);

  // Area given up is repainted with the desktop, area gained with the view colour.
  w->MoveTo(0, 0);
  const auto moved = standin::read_frame_buffer();
  // Pixel (479, 339) was the old bottom right corner. At (0, 0) the window ends at (319, 199), so
  // the desktop has it back.
  EXPECT_EQ(std::vector<uint8>(moved.bytes.begin() + 339 * moved.bytes_per_row + 479 * 4,
                               moved.bytes.begin() + 339 * moved.bytes_per_row + 480 * 4),
            desktop);
  EXPECT_EQ(std::vector<uint8>(moved.bytes.begin(), moved.bytes.begin() + 4), black);
  close(w);
}

TEST_F(ServerTest, MessagesRunOnTheWindowThreadAndHiddenWindowsGetNone) {
  RecordingWindow* w = open(0, 0);
  const int32 id = id_of("w");
  w->AddShortcut('f', B_COMMAND_KEY, new BMessage(kPing));
  // The shortcut needs its modifier key, so this press finds nothing. The next one has it, and the
  // capital F still matches the 'f' that was registered.
  EXPECT_FALSE(standin::press_shortcut(id, 'f', 0));
  EXPECT_TRUE(standin::press_shortcut(id, 'F', B_COMMAND_KEY));
  // Lets the window's thread finish the message first; pinged_on is a plain field and may only be
  // read once nothing is writing it.
  ASSERT_TRUE(standin::wait_idle(id));
  EXPECT_NE(w->pinged_on, std::thread::id());
  EXPECT_NE(w->pinged_on, std::this_thread::get_id());

  standin::post_message(id, kOther);
  ASSERT_TRUE(standin::wait_idle(id));
  const auto log = standin::events();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().kind, Event::base_message);
  EXPECT_EQ(log.back().code, kOther);

  w->Hide();
  // Hiding logs events of its own. They are cleared so that an empty log at the end proves that
  // the hidden window handled no message.
  standin::clear_events();
  standin::post_message(id, kOther);
  EXPECT_EQ(w->PostMessage(kOther), B_ERROR);
  ASSERT_TRUE(standin::wait_idle(id));
  EXPECT_TRUE(standin::events().empty());
  close(w);
}

TEST_F(ServerTest, CloseRequestDestroysTheWindowOnItsOwnThread) {
  RecordingWindow* w = open(0, 0);
  const int32 id = id_of("w");
  w->take();
  standin::request_close(id);
  // The request returns before the window has ended, so its existence is polled for about five
  // seconds. Nothing may touch w from here on, as its own thread deletes it.
  for (int i = 0; i < 5000 && standin::window_info(id); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(standin::window_info(id).has_value());
  EXPECT_NE(RecordingWindow::destroyed_on, std::thread::id());
  EXPECT_NE(RecordingWindow::destroyed_on, std::this_thread::get_id());
  const auto log = standin::events();
  auto destroyed = std::find_if(log.begin(), log.end(),
                                [](const Event& e) { return e.kind == Event::destroyed; });
  // The window's records went with it, so the stop notice has to be looked up in the server's log.
  // Its code also carries other state bits, hence the mask.
  auto stop = std::find_if(log.begin(), log.end(), [](const Event& e) {
    return e.kind == Event::notice && (e.code & B_DIRECT_MODE_MASK) == B_DIRECT_STOP;
  });
  EXPECT_NE(destroyed, log.end());
  EXPECT_NE(stop, log.end());
}

// Each rule of the platform, broken once: one line naming it, and a count of one.
struct RuleCase {
  const char* name;
  // A pointer to one counter in the server's rule counts, so a single test body can check
  // whichever rule a case breaks.
  uint64_t standin::RuleCounts::* rule;
  // Must end the window itself, because the test afterwards expects no window to be left.
  std::function<void(RecordingWindow*)> breach;  // given a shown window; ends it
};

// GoogleTest finds this by argument lookup and prints the case's name on failure instead of the
// struct's raw bytes. It has to stay in the same namespace as the type.
void PrintTo(const RuleCase& c, std::ostream* out) {
  *out << c.name;
}

class RuleTest : public ServerTest, public ::testing::WithParamInterface<RuleCase> {};

// A hook held until the server has given up on it: late whatever the deadline is.
void late_hook(RecordingWindow* w) {
  std::mutex gate;
  std::atomic<bool> returned{false};
  // Locked before the move, so the hook is sure to block. The move can then return only when the
  // server stops waiting, and returned is still false at that point.
  gate.lock();
  w->hook_returned = false;
  w->before_hook = [&] {
    std::lock_guard<std::mutex> wait(gate);
    returned = true;
  };
  standin::move_window(id_of("w"), 20, 20);
  EXPECT_FALSE(returned) << "the server waited for the hook";
  gate.unlock();
  // The hook may still be running after the server has given up on it. It uses gate and returned
  // from this stack frame, so they must outlive it, and before_hook must not be cleared under it.
  while (!w->hook_returned)
    std::this_thread::yield();
  w->before_hook = nullptr;
  w->Lock();
  w->Quit();
}

// The hook needs a lock whose holder asks the screen for its frame: the server answers only
// once it gives up on the hook, so the call is reported, not hung.
void screen_call_under_a_hook_lock(RecordingWindow* w) {
  std::mutex lock;
  std::atomic<bool> entered{false}, returned{false};
  w->hook_returned = false;
  w->before_hook = [&] {
    entered = true;
    std::lock_guard<std::mutex> wait(lock);
    returned = true;
  };
  lock.lock();
  // The move blocks until the hook is done or given up on, so it needs its own thread. This thread
  // holds the lock and waits for entered, which makes sure the hook is under way when the screen
  // is asked.
  std::thread mover([] { standin::move_window(id_of("w"), 20, 20); });
  while (!entered)
    std::this_thread::yield();
  BScreen screen(B_MAIN_SCREEN_ID);
  EXPECT_EQ(screen.Frame(), BRect(0, 0, 639, 479));
  // This thread still holds the lock, so the hook cannot have gone past it. An answer to Frame()
  // therefore means that the server had stopped waiting.
  EXPECT_FALSE(returned) << "answered while the hook waited";
  lock.unlock();
  mover.join();
  while (!w->hook_returned)
    std::this_thread::yield();
  w->before_hook = nullptr;
  w->Lock();
  w->Quit();
}

// A bitmap drawn into the window's view and then changed, or deleted, before the server's
// turn has drawn it. The screen is stepped, so the turn runs on this thread, at the step.
void bitmap_breach(RecordingWindow* w, bool changed) {
  standin::ScreenSettings s = standin::screen();
  s.stepped = true;
  standin::configure_screen(s);
  auto* bitmap = new BBitmap(BRect(0, 0, 15, 15), B_RGB32);
  w->Lock();
  w->view->DrawBitmapAsync(bitmap, BPoint(4, 4));
  w->Unlock();
  if (changed) {
    // A row is 64 bytes, so byte 17 belongs to pixel 4 of the first row, within the area waiting
    // to be drawn. The step then runs the turn that finds the change.
    static_cast<uint8*>(bitmap->Bits())[17] = 0xFF;
    standin::step_retraces(1);
  }
  // For a changed bitmap the draw is already done and the delete breaks nothing more. Otherwise no
  // step has run, so the delete comes while the draw is pending.
  delete bitmap;
  w->Lock();
  w->Quit();
}

TEST_P(RuleTest, IsReportedOnceAndCounted) {
  const bigtime_t deadline = standin::hook_deadline();
  // The value is in microseconds: 50 ms keeps the cases that wait for the server to give up short.
  // The old deadline is put back afterwards for later tests.
  standin::set_hook_deadline(50000);
  RecordingWindow* w = open(0, 0);
  ::testing::internal::CaptureStderr();
  // Capture starts after the window is open, so the text holds what the breach alone caused.
  // Counting newlines then shows that the rule was reported once and that nothing else was said.
  GetParam().breach(w);
  const std::string said = ::testing::internal::GetCapturedStderr();
  standin::set_hook_deadline(deadline);
  EXPECT_TRUE(rules::expect_rule_broken(GetParam().rule)) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("stand-in: rule broken: "), std::string::npos) << said;
  EXPECT_TRUE(standin::app_windows().empty());
}

// Each case breaks one rule and keeps the others: the window is locked before it is deleted, and
// the unlocked view call is followed by a proper Lock and Quit. A second breach would add a line
// and fail the count.
INSTANTIATE_TEST_SUITE_P(
    Rules, RuleTest,
    ::testing::Values(RuleCase{"delete_running_window",
                               &standin::RuleCounts::deleted_running_looper,
                               [](RecordingWindow* w) {
                                 w->Lock();
                                 delete w;
                               }},
                      RuleCase{"quit_unlocked", &standin::RuleCounts::quit_without_lock,
                               [](RecordingWindow* w) { w->Quit(); }},
                      RuleCase{"late_hook", &standin::RuleCounts::late_hook, late_hook},
                      RuleCase{"screen_call_under_a_hook_lock", &standin::RuleCounts::late_hook,
                               screen_call_under_a_hook_lock},
                      RuleCase{"view_call_unlocked", &standin::RuleCounts::view_without_lock,
                               [](RecordingWindow* w) {
                                 w->view->Sync();
                                 w->Lock();
                                 w->Quit();
                               }},
                      RuleCase{"bitmap_changed_before_drawn", &standin::RuleCounts::bitmap_changed,
                               [](RecordingWindow* w) { bitmap_breach(w, true); }},
                      RuleCase{"bitmap_deleted_while_pending", &standin::RuleCounts::bitmap_deleted,
                               [](RecordingWindow* w) { bitmap_breach(w, false); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Quit from another thread ends the window on its own thread and returns once it has; a
// window that was never shown is deleted at once. Neither breaks a rule.
TEST_F(ServerTest, QuitEndsTheWindowOnItsOwnThread) {
  RecordingWindow* shown = open(0, 0, "shown");
  // Cleared so that a window destroyed by an earlier test cannot satisfy the checks. They read the
  // id straight after Quit, so Quit must wait for the destructor.
  RecordingWindow::destroyed_on = {};
  shown->Lock();
  shown->Quit();
  EXPECT_NE(RecordingWindow::destroyed_on, std::thread::id());
  EXPECT_NE(RecordingWindow::destroyed_on, std::this_thread::get_id());
  auto* hidden = new RecordingWindow(BRect(0, 0, 9, 9), "never shown");
  hidden->Lock();
  hidden->Quit();
  // A window that was never shown has no running thread to end it, so the destructor runs on the
  // caller's.
  EXPECT_EQ(RecordingWindow::destroyed_on, std::this_thread::get_id());
  EXPECT_TRUE(standin::app_windows().empty());
}

// The mode's timing gives the screen's rate: exactly for whole hertz, within 1 ppm for any
// other, whatever the screen's size.
TEST_F(ServerTest, ScreenModeGivesTheRateAndNoRetraceFailsAtOnce) {
  struct Case {
    int32 width, height;
    double rate;
  };
  // Covers whole and fractional rates, very small screens, and sizes of 16384 in either direction,
  // where rounding the totals or the clock would hurt most.
  for (const Case c :
       {Case{640, 480, 60}, Case{640, 480, 144}, Case{640, 480, 1000}, Case{640, 480, 59.94},
        Case{1920, 1080, 143.856}, Case{320, 200, 60.0988}, Case{1, 1, 1.5}, Case{1, 1, 1.000001},
        Case{16384, 2, 9999.99}, Case{2, 16384, 10000}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.rate << " Hz");
    standin::ScreenSettings s = standin::screen();
    s.width = c.width;
    s.height = c.height;
    s.rate_hz = c.rate;
    // Retraces are on for the 60 Hz case alone, so the last check of the loop sees both a wait
    // that succeeds and waits that fail.
    s.retrace = c.rate == 60;
    standin::configure_screen(s);
    BScreen screen(B_MAIN_SCREEN_ID);
    display_mode mode;
    ASSERT_EQ(screen.GetMode(&mode), B_OK);
    EXPECT_GE(mode.timing.h_total, c.width);
    EXPECT_GE(mode.timing.v_total, c.height);
    // Widened before multiplying, because the product of two 16-bit totals can exceed an int.
    const uint64_t pixels = uint64_t(mode.timing.h_total) * mode.timing.v_total;
    // The pixel clock is in kHz, so times 1000 and divided by the pixels per frame it gives the
    // rate. With 500,000 pixels a clock of 30,000 gives exactly 60. Whole rates must divide with
    // no remainder; the relative check below covers the rest.
    if (c.rate == double(int64_t(c.rate))) {
      EXPECT_EQ(uint64_t(mode.timing.pixel_clock) * 1000 % pixels, 0u);
      EXPECT_EQ(uint64_t(mode.timing.pixel_clock) * 1000 / pixels, uint64_t(c.rate));
    }
    EXPECT_NEAR(mode.timing.pixel_clock * 1000.0 / double(pixels) / c.rate, 1.0, 1e-6);
    EXPECT_EQ(screen.WaitForRetrace(), c.rate == 60 ? B_OK : B_ERROR);
  }
}

TEST_F(ServerTest, WaitForRetraceFollowsTheClock) {
  BScreen screen(B_MAIN_SCREEN_ID);
  ASSERT_TRUE(screen.IsValid());
  EXPECT_EQ(screen.Frame(), BRect(0, 0, 639, 479));
  for (int i = 0; i < 5; ++i) {
    const uint64_t before = standin::retrace_count();
    ASSERT_EQ(screen.WaitForRetrace(), B_OK);
    // The count must have risen during the wait, so a call that returned at once with B_OK would
    // fail.
    EXPECT_GT(standin::retrace_count(), before);
  }
  const uint64_t before = standin::retrace_count();
  standin::wait_retraces(3);
  EXPECT_GE(standin::retrace_count(), before + 3);
}

TEST_F(ServerTest, UnservedFormatsAndWindowModeAreDescribedAsConfigured) {
  standin::ScreenSettings s = standin::screen();
  s.format = B_CMAP8;
  s.bits_per_pixel = 8;
  s.window_mode = false;
  standin::configure_screen(s);
  EXPECT_FALSE(BDirectWindow::SupportsWindowMode());
  RecordingWindow* w = open(0, 0);
  auto r = w->take();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].format, B_CMAP8);
  EXPECT_EQ(r[0].bits_per_pixel, 8u);
  // This format has one byte per pixel, so 640 bytes hold a row's pixels and the rest is padding.
  EXPECT_GT(r[0].bytes_per_row, 640);
  ASSERT_EQ(w->SetFullScreen(true), B_OK);
  EXPECT_NE(w->SetFullScreen(false), B_OK);  // no window mode to return to
  close(w);
}

TEST_F(ServerTest, RawNoticesReachTheHookAsMade) {
  RecordingWindow* w = open(0, 0);
  const int32 id = id_of("w");
  w->take();
  // Starts from the window's present notice and changes only the fields under test. The states are
  // compared whole, without the mode mask, so a flag added on delivery would show, and an empty
  // clip list must arrive as such.
  standin::Notice n = standin::current_notice(id);
  n.buffer_state = B_DIRECT_STOP;
  standin::deliver_notice(id, n);
  n.buffer_state = B_DIRECT_MODIFY;
  n.clips.clear();
  standin::deliver_notice(id, n);
  auto r = w->take();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].state, uint32{B_DIRECT_STOP});
  EXPECT_EQ(r[1].state, uint32{B_DIRECT_MODIFY});
  EXPECT_TRUE(r[1].clips.empty());
  close(w);
}

TEST_F(ServerTest, SnapshotWritesAPng) {
  SKIP_WITHOUT_PNG();
  RecordingWindow* w = open(0, 0);
  // The process id keeps test processes that run side by side from writing to the same file.
  const std::string path = ::testing::TempDir() + "snapshot-" + std::to_string(getpid()) + ".png";
  std::string error;
  ASSERT_TRUE(standin::write_snapshot(path, error)) << error;
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char magic[8] = {};
  EXPECT_EQ(std::fread(magic, 1, 8, f), 8u);
  std::fclose(f);
  // The eight bytes that open every PNG file; the test checks the kind of file, not the picture.
  EXPECT_EQ(std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8), 0);
  std::remove(path.c_str());
  // A path that cannot be opened must give false and an error that names the path.
  EXPECT_FALSE(standin::write_snapshot("/nonexistent/dir/x.png", error));
  EXPECT_NE(error.find("/nonexistent/dir/x.png"), std::string::npos);
  close(w);
}

class FrameBufferDeathTest : public ServerTest {};

TEST_F(FrameBufferDeathTest, WritesPastTheFrameBufferFault) {
  // This style starts the test afresh in a new process instead of going on from a fork, which
  // matters because the windows and the server have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RecordingWindow* w = open(0, 0);
  auto r = w->take();
  ASSERT_EQ(r.size(), 1u);
  // The first byte after the 480 rows, padding included. It is volatile so that the write cannot
  // be optimised away.
  auto* end = static_cast<volatile uint8*>(r[0].bits) + r[0].bytes_per_row * 480;
  EXPECT_DEATH(end[0] = 1, "");
  close(w);
}

// Titles are kept to their first 4096 bytes, cut where a character begins: at 4095 where a
// two-byte character straddles the limit, at 4096 where one starts there.
TEST_F(ServerTest, TitlesAreCutToWhatTheDisplayTakes) {
  const std::string head(4095, 't');
  // Bytes 4095 and 4096 hold one two-byte character, so the cut falls back to 4095. A leading "x"
  // moves it to start at 4096, which leaves 4096 whole bytes. The 16 MiB tail goes far past the
  // limit.
  const std::string huge = head + "\xc3\xa9" + std::string(16 << 20, 'u');
  RecordingWindow* w = open(0, 0, huge.c_str());
  // The stored title is shorter than the one given, so the window is found as the last in the list
  // and not by title.
  const int32 id = standin::app_windows().back();
  // Compared inside EXPECT_TRUE so that a failure prints the length and not thousands of
  // characters.
  EXPECT_TRUE(standin::window_info(id)->title == head) << standin::window_info(id)->title.size();
  w->SetTitle(("x" + huge).c_str());
  EXPECT_TRUE(standin::window_info(id)->title == "x" + head)
      << standin::window_info(id)->title.size();
  w->SetTitle(("\xc3\xa9" + head).c_str());
  EXPECT_TRUE(standin::window_info(id)->title == "\xc3\xa9" + head.substr(0, 4094))
      << standin::window_info(id)->title.size();
  w->SetTitle("short");
  EXPECT_EQ(standin::window_info(id)->title, "short");
  close(w);
}

// A display that goes away ends the application once a window is shown: the window's stop
// notice, then status 0, even where the window refuses to quit. Before any window is shown
// it is one line, and no window shows.
class DisplayLossDeathTest : public ServerTest {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ServerTest::SetUp();
  }
};

// Says "stopped" when its stop notice comes, and refuses every quit request.
class StubbornWindow : public RecordingWindow {
 public:
  StubbornWindow() : RecordingWindow(BRect(0, 0, 99, 99), "stubborn") {}
  // Does not call the recording hook, so take() stays empty for this window. The start notice
  // prints nothing, which leaves one line for the tests to match.
  void DirectConnected(direct_buffer_info* info) override {
    if ((info->buffer_state & B_DIRECT_MODE_MASK) == B_DIRECT_STOP)
      std::fputs("stopped\n", stderr);
  }
  bool QuitRequested() override { return false; }
};

[[noreturn]] void lose_display_while_shown() {
  (new StubbornWindow)->Show();
  standin::lose_display();
  // Reached only if losing the display returns; the status differs from the expected 0, so the
  // test fails.
  std::exit(6);
}

[[noreturn]] void lose_display_before_shown() {
  standin::lose_display();
  auto* w = new StubbornWindow;
  w->Show();
  // Read before Quit, which deletes the window. The exit status carries the answer: 3 for still
  // hidden, 4 for shown.
  const bool hidden = w->IsHidden();
  w->Lock();
  w->Quit();
  std::exit(hidden ? 3 : 4);
}

TEST_F(DisplayLossDeathTest, EndsTheApplicationOnceAWindowIsShown) {
  EXPECT_EXIT(lose_display_while_shown(), ::testing::ExitedWithCode(0), "^stopped\n$");
  EXPECT_EXIT(lose_display_before_shown(), ::testing::ExitedWithCode(3),
              "^zelvo: the display is gone \\([^\n]*\\)\n$");
}

// What a drawing thread waits for on the server while it holds its window's lock.
struct ServerWait {
  const char* name;
  std::function<void(BView*, BBitmap*)> wait;
  // The test loses the display once the thread waits for the retrace; otherwise the thread
  // waits about 50 ms into the loss, when the server's thread is taking the windows down.
  bool waits_for_retrace;
};

void PrintTo(const ServerWait& w, std::ostream* out) {
  *out << w.name;
}

// The first four waits end with a retrace, which never comes on a stepped screen. The retrace wait
// must end with B_ERROR; any other result prints a line that spoils the expected output. Asking
// for the frame needs no retrace, so that case is timed by the delay.
const ServerWait kServerWaits[] = {
    {"Sync",
     [](BView* v, BBitmap* b) {
       v->DrawBitmapAsync(b);
       v->Sync();
     },
     true},
    {"DrawBitmap", [](BView* v, BBitmap* b) { v->DrawBitmap(b); }, true},
    {"WindowSync",
     [](BView* v, BBitmap* b) {
       v->DrawBitmapAsync(b);
       v->Window()->Sync();
     },
     true},
    {"WaitForRetrace",
     [](BView*, BBitmap*) {
       if (BScreen().WaitForRetrace() != B_ERROR)
         std::fputs("the retrace came\n", stderr);
     },
     true},
    {"ScreenFrame", [](BView*, BBitmap*) { BScreen().Frame(); }, false},
};

// On a stepped screen no retrace comes unless the test steps: the thread waits until the
// display is lost, holding the lock the windows' teardown then takes. The alarm turns a
// hang into a failure.
[[noreturn]] void lose_display_while_waiting(const ServerWait& w) {
  alarm(20);
  standin::ScreenSettings s = test_screen();
  s.stepped = true;
  standin::configure_screen(s);
  auto* window = new StubbornWindow;
  window->Show();
  BView* view = window->view;
  auto* bitmap = new BBitmap(BRect(0, 0, 15, 15), B_RGB32);
  std::atomic<bool> locked{false};
  std::atomic<bool> losing{false};
  // Detached because the process ends while the thread may still be running. The captured locals
  // stay valid, since this function leaves only by ending the process.
  std::thread([&] {
    window->Lock();
    locked = true;
    while (!w.waits_for_retrace && !losing)
      std::this_thread::yield();
    if (!w.waits_for_retrace)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    w.wait(view, bitmap);
    // Printed while the lock is still held. The teardown needs that lock before it can deliver the
    // stop, so "returned" must come before "stopped".
    std::fputs("returned\n", stderr);
    window->Unlock();
  }).detach();
  // The loss may start only once the other thread has the lock, or the teardown could take it
  // first and the case would test nothing.
  while (!locked)
    std::this_thread::yield();
  if (w.waits_for_retrace)
    standin::wait_retrace_waiter();
  losing = true;
  standin::lose_display();
  std::exit(6);
}

class WaitOnLostDisplayDeathTest : public DisplayLossDeathTest,
                                   public ::testing::WithParamInterface<ServerWait> {};

TEST_P(WaitOnLostDisplayDeathTest, EndsAndTheApplicationEnds) {
  // The pattern fixes the whole output and its order: the wait ends, then the stop notice comes,
  // then the process exits with 0. A hang ends by the alarm's signal, which is not an exit with 0.
  EXPECT_EXIT(lose_display_while_waiting(GetParam()), ::testing::ExitedWithCode(0),
              "^returned\nstopped\n$");
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitOnLostDisplayDeathTest, ::testing::ValuesIn(kServerWaits),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
