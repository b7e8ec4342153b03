// The retrace: its count and the threads waiting for it, the server's turn at each retrace
// (where it draws what it draws at the retrace: the views' bitmaps and the cursor), the
// stepped mode's steps, and the quit requests and snapshot that ZELVO_QUIT_AFTER and
// ZELVO_SNAPSHOT ask for at given retraces.
#pragma once

#include <OS.h>
#include <SupportDefs.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace standin {

class Server;
struct FrameBufferCopy;

class Retrace {
 public:
  explicit Retrace(Server& server) : fServer(server) {}

  // The quit requests and the snapshot asked for; set before the display starts.
  void set_requests(uint64_t quit_after, const std::string& snapshot);

  // The server's turn of this retrace, once: the views' bitmap requests and the cursor drawn
  // into the front buffer. A display calls it at each retrace before it reads the frame
  // buffer; signal() takes it where the display did not. A direct window's thread may be
  // drawing its next frame into the front buffer: the turn, when it has anything to draw,
  // first waits (a few periods at most) until as many threads wait as waited for the last
  // retrace, and one at least while a direct window is connected.
  void turn();
  // Called by the display at each retrace, after it has read the frame buffer for it.
  void signal();
  // Returns once a turn that began after the call has ended; at once on a stepped screen or
  // once the server is gone.
  void wait_turn();
  // A direct window was told of its connection: it may draw from now on, and the next turn
  // waits for it again.
  void drawing_may_start();
  // While it lives, the calling thread counts as waiting for the retrace (a thread in Sync):
  // it draws nothing meanwhile, and the turn need not wait for it.
  class Waiting {
   public:
    explicit Waiting(Retrace& retrace);
    ~Waiting();
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

   private:
    Retrace& fRetrace;
  };
  // BScreen::WaitForRetrace: B_ERROR at once on a screen without a retrace, and once the
  // server is gone; a negative timeout waits for good.
  status_t wait(bigtime_t timeout);
  // The server is gone: the threads waiting are woken.
  void server_gone();
  uint64_t count() const;
  // Returns after n more retraces.
  void wait_for(uint32 n);
  // The stepped mode's n retraces; false when the screen is not stepped.
  bool step(uint32 n);
  // Waits until a thread waits for the next retrace (on a screen without one, sleeps on the
  // stepped clock); false when none does within the timeout.
  bool wait_for_waiter(int32 timeout_ms);
  bool write_snapshot(const std::string& path, std::string& error) const;

 private:
  // A copy of the frame buffer for ZELVO_SNAPSHOT; ends the process with status 1 when there
  // is no memory for it.
  FrameBufferCopy snapshot_or_exit() const;
  // How long the server waits for drawing threads to finish their frames.
  std::chrono::microseconds drawing_bound() const;

  Server& fServer;
  mutable std::mutex fLock;
  std::condition_variable fCv;
  // Guarded by fLock.
  uint64_t fQuitAfter = 0;  // retraces; 0: never
  std::string fSnapshot;    // PNG path; empty: none
  uint64_t fCount = 0;
  uint64_t fWaiters = 0;      // threads in WaitForRetrace for the next retrace
  uint64_t fLastWaiters = 0;  // as many waited for the last one
  uint64_t fSyncing = 0;      // threads in Sync
  bool fTurned = false;       // this retrace's turn is taken
  bool fQuiet = false;        // no thread came to wait within the bound: none is drawing
  uint64_t fTurnsBegun = 0;
  uint64_t fTurnsEnded = 0;
  uint64_t fNextQuit = 0;  // the retrace of ZELVO_QUIT_AFTER's next request; 0: the first
  bool fSnapshotTaken = false;
};

}  // namespace standin
