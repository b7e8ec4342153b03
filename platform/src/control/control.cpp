// The control interface: thin calls into the server.
#include "server/server.h"
#include "server/server_pixel_layouts.h"

#include <standin/Control.h>

#include <algorithm>
#include <future>

namespace standin {

namespace {

Server& server() {
  return Server::get();
}

// Runs `action` on the window's core when the window still exists.
template <typename Action>
auto with_window(int32 id, Action action) -> decltype(action(std::declval<WindowCore&>())) {
  auto core = server().windows().find(id);
  // An id with no window gives a value-initialised result of the action's type: false from
  // press_shortcut and wait_idle, a default Notice from current_notice, nothing from a void
  // action. Callers cannot tell that false from one the action itself returned.
  if (!core)
    return decltype(action(*core))();
  return action(*core);
}

}  // namespace

uint32 format_bits_per_pixel(color_space format) {
  // An unknown format yields 0, and default_bits_per_pixel is asked only about known ones.
  return is_known_format(format) ? default_bits_per_pixel(format) : 0;
}

void configure_screen(const ScreenSettings& settings) {
  server().configure_screen(settings);
}
ScreenSettings screen() {
  return server().screen();
}
std::string display_name() {
  return server().display_name();
}

FrameBufferCopy read_frame_buffer() {
  return server().buffers().copy(Buffers::Which::front);
}
FrameBufferCopy read_back_buffer() {
  return server().buffers().copy(Buffers::Which::back);
}
FrameBufferCopy read_painted() {
  return server().buffers().copy(Buffers::Which::painted);
}
rgb_color desktop_color() {
  return kDesktopColor;
}

std::vector<uint8> encode_color(rgb_color color, color_space format, uint32 bits_per_pixel) {
  // Bits round up to whole bytes: 15 gives (15 + 7) / 8 = 2, 24 gives 3, and 0 gives an empty
  // vector. encode_pixel receives this byte count, not the bits.
  std::vector<uint8> bytes((bits_per_pixel + 7) / 8);
  encode_pixel(color, format, bytes.size(), bytes.data());
  return bytes;
}

std::vector<int32> app_windows() {
  return server().windows().ids();
}

std::optional<WindowInfo> window_info(int32 window) {
  auto core = server().windows().find(window);
  // Unlike with_window, this keeps a missing window apart from a real answer.
  if (!core)
    return std::nullopt;
  return server().windows().info(*core);
}

int32 add_cover(clipping_rect frame, rgb_color color) {
  return server().windows().add_cover(frame, color);
}
void move_cover(int32 cover, clipping_rect frame) {
  server().windows().move_cover(cover, frame);
}
void remove_cover(int32 cover) {
  server().windows().remove_cover(cover);
}

bool press_shortcut(int32 window, uint32 key, uint32 modifiers) {
  return with_window(
      window, [&](WindowCore& c) { return server().messages().press_shortcut(c, key, modifiers); });
}

void post_message(int32 window, uint32 what) {
  // The status from post is dropped here; post_to in control_input.cpp reports it.
  server().messages().post(window, std::make_unique<BMessage>(what));
}

void request_close(int32 window) {
  post_message(window, B_QUIT_REQUESTED);
}

// On the server's thread, as a display's loss is, so that a program's thread waiting on the
// server meanwhile meets what it would meet there.
void lose_display() {
  const char* why = "lost through the control interface";
  if (!server().connected()) {
    server().windows().end_after_loss(why);
    return;
  }
  std::promise<void> ended;
  std::future<void> done = ended.get_future();
  server().messages().post_task([&] {
    server().windows().end_after_loss(why);
    ended.set_value();
  });
  // The task holds why and ended by reference, so this frame has to stay alive until the task has
  // used them. The caller goes on only after end_after_loss has returned.
  done.wait();
}

void move_window(int32 window, int32 left, int32 top) {
  // The move runs on the calling thread, whereas the SDL display leaves its moves to a posted
  // task.
  with_window(window, [&](WindowCore& c) { server().windows().move(c, left, top); });
}

Notice current_notice(int32 window) {
  return with_window(window, [&](WindowCore& c) { return server().handshake().current_notice(c); });
}

void deliver_notice(int32 window, const Notice& notice) {
  with_window(window, [&](WindowCore& c) { server().handshake().deliver_raw(c, notice); });
}

void delay_start_notice(bigtime_t microseconds) {
  server().handshake().delay_start(microseconds);
}

void move_pointer(int32 x, int32 y, uint32 steps) {
  Pointer& pointer = server().pointer();
  const PointerPosition from = pointer.position();
  // Zero steps would skip the loop and leave the pointer where it was; one step goes straight to
  // the target.
  steps = std::max<uint32>(steps, 1);
  for (uint32 i = 1; i <= steps; ++i) {
    // Each point is worked out from the start, so rounding does not build up and the last step
    // lands exactly on the target: from 10 to 20 in 4 steps gives 12, 15, 17, 20. The 64-bit type
    // keeps the difference from overflowing and the division signed, which leftward moves need.
    const int64_t px = from.x + (int64_t{x} - from.x) * i / steps;
    const int64_t py = from.y + (int64_t{y} - from.y) * i / steps;
    // The buttons are read again at each step, so a change made during the move is passed on.
    pointer.move_to(static_cast<int32>(px), static_cast<int32>(py), pointer.buttons(), 0);
    if (server().software_cursor())
      server().retrace().wait_turn();
  }
}

PointerPosition pointer_position() {
  return server().pointer().position();
}

CursorImage cursor_image() {
  return Pointer::arrow();
}

std::optional<clipping_rect> cursor_rect() {
  return server().buffers().cursor_rect();
}

std::vector<Event> events() {
  return server().log().events();
}
void clear_events() {
  server().log().clear();
}
EventLogUse event_log_use() {
  return server().log().use();
}

uint64_t retrace_count() {
  return server().retrace().count();
}
void wait_retraces(uint32 n) {
  server().retrace().wait_for(n);
}
bool step_retraces(uint32 n) {
  return server().retrace().step(n);
}
bool wait_retrace_waiter(int32 timeout_ms) {
  return server().retrace().wait_for_waiter(timeout_ms);
}

bool wait_idle(int32 window, int32 timeout_ms) {
  // A missing window gives false at once, without waiting for timeout_ms.
  return with_window(window,
                     [&](WindowCore& c) { return server().messages().wait_idle(c, timeout_ms); });
}

bool write_snapshot(const std::string& path, std::string& error) {
  return server().retrace().write_snapshot(path, error);
}

void set_hook_deadline(bigtime_t microseconds) {
  server().handshake().set_deadline(microseconds);
}
bigtime_t hook_deadline() {
  return server().handshake().deadline();
}

}  // namespace standin
