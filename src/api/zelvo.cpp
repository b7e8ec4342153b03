// The public functions. No exception may leave them: they are called from C.
//
// One state guards them: closed, opening, open, closing. Only the call that moves it from
// closed to opening opens a window; zelvo_update touches the window only while it is open;
// zelvo_close moves it from open to closing and wakes the closer thread, which ends the
// window and the process. zelvo_close and zelvo_update take no lock and wait only on
// atomics, semaphores and sleeps, so a signal handler may call them.
#include <zelvo.h>

#include "api/ZelvoBeOS.h"
#include "window/ZelvoWindow.h"

#include <OS.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

enum State : int64_t { kClosed, kOpening, kOpen, kClosing };

// The state, and while opening the thread that opens, in one word: a signal handler on
// that thread must be able to tell, whenever it interrupts the opening.
std::atomic<int64_t> sState(kClosed);

int64_t Opening(thread_id opener) {
  return kOpening | int64_t(opener) << 8;
}

State StateOf(int64_t word) {
  return State(word & 0xFF);
}
// Each thread that calls zelvo_update counts there its calls that have seen the window open
// and may still touch it (more than one when a signal handler interrupted one). A thread
// whose zelvo_close blocks for good is marked abandoned: a call it interrupted never goes on.
struct Caller {
  std::atomic<bool> taken;
  std::atomic<bool> abandoned;
  std::atomic<int32_t> inside;
};
constexpr int kCallers = 256;
Caller sCallers[kCallers];
Caller sOthers;  // shared by the threads beyond kCallers
__attribute__((tls_model("initial-exec"))) thread_local Caller* tCaller = nullptr;
// A zelvo_close that came while the window was being opened.
std::atomic<bool> sCloseAsked(false);
// Released once to start the teardown; written before the state becomes open.
sem_id sCloseRequest = -1;

// For a caller whose window is closing: the process is about to end.
[[noreturn]] void WaitForTheEnd() {
  for (;;)
    snooze(1000000000);
}

Caller& ThisCaller() {
  if (tCaller != nullptr)
    return *tCaller;
  for (Caller& caller : sCallers) {
    bool taken = false;
    if (caller.taken.compare_exchange_strong(taken, true))
      return *(tCaller = &caller);
  }
  return sOthers;
}

// Until no zelvo_update that may go on is about to touch the window.
void WaitForCallers() {
  for (Caller& caller : sCallers)
    while (caller.inside.load() > 0 && !caller.abandoned.load())
      snooze(100);
  while (sOthers.inside.load() > 0)
    snooze(100);
}

// The same for zelvo_close, which may run in a signal handler that interrupted a
// zelvo_update of this thread: that call never goes on, so the closer must not wait for it.
[[noreturn]] void CloseHere() {
  if (tCaller != nullptr)
    tCaller->abandoned.store(true);
  WaitForTheEnd();
}

// The closer thread: ends the window with Quit and then the process, once asked. Callers
// that saw the window open first finish handing over their frame; they then wait on a
// semaphore that outlives the window.
status_t Closer(void*) {
  while (acquire_sem(sCloseRequest) != B_OK)
    snooze(1000);
  WaitForCallers();
  ZelvoBeOS* application = static_cast<ZelvoBeOS*>(be_app);
  application->CloseWindow();
  // The application object goes only after its window.
  delete application;
  exit(0);
}

// Moves the state from open to closing and wakes the closer; false when it was not open.
bool BeginClose() {
  int64_t open = kOpen;
  if (!sState.compare_exchange_strong(open, kClosing))
    return false;
  release_sem(sCloseRequest);
  return true;
}

// The application object, its window and the closer thread; on failure whatever was made
// has been ended again.
status_t Open(const char* title, int32_t width, int32_t height) {
  // A display that could not be opened has already said why.
  ZelvoBeOS* application = new (std::nothrow) ZelvoBeOS();
  if (application == nullptr)
    return B_NO_MEMORY;
  status_t status = application->InitCheck();
  if (status == B_OK)
    status = application->OpenWindow(title, width, height);
  if (status == B_OK) {
    sCloseRequest = create_sem(0, "zelvo close");
    status = sCloseRequest < 0 ? sCloseRequest : B_OK;
  }
  thread_id closer = -1;
  if (status == B_OK) {
    closer = spawn_thread(Closer, "ZelvoCloser", B_NORMAL_PRIORITY, nullptr);
    status = closer < 0 ? closer : resume_thread(closer);
  }
  if (status == B_OK)
    return B_OK;
  if (sCloseRequest >= 0)
    delete_sem(sCloseRequest);
  sCloseRequest = -1;
  // The application's loop never ran, so it may be deleted; its window is ended first.
  application->CloseWindow();
  delete application;
  return status;
}

}  // namespace

int32_t zelvo_open(const char* title, int32_t width, int32_t height) {
  if (width < 1 || height < 1)
    return 0;
  const thread_id self = find_thread(nullptr);
  int64_t expected = kClosed;
  if (!sState.compare_exchange_strong(expected, Opening(self)))
    return 0;
  // A close asked during the opening has nothing to close when it fails, and closes the
  // window once it is open.
  if (Open(title != nullptr ? title : "", width, height) != B_OK) {
    sCloseAsked.store(false);
    sState.store(kClosed);
    return 0;
  }
  sState.store(kOpen);
  if (sCloseAsked.exchange(false) && BeginClose())
    WaitForTheEnd();
  return 1;
}

int32_t zelvo_update(const uint32_t* picture) {
  if (picture == nullptr)
    return 0;
  std::atomic<int32_t>& inside = ThisCaller().inside;
  inside.fetch_add(1);
  const State state = StateOf(sState.load());
  if (state != kOpen) {
    inside.fetch_sub(1);
    if (state == kClosing)
      WaitForTheEnd();
    return 0;
  }
  ZelvoWindow* window = static_cast<ZelvoBeOS*>(be_app)->Window();
  // uint32 is unsigned long on 32-bit x86: the same 32-bit words under another name.
  const sem_id done = window->PostFrame(reinterpret_cast<const uint32*>(picture));
  inside.fetch_sub(1);
  // Released once the frame is on the screen; never once the window is closing, and then
  // this caller waits here until the process ends.
  if (acquire_sem(done) != B_OK)
    WaitForTheEnd();
  return 1;
}

void zelvo_close(void) {
  for (;;) {
    const int64_t word = sState.load();
    const State state = StateOf(word);
    if (state == kClosed)
      return;
    if (state == kClosing || (state == kOpen && BeginClose()))
      CloseHere();
    if (state != kOpening)
      continue;
    // The opening closes the window itself once it is open. A signal handler that
    // interrupted zelvo_open on this very thread must return for the opening to go on.
    sCloseAsked.store(true);
    if (word == Opening(find_thread(nullptr)))
      return;
    snooze(1000);
  }
}
