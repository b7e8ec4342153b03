// Control interface of the in-process display server, for tests and tools.
//
// Every call that changes something returns only after the hooks of the notices it caused
// have returned. Windows are named by the ids returned from app_windows() / add_cover().
#pragma once

#include <DirectWindow.h>
#include <GraphicsDefs.h>
#include <Rect.h>
#include <SupportDefs.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// The virtual screen.
struct ScreenSettings {
  int32 width = 640;
  int32 height = 480;
  color_space format = B_RGB32;
  uint32 bits_per_pixel = 0;  // 0: the format's own (32, 24, 16, 16; 8 for anything else)
  bool window_mode = true;    // false: direct access only in full screen
  // The server draws the cursor itself, into the frame buffer ("software-cursor"), as where
  // the graphics driver has no cursor of its own; otherwise the frame buffer never holds it.
  bool software_cursor = false;
  // false ("no-direct"): the server has no frame buffer to give; a BDirectWindow is an
  // ordinary window that never gets DirectConnected, and SetFullScreen fails.
  bool direct = true;
  double rate_hz = 60;  // may be fractional (59.94); the mode's timing gives it within 1 ppm
  bool retrace = true;  // false ("no-retrace"): WaitForRetrace returns B_ERROR at once
  // The headless screen's stepped mode: its retraces, and the platform's clock as Zelvo
  // reads it (system_time, snooze_until), advance only through step_retraces(). The
  // stand-in's own deadlines, snooze() and the timeouts of semaphores and WaitForRetrace keep
  // host time. Ignored by the sdl display.
  bool stepped = false;
};

// Parses a ZELVO_SCREEN value over `settings` (items it names replace the defaults).
// On failure returns false with a one-line reason in `error`.
bool parse_screen_setting(const char* text, ScreenSettings& settings, std::string& error);

// Bits per pixel of a format code, as the frame buffer stores it (0 when unknown).
uint32 format_bits_per_pixel(color_space format);

// Sets the screen. Before the display is opened this replaces what ZELVO_SCREEN says and
// forces the headless display; afterwards it changes the live screen (size, format, window
// mode, rate), replacing the frame buffer and notifying connected windows.
void configure_screen(const ScreenSettings& settings);
// The screen in use (bits_per_pixel filled in).
ScreenSettings screen();

// The name of the display in use ("headless" or "sdl"), empty before it is opened.
std::string display_name();

// The frame buffer as the server holds it: height rows of bytes_per_row bytes each
// (the row padding included).
struct FrameBufferCopy {
  int32 width = 0;
  int32 height = 0;
  int32 bytes_per_row = 0;
  uint32 bits_per_pixel = 0;
  color_space format = B_NO_COLOR_SPACE;
  std::vector<uint8> bytes;
};
// Reads the frame buffer (the front buffer). Read it only while no frame is being drawn.
FrameBufferCopy read_frame_buffer();
// The server's back buffer: everything the server draws (desktop, covering windows, view
// colours, bitmaps drawn into views), always B_RGB32 (B, G, R, 0), rows of 4 x width bytes.
// Direct windows' drawing and the cursor are never in it. Changed areas are copied to the
// front buffer in the screen's format, except where connected direct windows draw.
FrameBufferCopy read_back_buffer();
// The back buffer as the frame buffer holds it: in the screen's format, with the frame
// buffer's row padding; windows' direct drawing and the cursor are not in it.
FrameBufferCopy read_painted();
// The colour the desktop is painted with.
rgb_color desktop_color();
// The bytes of one pixel of `color` in the screen's format, as the server paints it.
std::vector<uint8> encode_color(rgb_color color, color_space format, uint32 bits_per_pixel);

// Windows of the application (BWindow objects), in z-order from bottom to top.
std::vector<int32> app_windows();
struct WindowInfo {
  int32 id = 0;
  std::string title;
  clipping_rect frame = {};  // content area in screen coordinates
  bool shown = false;
  bool full_screen = false;
  bool direct = false;
  bool connected = false;             // direct access started and not stopped
  std::vector<clipping_rect> region;  // the visible region last notified
};
std::optional<WindowInfo> window_info(int32 window);

