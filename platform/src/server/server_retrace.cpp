// The retrace: its count and the threads waiting for it, the stepped mode's steps, and the
// quit requests and snapshot that ZELVO_QUIT_AFTER and ZELVO_SNAPSHOT ask for at given
// retraces.
#include "server/server.h"

#include "server/server_clock.h"
#include "server/server_snapshot.h"

#include <unistd.h>

#include <algorithm>
#include <new>

namespace standin {

void Server::retrace() {
  FrameBufferCopy snapshot;
  bool quit;
  bool snapshot_now;
  {
    std::unique_lock<std::mutex> lock(retrace_mutex_);
    // The quit comes at the given retrace, or at the first one after it that finds a window
    // shown to ask, and again every as many retraces after that, until the process ends: a
    // window that asks before closing is ended by a later request.
    const uint64_t due = next_quit_ != 0 ? next_quit_ : settings_.quit_after;
    quit = settings_.quit_after != 0 && retraces_ + 1 >= due && any_window_shown();
    if (quit)
      next_quit_ = retraces_ + 1 + settings_.quit_after;
    // The snapshot is taken at the first request, read before this retrace is counted once a
    // drawing thread waits for it: that thread has finished its frame, and none starts the
    // next until the retrace is signalled. A frame still drawn after a few periods is read
    // as it stands.
    snapshot_now = quit && !snapshot_taken_ && !settings_.snapshot.empty();
    snapshot_taken_ = snapshot_taken_ || snapshot_now;
    if (snapshot_now) {
      const double rate = std::max(1.0, fScreenRate.load(std::memory_order_acquire));
      const auto bound = std::chrono::microseconds(std::max<int64_t>(100000, int64_t(4e6 / rate)));
      retrace_cv_.wait_for(lock, bound, [&] { return retrace_waiters_ > 0; });
      snapshot = snapshot_or_exit();
    }
    ++retraces_;
    // Those waiting have their retrace: from now on the count is of waits for the next one.
    retrace_waiters_ = 0;
  }
  retrace_cv_.notify_all();
  if (!quit)
    return;
  if (snapshot_now) {
    std::string error;
    // A picture that cannot be written is a failed run, not a quiet one.
    if (!write_png(snapshot, settings_.snapshot, error)) {
      say("ZELVO_SNAPSHOT: " + error);
      _exit(1);
    }
  }
  for (int32 id : app_windows()) {
    if (auto core = find(id))
      post(*core, std::make_unique<BMessage>(B_QUIT_REQUESTED));
  }
}

status_t Server::wait_retrace(bigtime_t timeout) {
  if (!fRetrace.load(std::memory_order_acquire))
    return B_ERROR;
  const bool may_stall = display_ && display_->may_stall();
  const double rate = std::max(1.0, fScreenRate.load(std::memory_order_acquire));
  std::unique_lock<std::mutex> lock(retrace_mutex_);
  const uint64_t start = retraces_;
  auto passed = [&] { return retraces_ > start; };
  // Counted while waiting, so that a retrace that reads the frame buffer knows a frame ended
  // and a step knows its retrace is waited for. The retrace itself clears the count.
  ++retrace_waiters_;
  retrace_cv_.notify_all();
  struct Done {
    Server& server;
    uint64_t start;
    ~Done() {
      if (server.retraces_ == start)
        --server.retrace_waiters_;
    }
  } done{*this, start};
  if (timeout >= 0) {
    return retrace_cv_.wait_for(lock, std::chrono::microseconds(timeout), passed) ? B_OK
                                                                                  : B_TIMED_OUT;
  }
  if (may_stall) {
    // A display that stopped presenting: after about two periods the clock stands in.
    retrace_cv_.wait_for(lock, std::chrono::microseconds(int64_t(2e6 / rate) + 2000), passed);
    return B_OK;
  }
  retrace_cv_.wait(lock, passed);
  return B_OK;
}

uint64_t Server::retrace_count() const {
  std::lock_guard<std::mutex> lock(retrace_mutex_);
  return retraces_;
}

void Server::wait_retraces(uint32 n) {
  std::unique_lock<std::mutex> lock(retrace_mutex_);
  const uint64_t target = retraces_ + n;
  retrace_cv_.wait(lock, [&] { return retraces_ >= target; });
}

bool Server::step_retraces(uint32 n) {
  Display* display;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    if (!settings_.screen.stepped)
      return false;
    display = display_.get();
  }
  return display->step(n);
}

bool Server::wait_retrace_waiter(int32 timeout_ms) {
  const auto timeout = std::chrono::milliseconds(std::max<int32>(0, timeout_ms));
  if (!retrace_supported())
    return clock_wait_for_sleeper(timeout);
  std::unique_lock<std::mutex> lock(retrace_mutex_);
  return retrace_cv_.wait_for(lock, timeout, [&] { return retrace_waiters_ > 0; });
}

FrameBufferCopy Server::snapshot_or_exit() const {
  try {
    return read_frame_buffer(false);
  } catch (const std::bad_alloc&) {
    say("ZELVO_SNAPSHOT: not enough memory for a copy of the screen");
    _exit(1);
  }
}

bool Server::write_snapshot(const std::string& path, std::string& error) const {
  return write_png(read_frame_buffer(false), path, error);
}

}  // namespace standin
