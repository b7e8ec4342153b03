// The retrace: its count and waiters, the stepped mode's steps, and the quit requests and
// snapshot taken at given retraces.
#include "server/server_retrace.h"

#include "server/server.h"
#include "server/server_clock.h"
#include "server/server_snapshot.h"

#include <unistd.h>

#include <algorithm>
#include <new>

namespace standin {

void Retrace::set_requests(uint64_t quit_after, const std::string& snapshot) {
  std::lock_guard<std::mutex> lock(fLock);
  fQuitAfter = quit_after;
  fSnapshot = snapshot;
}

std::chrono::microseconds Retrace::drawing_bound() const {
  const double rate = std::max(1.0, fServer.screen_rate());
  return std::chrono::microseconds(std::max<int64_t>(100000, int64_t(4e6 / rate)));
}

void Retrace::turn() {
  std::unique_lock<std::mutex> lock(fLock);
  if (fTurned)
    return;
  fTurned = true;
  const uint64_t turn = ++fTurnsBegun;
  if (fServer.turn_due()) {
    // A connected direct window may be drawing a frame: wait for its thread (and for every
    // thread that waited last time) to wait for this retrace. Where none comes within the
    // bound the program has stopped drawing: no more waiting until a thread waits again.
    const uint64_t wanted =
        std::max<uint64_t>(fLastWaiters, fServer.windows().drawing().empty() ? 0 : 1);
    const auto waiting = [&] { return fWaiters + fSyncing >= wanted; };
    if (!fQuiet && !fCv.wait_for(lock, drawing_bound(), waiting))
      fQuiet = true;
    fServer.paint_turn();
  }
  fTurnsEnded = turn;
  fCv.notify_all();
}

void Retrace::wait_turn() {
  if (fServer.screen().stepped)
    return;
  std::unique_lock<std::mutex> lock(fLock);
  const uint64_t target = fTurnsBegun + 1;
  fCv.wait(lock, [&] { return fTurnsEnded >= target || fServer.gone(); });
}

void Retrace::server_gone() {
  std::lock_guard<std::mutex> lock(fLock);
  fCv.notify_all();
}

void Retrace::drawing_may_start() {
  std::lock_guard<std::mutex> lock(fLock);
  fQuiet = false;
}

Retrace::Waiting::Waiting(Retrace& retrace) : fRetrace(retrace) {
  std::lock_guard<std::mutex> lock(retrace.fLock);
  ++retrace.fSyncing;
  retrace.fQuiet = false;
  retrace.fCv.notify_all();
}

Retrace::Waiting::~Waiting() {
  std::lock_guard<std::mutex> lock(fRetrace.fLock);
  --fRetrace.fSyncing;
}

void Retrace::signal() {
  turn();
  FrameBufferCopy snapshot;
  std::string path;
  bool quit;
  bool snapshot_now;
  {
    std::unique_lock<std::mutex> lock(fLock);
    // The quit comes at the given retrace, or at the first one after it that finds a window
    // shown to ask, and again every as many retraces after that, until the process ends: a
    // window that asks before closing is ended by a later request.
    const uint64_t due = fNextQuit != 0 ? fNextQuit : fQuitAfter;
    quit = fQuitAfter != 0 && fCount + 1 >= due && fServer.windows().any_shown();
    if (quit)
      fNextQuit = fCount + 1 + fQuitAfter;
    // The snapshot is taken at the first request, read before this retrace is counted once a
    // drawing thread waits for it: that thread has finished its frame, and none starts the
    // next until the retrace is signalled. A frame still drawn after a few periods is read
    // as it stands.
    snapshot_now = quit && !fSnapshotTaken && !fSnapshot.empty();
    fSnapshotTaken = fSnapshotTaken || snapshot_now;
    if (snapshot_now) {
      fCv.wait_for(lock, drawing_bound(), [&] { return fWaiters + fSyncing > 0; });
      snapshot = snapshot_or_exit();
      path = fSnapshot;
    }
    ++fCount;
    // Those waiting have their retrace: from now on the count is of waits for the next one.
    fLastWaiters = fWaiters;
    fWaiters = 0;
    fTurned = false;
  }
  fCv.notify_all();
  if (!quit)
    return;
  if (snapshot_now) {
    std::string error;
    // A picture that cannot be written is a failed run, not a quiet one.
    if (!write_png(snapshot, path, error)) {
      say("ZELVO_SNAPSHOT: " + error);
      _exit(1);
    }
  }
  for (int32 id : fServer.windows().ids())
    fServer.messages().post(id, std::make_unique<BMessage>(B_QUIT_REQUESTED));
}

status_t Retrace::wait(bigtime_t timeout) {
  if (!fServer.retrace_supported() || fServer.gone())
    return B_ERROR;
  const Display* display = fServer.display();
  const bool may_stall = display != nullptr && display->may_stall();
  const double rate = std::max(1.0, fServer.screen_rate());
  std::unique_lock<std::mutex> lock(fLock);
  const uint64_t start = fCount;
  auto ended = [&] { return fCount > start || fServer.gone(); };
  // Counted while waiting, so that a retrace that reads the frame buffer knows a frame ended
  // and a step knows its retrace is waited for. The retrace itself clears the count.
  ++fWaiters;
  fQuiet = false;
  fCv.notify_all();
  struct Done {
    Retrace& retrace;
    uint64_t start;
    ~Done() {
      if (retrace.fCount == start)
        --retrace.fWaiters;
    }
  } done{*this, start};
  // A display that may stop presenting is waited for about two periods; then the clock
  // stands in.
  bool woken = true;
  if (timeout >= 0)
    woken = fCv.wait_for(lock, std::chrono::microseconds(timeout), ended);
  else if (may_stall)
    fCv.wait_for(lock, std::chrono::microseconds(int64_t(2e6 / rate) + 2000), ended);
  else
    fCv.wait(lock, ended);
  if (fCount == start && fServer.gone())
    return B_ERROR;
  return woken ? B_OK : B_TIMED_OUT;
}

uint64_t Retrace::count() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fCount;
}

void Retrace::wait_for(uint32 n) {
  std::unique_lock<std::mutex> lock(fLock);
  const uint64_t target = fCount + n;
  fCv.wait(lock, [&] { return fCount >= target; });
}

bool Retrace::step(uint32 n) {
  Display* display = fServer.display();
  if (display == nullptr || !fServer.screen().stepped)
    return false;
  return display->step(n);
}

bool Retrace::wait_for_waiter(int32 timeout_ms) {
  const auto timeout = std::chrono::milliseconds(std::max<int32>(0, timeout_ms));
  if (!fServer.retrace_supported())
    return clock_wait_for_sleeper(timeout);
  std::unique_lock<std::mutex> lock(fLock);
  return fCv.wait_for(lock, timeout, [&] { return fWaiters + fSyncing > 0; });
}

FrameBufferCopy Retrace::snapshot_or_exit() const {
  try {
    return fServer.buffers().copy(Buffers::Which::front);
  } catch (const std::bad_alloc&) {
    say("ZELVO_SNAPSHOT: not enough memory for a copy of the screen");
    _exit(1);
  }
}

bool Retrace::write_snapshot(const std::string& path, std::string& error) const {
  return write_png(fServer.buffers().copy(Buffers::Which::front), path, error);
}

}  // namespace standin