// Covering windows: plain rectangles of one colour above every application window
// (but below a full-screen one).
int32 add_cover(clipping_rect frame, rgb_color color);
void move_cover(int32 cover, clipping_rect frame);
void remove_cover(int32 cover);

// Input. press_shortcut returns whether a shortcut of the window matched.
bool press_shortcut(int32 window, uint32 key, uint32 modifiers);
void post_message(int32 window, uint32 what);
void request_close(int32 window);  // the user's close button: posts B_QUIT_REQUESTED
// The host's display goes away (its connection lost, its window destroyed), taken on the
// server's thread as a display's loss is: every wait on the server ends, and with a window
// shown the application ends with status 0 after its windows' teardown; before that one
// line says so, this returns, and windows are no longer shown.
void lose_display();
void move_window(int32 window, int32 left, int32 top);  // content origin, as the user drags

// The screen's pointer. move_pointer goes from where the pointer is to (x, y), held on the
// screen, in `steps` equal steps, as a hand moves it: each step sends B_MOUSE_MOVED to the
// shown windows (the views get B_ENTERED_VIEW, B_INSIDE_VIEW, B_EXITED_VIEW, or
// B_OUTSIDE_VIEW with B_POINTER_EVENTS), and on a software-cursor screen that is not
// stepped waits until the server's next turn at a retrace has drawn the cursor there. The
// pointer starts in the middle of the screen.
struct PointerPosition {
  int32 x = 0;
  int32 y = 0;
};
void move_pointer(int32 x, int32 y, uint32 steps = 1);
PointerPosition pointer_position();

// The cursor the server draws on a software-cursor screen: width x height colours, row after
// row, with alpha; its hot spot (hot_x, hot_y) is at the pointer. At each retrace where it
// moved or changed, the server writes the back buffer's pixels back to the front where it
// was, then writes the whole rectangle where it goes: each channel of each pixel is
// (cursor x alpha + back x (255 - alpha) + 127) / 255 over the back buffer's pixel there,
// in the screen's format. There is no cursor where the application hides it, in full-screen
// direct mode, and over a view whose view cursor is B_CURSOR_ID_NO_CURSOR.
struct CursorImage {
  int32 width = 0;
  int32 height = 0;
  int32 hot_x = 0;
  int32 hot_y = 0;
  std::vector<rgb_color> pixels;
};
CursorImage cursor_image();
// Where the frame buffer holds the cursor (cut to the screen); none when it holds none.
std::optional<clipping_rect> cursor_rect();

// Keyboard, mouse and activation, posted to the window as the display's input is (the
// window's shortcuts are matched when it handles them). False when the window is gone or
// hidden.
struct KeyInput {
  uint32 key = 0;     // the raw key number
  std::string bytes;  // the character, UTF-8; empty for a key without one (unmapped)
  uint32 modifiers = 0;
  bool repeat = false;
  int32 raw_char = -1;  // the character without modifiers; -1: the first byte, lower case
};
bool key_down(int32 window, const KeyInput& key);
bool key_up(int32 window, const KeyInput& key);
bool modifiers_changed(int32 window, uint32 modifiers, uint32 old_modifiers);
struct MouseInput {
  int32 x = 0;  // screen coordinates
  int32 y = 0;
  uint32 buttons = 0;  // held after the event
  uint32 modifiers = 0;
  int32 clicks = 1;  // mouse down only
};
bool mouse_moved(int32 window, const MouseInput& mouse);
bool mouse_down(int32 window, const MouseInput& mouse);
bool mouse_up(int32 window, const MouseInput& mouse);
bool mouse_wheel(int32 window, float delta_x, float delta_y);
bool activate_window(int32 window, bool active);

// A notice of the caller's making, delivered through the window's connection thread.
struct Notice {
  uint32 buffer_state = B_DIRECT_MODIFY;
  void* bits = nullptr;
  int32 bytes_per_row = 0;
  uint32 bits_per_pixel = 0;
  color_space pixel_format = B_NO_COLOR_SPACE;
  clipping_rect window_bounds = {};
  std::vector<clipping_rect> clips;
};
// What the server would describe to the window now.
Notice current_notice(int32 window);
void deliver_notice(int32 window, const Notice& notice);
// The next start notice of a direct window comes this long after the change that brings it
// (Show returns without it; changes meanwhile bring the window no notice), then as a start
// notice of the window as it is by then.
void delay_start_notice(bigtime_t microseconds);

