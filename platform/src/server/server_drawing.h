// The views' drawing requests: the bitmaps programs ask the server to draw, queued in order
// and drawn at the retrace, in the server's turn (Retrace::turn), into the back buffer and
// onto the screen; Sync, which waits for them; and the rules a program keeps with them (the
// bitmap unchanged and alive until it is drawn).
#pragma once

#include "server/server_regions.h"

#include <GraphicsDefs.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace standin {

class Server;
struct WindowCore;

class Drawing {
 public:
  explicit Drawing(Server& server) : fServer(server) {}

  struct Request {
    std::weak_ptr<WindowCore> window;
    const void* bitmap = nullptr;  // the BBitmap, as its deletion names it
    const uint8* bits = nullptr;
    int32 bytes_per_row = 0;
    color_space format = B_NO_COLOR_SPACE;
    clipping_rect source = {};  // in the bitmap's pixels, inside it
    clipping_rect target = {};  // in the window's content coordinates
    clipping_rect view = {};    // the view's frame there: the draw is clipped to it
    std::string call;           // the call, as a broken rule names it
  };
  // Queues a draw, taking a checksum of the rows it reads; none once the server is gone.
  void request(Request request);
  // Returns once every request made before the call is done, or the server is gone.
  void sync();
  // The server is gone: the requests queued are dropped (nothing will draw them), and so is
  // every later one.
  void server_gone();
  // A bitmap is being deleted: its pending draws are dropped, each a rule broken.
  void bitmap_deleted(const void* bitmap, const std::string& call);
  bool pending() const;
  // The server's turn: draws every request queued, in order, checking that each bitmap is
  // as it was when the request was made.
  void draw_pending();

 private:
  struct Queued {
    Request request;
    uint64_t serial;
    uint64_t checksum;
  };

  Server& fServer;
  mutable std::mutex fLock;  // held while the turn draws, so a bitmap outlives its draw
  std::condition_variable fCv;
  // Guarded by fLock.
  std::deque<Queued> fQueue;
  uint64_t fNext = 1;  // the next request's serial
};

}  // namespace standin
