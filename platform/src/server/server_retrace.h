// The retrace: its count and the threads waiting for it, the stepped mode's steps, and the
// quit requests and snapshot that ZELVO_QUIT_AFTER and ZELVO_SNAPSHOT ask for at given
// retraces.
#pragma once

#include <OS.h>
#include <SupportDefs.h>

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

  // Called by the display at each retrace, after it has read the frame buffer for it.
  void signal();
  // BScreen::WaitForRetrace: B_ERROR at once on a screen without a retrace; a negative
  // timeout waits for good.
  status_t wait(bigtime_t timeout);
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

  Server& fServer;
  mutable std::mutex fLock;
  std::condition_variable fCv;
  // Guarded by fLock.
  uint64_t fQuitAfter = 0;  // retraces; 0: never
  std::string fSnapshot;    // PNG path; empty: none
  uint64_t fCount = 0;
  uint64_t fWaiters = 0;   // threads in WaitForRetrace for the next retrace
  uint64_t fNextQuit = 0;  // the retrace of ZELVO_QUIT_AFTER's next request; 0: the first
  bool fSnapshotTaken = false;
};

}  // namespace standin
