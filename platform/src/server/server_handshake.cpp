// The direct-window handshake: each window's connection thread, the notices a change
// brings, their delivery with the hook's deadline, and the screen queries that wait until
// no hook is being waited for.
#include "server/server_handshake.h"

#include "server/server.h"
#include "server/server_rules.h"
#include "server/server_threads.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace standin {

namespace {

// A record as the hook receives it, its clip list sized for the notice's rectangles.
std::shared_ptr<direct_buffer_info> make_record(const Notice& notice) {
  const size_t count = notice.clips.size();
  // The record type already has room for one rectangle, so only those past the first add to the
  // size: three clips add two, while one or none adds nothing.
  const size_t size =
      sizeof(direct_buffer_info) + (count > 1 ? count - 1 : 0) * sizeof(clipping_rect);
  auto* info = static_cast<direct_buffer_info*>(std::calloc(1, size));
  if (info == nullptr)
    std::abort();
  info->buffer_state = static_cast<direct_buffer_state>(notice.buffer_state);
  info->bits = notice.bits;
  info->bytes_per_row = notice.bytes_per_row;
  info->bits_per_pixel = notice.bits_per_pixel;
  info->pixel_format = notice.pixel_format;
  info->layout = B_BUFFER_NONINTERLEAVED;
  info->orientation = B_BUFFER_TOP_TO_BOTTOM;
  info->clip_list_count = static_cast<uint32>(count);
  info->window_bounds = notice.window_bounds;
  info->clip_bounds = bounding_box(notice.clips);
  std::copy(notice.clips.begin(), notice.clips.end(), info->clip_list);
  // The memory came from calloc, so the deleter has to be free rather than delete.
  return std::shared_ptr<direct_buffer_info>(info, std::free);
}

// The notice that brings a window's connection from what it was last told to what it shows
// now; 0 when none is due.
uint32 notice_state(const Stacking::Direct& d, bool buffer_replaced) {
  if (!d.was.connected)
    return d.wanted ? uint32{B_DIRECT_START | B_BUFFER_RESET} : 0u;
  if (!d.wanted)
    return B_DIRECT_STOP;
  const clipping_rect& was = d.was.bounds;
  const bool moved = d.bounds.left != was.left || d.bounds.top != was.top;
  const bool resized = d.bounds.right - d.bounds.left != was.right - was.left ||
                       d.bounds.bottom - d.bounds.top != was.bottom - was.top;
  // A new size is new clipping too, even where the visible part stays the same.
  const bool clipped = d.region != d.was.region || resized;
  if (!moved && !clipped && !buffer_replaced)
    return 0;
  return B_DIRECT_MODIFY | (clipped ? uint32{B_CLIPPING_MODIFIED} : 0u) |
         (moved ? uint32{B_BUFFER_MOVED} : 0u) |
         (resized || buffer_replaced ? uint32{B_BUFFER_RESIZED} : 0u) |
         (buffer_replaced ? uint32{B_BUFFER_RESET} : 0u);
}

}  // namespace

void Handshake::start_connection(WindowCore& core, BDirectWindow* direct) {
  fServer.windows().set_direct(core, direct);
  WindowCore::Connection* c = &core.connection;
  c->thread = start_thread([c, direct] {
    std::unique_lock<std::mutex> lock(c->mutex);
    for (;;) {
      c->cv.wait(lock, [c] { return !c->notices.empty() || c->quit; });
      if (c->notices.empty())
        return;
      std::shared_ptr<direct_buffer_info> info = std::move(c->notices.front());
      c->notices.pop_front();
      lock.unlock();
      direct->DirectConnected(info.get());
      info.reset();
      lock.lock();
      ++c->done;
      c->cv.notify_all();
    }
  });
}

void Handshake::stop_connection(WindowCore& core) {
  WindowCore::Connection& c = core.connection;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    c.quit = true;
    c.cv.notify_all();
  }
  if (c.thread.joinable())
    c.thread.join();
  fServer.windows().set_direct(core, nullptr);
}