// The server's event log.
struct Event {
  enum Kind {
    notice,        // code: buffer_state; clips, bounds, format: the record's
    mode_switch,   // code: 1 into full screen, 0 out of it
    base_message,  // code: the message's what, dropped by the base MessageReceived
    shown,
    hidden,
    destroyed,
    slow_hook,  // a hook missed the deadline (counted in rule_counts() too)
  };
  Event(Kind k, int32 w, uint32 c = 0) : kind(k), window(w), code(c) {}
  Kind kind;
  int32 window;
  uint32 code = 0;
  color_space format = B_NO_COLOR_SPACE;
  clipping_rect bounds = {};
  std::vector<clipping_rect> clips;
};
// The latest events, oldest first. The log keeps at most `capacity` events: when it is full
// the oldest is dropped and counted.
std::vector<Event> events();
// Empties the log and resets its count of dropped events.
void clear_events();
struct EventLogUse {
  size_t events = 0;     // kept now
  size_t capacity = 0;   // most events kept
  uint64_t dropped = 0;  // dropped since the log was last cleared
  size_t bytes = 0;      // memory the kept events hold
};
EventLogUse event_log_use();

// Retraces.
uint64_t retrace_count();
// Returns after n more retraces of the display.
void wait_retraces(uint32 n);
// The stepped mode: n retraces, one after the other, each moving the platform's clock to
// its time (the screen's open + k periods, k counted from the start of the stepped mode or
// the latest change of rate). False, with nothing done, when the screen is not stepped.
bool step_retraces(uint32 n);
// Waits until a thread waits for the next retrace (on a screen without one: sleeps in
// snooze_until for a time the stepped clock has not reached); false when none does within
// timeout_ms. Stepping after it, the step is the one that thread waits for.
bool wait_retrace_waiter(int32 timeout_ms = 5000);
// Waits until the window's message queue is empty and no message is being handled;
// false when it does not happen within timeout_ms (or the window is gone).
bool wait_idle(int32 window, int32 timeout_ms = 5000);

// The platform's rules. Each breach prints one line naming the rule and the call and is
// counted here, apart from the event log; counts are never dropped.
struct RuleCounts {
  uint64_t deleted_running_looper = 0;  // delete of a looper or window whose loop runs
  uint64_t quit_without_lock = 0;       // Quit() by a thread that does not hold the lock
  uint64_t late_hook = 0;               // a DirectConnected that missed the deadline
  // A view's call (DrawBitmap*, Sync, SetViewCursor, SetViewColor, ...) by a thread that
  // does not hold its window's lock, once the window's loop runs.
  uint64_t view_without_lock = 0;
  // A bitmap whose pixels changed between DrawBitmapAsync and the server's drawing of it.
  uint64_t bitmap_changed = 0;
  uint64_t bitmap_deleted = 0;  // a bitmap deleted while a draw of it is pending
  uint64_t total() const {
    return deleted_running_looper + quit_without_lock + late_hook + view_without_lock +
           bitmap_changed + bitmap_deleted;
  }
};
RuleCounts rule_counts();
void reset_rule_counts();

// How long the server waits for a DirectConnected hook before it goes on with the change
// (ZELVO_HOOK_DEADLINE in seconds; 0.5 s by default, as on the platform).
void set_hook_deadline(bigtime_t microseconds);
bigtime_t hook_deadline();

// Failures the platform may show, made to happen once: the next call of that kind fails.
enum class Failure {
  spawn_thread,  // spawn_thread returns B_NO_MORE_THREADS
  show,          // Show starts the window's loop but the server does not show the window
  full_screen,   // SetFullScreen is refused with B_ERROR
};
void fail_next(Failure failure);

// Writes a PNG of the screen as the display shows it; false with a reason on failure.
bool write_snapshot(const std::string& path, std::string& error);

}  // namespace standin
