// The views' drawing requests: queued with a checksum of what they read, drawn in order in
// the server's turn, waited for by Sync, dropped with their bitmap.
#include "server/server_drawing.h"

#include "server/server.h"
#include "server/server_rules.h"

#include <cstring>

namespace standin {

namespace {

// FNV-1a over the rows a draw reads, eight bytes at a time.
uint64_t checksum_of(const Drawing::Request& r) {
  const uint8* begin = r.bits + int64_t{r.source.top} * r.bytes_per_row;
  const size_t length = size_t(r.source.bottom - r.source.top + 1) * size_t(r.bytes_per_row);
  uint64_t hash = 0xcbf29ce484222325u;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, begin + i, 8);
    hash = (hash ^ word) * 0x100000001b3u;
  }
  for (; i < length; ++i)
    hash = (hash ^ begin[i]) * 0x100000001b3u;
  return hash;
}

}  // namespace

void Drawing::request(Request request) {
  const uint64_t checksum = checksum_of(request);
  std::lock_guard<std::mutex> lock(fLock);
  if (fServer.gone())
    return;
  fQueue.push_back({std::move(request), fNext++, checksum});
}

// Counted as waiting for the retrace: a thread in Sync draws nothing meanwhile, so the turn
// need not wait for it.
void Drawing::sync() {
  const Retrace::Waiting waiting(fServer.retrace());
  std::unique_lock<std::mutex> lock(fLock);
  const uint64_t last = fNext - 1;
  fCv.wait(lock, [&] { return fQueue.empty() || fQueue.front().serial > last; });
}

void Drawing::server_gone() {
  std::lock_guard<std::mutex> lock(fLock);
  fQueue.clear();
  fCv.notify_all();
}

void Drawing::bitmap_deleted(const void* bitmap, const std::string& call) {
  std::lock_guard<std::mutex> lock(fLock);
  for (auto q = fQueue.begin(); q != fQueue.end();) {
    if (q->request.bitmap != bitmap) {
      ++q;
      continue;
    }
    report_rule(Rule::bitmap_deleted, call + " while " + q->request.call + " was pending");
    q = fQueue.erase(q);
  }
  fCv.notify_all();
}

bool Drawing::pending() const {
  std::lock_guard<std::mutex> lock(fLock);
  return !fQueue.empty();
}

void Drawing::draw_pending() {
  std::lock_guard<std::mutex> lock(fLock);
  for (; !fQueue.empty(); fQueue.pop_front()) {
    const Queued& q = fQueue.front();
    const Request& r = q.request;
    if (checksum_of(r) != q.checksum)
      report_rule(Rule::bitmap_changed, r.call + ": the bitmap changed before the server drew it");
    const std::shared_ptr<WindowCore> core = r.window.lock();
    if (!core)
      continue;
    clipping_rect target;
    const Region area = fServer.windows().view_area(*core, r.view, r.target, target);
    fServer.buffers().draw_bitmap(area, {r.bits, r.bytes_per_row, r.format, r.source, target});
  }
  fCv.notify_all();
}

}  // namespace standin