void Handshake::commit(bool buffer_replaced) {
  struct Work {
    std::shared_ptr<WindowCore> core;
    uint32 state;
    Region region;
    clipping_rect bounds;
    Region lost;  // area the window gives up, painted after its hook
  };
  Stacking stacking = fServer.windows().stacking();
  std::vector<Work> work;
  for (Stacking::Direct& d : stacking.directs) {
    const uint32 state = notice_state(d, buffer_replaced);
    if (state == 0)
      continue;
    if ((state & B_DIRECT_MODE_MASK) == B_DIRECT_START && start_waits(*d.core))
      continue;
    Region lost = d.was.connected && !buffer_replaced ? subtract(d.was.region, d.region) : Region{};
    work.push_back({d.core, state, std::move(d.region), d.bounds, std::move(lost)});
  }
  // Paint what changed hands now (the view colour over area a window is about to be given),
  // except area a connected window still draws into: that waits for its hook.
  const std::shared_ptr<FrameBuffer> buffer = fServer.buffers().restack(
      std::move(stacking.owned), fServer.windows().drawing(), buffer_replaced);

  // Stops first, so that area moving between windows is given up before it is given.
  std::stable_sort(work.begin(), work.end(), [](const Work& a, const Work& b) {
    return (a.state & B_DIRECT_MODE_MASK) == B_DIRECT_STOP &&
           (b.state & B_DIRECT_MODE_MASK) != B_DIRECT_STOP;
  });
  for (Work& w : work) {
    Notice notice;
    notice.buffer_state = w.state;
    notice.bits = buffer->bits();
    notice.bytes_per_row = buffer->bytes_per_row();
    notice.bits_per_pixel = buffer->bits_per_pixel();
    notice.pixel_format = buffer->format();
    notice.window_bounds = w.bounds;
    notice.clips = w.region;
    deliver(*w.core, make_record(notice));
    const bool connected = (w.state & B_DIRECT_MODE_MASK) != B_DIRECT_STOP;
    fServer.windows().set_notified(*w.core, {connected, connected ? std::move(w.region) : Region{},
                                             w.bounds, connected ? buffer : nullptr});
  }

  // Area given up by a window, now that its hook has returned.
  const std::vector<int32> drawing = fServer.windows().drawing();
  for (const Work& w : work) {
    if (!w.lost.empty())
      fServer.buffers().paint_given_up(buffer, w.core->id, w.lost, drawing);
  }
  if (Display* display = fServer.display())
    display->windows_changed();
}

bool Handshake::start_waits(WindowCore& core) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  const bigtime_t now_us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  if (const bigtime_t delay = fStartDelay.exchange(0); delay > 0) {
    core.start_after = now_us + delay;
    const auto when =
        std::chrono::steady_clock::time_point(std::chrono::microseconds(core.start_after));
    // The server lives as long as the process, and so may this thread.
    start_thread([this, when] {
      std::this_thread::sleep_until(when);
      if (fServer.gone())
        return;
      const auto change = begin_change();
      commit(false);
    }).detach();
  }
  return core.start_after > now_us;
}

// Waits for the hook at most the deadline; after that the server goes on with the change,
// as the platform does, and the record stays with the connection thread until its hook
// returns.
void Handshake::deliver(WindowCore& core, std::shared_ptr<direct_buffer_info> info) {
  Event event{Event::notice, core.id, info->buffer_state};
  event.format = info->pixel_format;
  event.bounds = info->window_bounds;
  event.clips.assign(info->clip_list, info->clip_list + info->clip_list_count);
  fServer.log().add(std::move(event));

  if ((info->buffer_state & B_DIRECT_MODE_MASK) != B_DIRECT_STOP)
    fServer.retrace().drawing_may_start();
  WindowCore::Connection& c = core.connection;
  std::unique_lock<std::mutex> lock(c.mutex);
  if (!c.thread.joinable() || c.quit)
    return;
  c.notices.push_back(std::move(info));
  const uint64_t ticket = ++c.posted;
  c.cv.notify_all();
  {
    std::lock_guard<std::mutex> wait(fHookWaitLock);
    ++fHooksWaitedFor;
  }
  const bigtime_t deadline = fDeadline.load();
  const bool returned =
      c.cv.wait_for(lock, std::chrono::microseconds(deadline), [&] { return c.done >= ticket; });
  lock.unlock();
  {
    std::lock_guard<std::mutex> wait(fHookWaitLock);
    --fHooksWaitedFor;
    fHookWaitCv.notify_all();
  }
  if (returned)
    return;
  char call[160];
  std::snprintf(call, sizeof call,
                "DirectConnected of window %d did not return within %.3f s; the server goes on",
                static_cast<int>(core.id), static_cast<double>(deadline) / 1e6);
  report_rule(Rule::late_hook, call);
  fServer.log().add({Event::slow_hook, core.id});
}

