// The public functions. No exception may leave them: they are called from C.
//
// One state guards them: closed, opening, open, closing. Only the call that moves it from
// closed to opening opens a window; zelvo_update touches the window only while it is open;
// zelvo_close moves it from open to closing and then ends the window and the process.
#include <zelvo.h>

#include "api/ZelvoBeOS.h"
#include "window/ZelvoWindow.h"

#include <OS.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

enum State : int32_t { kClosed, kOpening, kOpen, kClosing };

std::atomic<int32_t> sState(kClosed);
// zelvo_update calls that have seen the window open and may still touch it.
std::atomic<int32_t> sUpdating(0);

// For a caller whose window is closing: the process is about to end.
[[noreturn]] void WaitForTheEnd() {
  for (;;)
    snooze(1000000000);
}

}  // namespace

int32_t zelvo_open(const char* title, int32_t width, int32_t height) {
  if (width < 1 || height < 1)
    return 0;
  int32_t expected = kClosed;
  if (!sState.compare_exchange_strong(expected, kOpening))
    return 0;
  // A display that could not be opened has already said why.
  ZelvoBeOS* application = new (std::nothrow) ZelvoBeOS();
  status_t status = application != nullptr ? application->InitCheck() : B_NO_MEMORY;
  if (status == B_OK)
    status = application->OpenWindow(title != nullptr ? title : "", width, height);
  if (status != B_OK) {
    // The window, if any, has been ended; the application's loop never ran.
    delete application;
    sState.store(kClosed);
    return 0;
  }
  sState.store(kOpen);
  return 1;
}

int32_t zelvo_update(const uint32_t* picture) {
  if (picture == nullptr)
    return 0;
  sUpdating.fetch_add(1);
  const int32_t state = sState.load();
  if (state != kOpen) {
    sUpdating.fetch_sub(1);
    if (state == kClosing)
      WaitForTheEnd();
    return 0;
  }
  ZelvoWindow* window = static_cast<ZelvoBeOS*>(be_app)->Window();
  // uint32 is unsigned long on 32-bit x86: the same 32-bit words under another name.
  const sem_id done = window->PostFrame(reinterpret_cast<const uint32*>(picture));
  sUpdating.fetch_sub(1);
  // Released once the frame is on the screen; never once the window is closing, and then
  // this caller waits here until the process ends.
  if (acquire_sem(done) != B_OK)
    WaitForTheEnd();
  return 1;
}

void zelvo_close(void) {
  for (;;) {
    int32_t state = sState.load();
    if (state == kClosed)
      return;
    if (state == kClosing)
      WaitForTheEnd();
    if (state == kOpen && sState.compare_exchange_strong(state, kClosing))
      break;
    // Opening: wait for it to succeed or fail.
    snooze(1000);
  }
  // Callers that saw the window open finish handing over their frame, then wait on a
  // semaphore that outlives the window.
  while (sUpdating.load() > 0)
    snooze(100);
  // The application object goes only after its window.
  static_cast<ZelvoBeOS*>(be_app)->CloseWindow();
  delete be_app;
  exit(0);
}