// Where the server's thread does not answer before the server is gone (it may be taking the
// windows down after a loss, waiting for a window's lock the asker holds), the asker answers
// itself. The answer runs under fAnswerLock, so it is given once, by one of the two.
void Handshake::ask_server(const std::function<void()>& answer) {
  if (!fServer.connected() || fServer.gone() || fServer.messages().on_task_thread()) {
    answer();
    return;
  }
  struct Asked {
    bool answered = false;
    bool abandoned = false;  // by the asker: `answer` is gone with its frame
  };
  const auto asked = std::make_shared<Asked>();
  fServer.messages().post_task([this, &answer, asked] {
    {
      std::unique_lock<std::mutex> wait(fHookWaitLock);
      fHookWaitCv.wait(wait, [&] { return fHooksWaitedFor == 0; });
    }
    std::lock_guard<std::mutex> lock(fAnswerLock);
    if (asked->abandoned)
      return;
    answer();
    asked->answered = true;
    fAnswerCv.notify_all();
  });
  std::unique_lock<std::mutex> lock(fAnswerLock);
  fAnswerCv.wait(lock, [&] { return asked->answered || fServer.gone(); });
  if (asked->answered)
    return;
  asked->abandoned = true;
  answer();
}

void Handshake::server_gone() {
  std::lock_guard<std::mutex> lock(fAnswerLock);
  fAnswerCv.notify_all();
}

BRect Handshake::query_frame() {
  BRect frame;
  ask_server([&] {
    frame = BRect(0, 0, static_cast<float>(fServer.screen_width() - 1),
                  static_cast<float>(fServer.screen_height() - 1));
  });
  return frame;
}

color_space Handshake::query_format() {
  color_space format = B_NO_COLOR_SPACE;
  ask_server([&] { format = fServer.screen_format(); });
  return format;
}

status_t Handshake::query_mode(display_mode* mode) {
  if (mode == nullptr)
    return B_BAD_VALUE;
  ask_server([&] {
    const uint32 width = static_cast<uint32>(fServer.screen_width());
    const uint32 height = static_cast<uint32>(fServer.screen_height());
    *mode = display_mode{};
    mode->timing = fServer.timing();
    mode->space = fServer.screen_format();
    mode->virtual_width = static_cast<uint16>(width);
    mode->virtual_height = static_cast<uint16>(height);
  });
  return B_OK;
}

Notice Handshake::current_notice(const WindowCore& core) const {
  const std::shared_ptr<FrameBuffer> buffer = fServer.buffers().frame_buffer();
  Notice n;
  n.buffer_state = B_DIRECT_MODIFY;
  n.bits = buffer ? buffer->bits() : nullptr;
  n.bytes_per_row = buffer ? buffer->bytes_per_row() : 0;
  n.bits_per_pixel = buffer ? buffer->bits_per_pixel() : 0;
  n.pixel_format = buffer ? buffer->format() : B_NO_COLOR_SPACE;
  n.window_bounds = fServer.windows().bounds_of(core);
  n.clips = fServer.windows().notified_of(core).region;
  return n;
}

void Handshake::deliver_raw(WindowCore& core, const Notice& notice) {
  const auto change = begin_change();
  deliver(core, make_record(notice));
}

}  // namespace standin
