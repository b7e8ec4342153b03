// The public functions. No exception may leave them: they are called from C.
//
// One state guards them: closed, opening, open, closing. Only the call that moves it from
// closed to opening opens a window; zelvo_update touches the window only while it is open;
// zelvo_close moves it from open to closing and wakes the closer thread, which ends the
// window and the process. zelvo_close and zelvo_update take no lock, allocate nothing and
// wait only on atomics, semaphores and sleeps, so a signal handler may call them.
#include <zelvo.h>

#include "api/ZelvoBeOS.h"
#include "api/ZelvoSettings.h"
#include "window/ZelvoPalette.h"
#include "window/ZelvoProcess.h"
#include "window/ZelvoWindow.h"

#include <OS.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

enum State : int64_t { kClosed, kOpening, kOpen, kClosing };

// The state, and while opening the thread that opens, in one word: a signal handler on
// that thread must be able to tell, whenever it interrupts the opening.
std::atomic<int64_t> sState(kClosed);
static_assert(std::atomic<int64_t>::is_always_lock_free, "signal handlers read the state");
static_assert(std::atomic<bigtime_t>::is_always_lock_free, "signal handlers note the close");

int64_t Opening(thread_id opener) {
  return kOpening | int64_t(opener) << 8;
}

State StateOf(int64_t word) {
  return State(word & 0xFF);
}

// One record for each zelvo_update under way: taken from the table when the call begins and
// given back when it returns, so that a thread that ends holds none. Its owner is the
// calling thread (find_thread(NULL)); a signal handler that calls zelvo_update while it
// interrupts one on the same thread takes a record of its own. The index of a record is
// its caller's slot in the window's hand-off.
struct Caller {
  std::atomic<thread_id> owner;  // 0 while free
  // From before the call looks at the state until its frame has been handed over: the
  // window may be touched.
  std::atomic<bool> inside;
  // Set by a zelvo_close of the owner that waits for the end: a call it interrupted never
  // goes on, so the closer must not wait for it.
  std::atomic<bool> abandoned;
  std::atomic<uint64> waiting;  // the frame the call waits for; 0 when none
  // Released once the frame waited for is done with. Made when the record is first taken
  // and never deleted: a caller may wait on it until the process ends.
  sem_id done;
  bool made;
};
constexpr int kCallers = ZelvoWindow::kFrameSlots;
Caller sCallers[kCallers];
// The records below this have been taken at some time.
std::atomic<int> sCallersUsed(0);
// The latest frame the window has shown.
std::atomic<uint64> sShown(0);

// A zelvo_close that came while the window was being opened.
std::atomic<bool> sCloseAsked(false);
// Released to start the teardown; written before the state becomes open.
sem_id sCloseRequest = -1;

// When the first close that asked for the teardown began; 0 before.
std::atomic<bigtime_t> sCloseBegan(0);
// How long the teardown may take before the process is ended without it.
constexpr bigtime_t kTeardownLimit = 10000000;

// For a caller whose window is closing: the process is about to end. A teardown that does
// not get there in time is stuck behind a lock that a thread parked by a closing signal
// handler holds (the allocator's, say): the process is then ended without the teardown and
// without exit's handlers, which may need that lock too, with status 0 all the same.
[[noreturn]] void WaitForTheEnd() {
  for (;;) {
    snooze(100000);
    const bigtime_t began = sCloseBegan.load();
    if (began != 0 && gEndingThread.load() == 0 && system_time() - began > kTeardownLimit)
      _exit(0);
  }
}

// Whether exit's handlers run on this thread; once the process ends on another thread,
// this one waits for the end.
bool EndingHere(thread_id self) {
  const thread_id ending = gEndingThread.load();
  if (ending == 0)
    return false;
  if (ending != self)
    WaitForTheEnd();
  return true;
}

// Keeps errno as the code a signal handler interrupted had it.
class ErrnoKept {
 public:
  ErrnoKept() : fSaved(errno) {}
  ~ErrnoKept() { errno = fSaved; }

 private:
  int fSaved;
};

// One line on stderr, "zelvo: " and `text`, written at once so that it stays whole.
void Say(const char* text) {
  char line[256];
  int length = snprintf(line, sizeof line - 1, "zelvo: %s", text);
  if (length > int(sizeof line) - 2)
    length = int(sizeof line) - 2;
  line[length++] = '\n';
  if (write(STDERR_FILENO, line, size_t(length)) < 0)
    return;
}

// Why zelvo_open opened nothing.
__attribute__((format(printf, 1, 2))) void Refuse(const char* format, ...) {
  char text[200];
  int length = snprintf(text, sizeof text, "no window opened: ");
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text + length, sizeof text - size_t(length), format, arguments);
  va_end(arguments);
  Say(text);
}

const char* Reason(status_t status) {
  switch (status) {
    case B_NO_MEMORY:
      return "not enough memory";
    case B_NO_MORE_THREADS:
      return "no thread can be started";
    case B_NO_MORE_SEMS:
      return "no semaphore can be made";
    case B_NOT_ALLOWED:
      return "ZELVO_OUTPUT is direct, and the platform gives no direct access here";
    default:
      return "the window could not be opened";
  }
}

// A free record for `self`, or null when every record is taken.
Caller* TakeCaller(thread_id self) {
  for (int i = 0; i < kCallers; i++) {
    thread_id free = 0;
    if (!sCallers[i].owner.compare_exchange_strong(free, self))
      continue;
    int used = sCallersUsed.load();
    while (used <= i && !sCallersUsed.compare_exchange_weak(used, i + 1)) {
    }
    return &sCallers[i];
  }
  return nullptr;
}

void GiveBack(Caller& caller) {
  caller.owner.store(0);
}

// On the drawing thread: frame `frame` is on the screen, and so every caller that waits for
// it or an earlier one is done. A caller that clears its wait itself gets no release.
void FrameShown(uint64 frame) {
  sShown.store(frame);
  const int used = sCallersUsed.load();
  for (int i = 0; i < used; i++) {
    Caller& caller = sCallers[i];
    uint64 waiting = caller.waiting.load();
    if (waiting != 0 && waiting <= frame && caller.waiting.compare_exchange_strong(waiting, 0))
      release_sem(caller.done);
  }
}

// Until no zelvo_update that may go on is about to touch the window. A call that sees the
// window open has made its record known before the state became closing.
void WaitForCallers() {
  const int used = sCallersUsed.load();
  for (int i = 0; i < used; i++)
    while (sCallers[i].inside.load() && !sCallers[i].abandoned.load())
      snooze(100);
}

// A zelvo_close that waits for the end, perhaps in a signal handler that interrupted a
// zelvo_update of this thread: that call never goes on, so the closer must not wait for it.
// The close that began the teardown may itself have been interrupted before it woke the
// closer, so every such close wakes it (once is enough; more do no harm).
[[noreturn]] void CloseHere() {
  const thread_id self = find_thread(nullptr);
  const int used = sCallersUsed.load();
  for (int i = 0; i < used; i++)
    if (sCallers[i].owner.load() == self)
      sCallers[i].abandoned.store(true);
  release_sem(sCloseRequest);
  WaitForTheEnd();
}

// The closer thread: ends the window with Quit and then the process, once asked. Callers
// that saw the window open first finish handing over their frame; they then wait on
// semaphores that outlive the window.
status_t Closer(void*) {
  while (acquire_sem(sCloseRequest) != B_OK)
    snooze(1000);
  WaitForCallers();
  ZelvoBeOS* application = static_cast<ZelvoBeOS*>(be_app);
  application->CloseWindow();
  // The application object goes only after its window.
  delete application;
  EndProcess();
}

// Moves the state from open to closing and wakes the closer; false when it was not open.
bool BeginClose() {
  bigtime_t never = 0;
  sCloseBegan.compare_exchange_strong(never, system_time());
  int64_t open = kOpen;
  if (!sState.compare_exchange_strong(open, kClosing))
    return false;
  release_sem(sCloseRequest);
  return true;
}

// Once per process, before the first opening: the process's end marks it as ending (for
// handlers run after this one), and a child forked from here on knows whether the window
// it sees is its parent's.
void WatchTheProcess() {
  static std::atomic<bool> watching(false);
  if (watching.exchange(true))
    return;
  atexit(MarkProcessEnding);
  pthread_atfork(nullptr, nullptr, [] {
    if (StateOf(sState.load()) != kClosed)
      gInherited.store(true);
  });
}

// The application object, its window and the closer thread; on failure whatever was made
// has been ended again, and the reason has been printed.
status_t Open(const char* title, int32_t width, int32_t height) {
  ZelvoBeOS* application = new (std::nothrow) ZelvoBeOS();
  if (application == nullptr) {
    Refuse("%s", Reason(B_NO_MEMORY));
    return B_NO_MEMORY;
  }
  // A display that could not be opened has already said why.
  status_t status = application->InitCheck();
  const bool connected = status == B_OK;
  if (status == B_OK)
    status = application->OpenWindow(title, width, height, FrameShown);
  if (status == B_OK) {
    sCloseRequest = create_sem(0, "zelvo close");
    status = sCloseRequest < 0 ? sCloseRequest : B_OK;
  }
  thread_id closer = -1;
  if (status == B_OK) {
    closer = SpawnQuietThread(Closer, "ZelvoCloser", B_NORMAL_PRIORITY, nullptr);
    status = closer < 0 ? closer : resume_thread(closer);
  }
  if (status == B_OK)
    return B_OK;
  // A window the display would not show (B_ERROR) is the display's to explain, as a display
  // that could not be opened is: a display lost while the window opens has said so already.
  if (connected && status != B_ERROR)
    Refuse("%s", Reason(status));
  if (sCloseRequest >= 0)
    delete_sem(sCloseRequest);
  sCloseRequest = -1;
  // The application's loop never ran, so it may be deleted; its window is ended first.
  application->CloseWindow();
  delete application;
  return status;
}

// zelvo_update with the latest size, or with width x height where `sized`; of an indexed
// picture where `indexed`.
int32 Update(const void* picture, bool indexed, bool sized, int32 width, int32 height) {
  const ErrnoKept kept;
  if (picture == nullptr || gInherited.load())
    return 0;
  const thread_id self = find_thread(nullptr);
  if (EndingHere(self))
    return 0;
  // More calls under way than records: wait for one to be given back.
  Caller* caller = nullptr;
  for (;;) {
    const State state = StateOf(sState.load());
    if (state == kClosing)
      WaitForTheEnd();
    if (state != kOpen)
      return 0;
    if ((caller = TakeCaller(self)) != nullptr)
      break;
    snooze(1000);
  }
  if (!caller->made) {
    caller->done = create_sem(0, "zelvo frame done");
    caller->made = caller->done >= 0;
    if (!caller->made) {
      GiveBack(*caller);
      return 0;
    }
  }
  caller->inside.store(true);
  const State state = StateOf(sState.load());
  if (state != kOpen) {
    caller->inside.store(false);
    GiveBack(*caller);
    if (state == kClosing)
      WaitForTheEnd();
    return 0;
  }
  // The window is open while this caller is inside: the size taken is the open window's.
  if (sized && !ZelvoWindow::TakeSize(width, height)) {
    caller->inside.store(false);
    GiveBack(*caller);
    return 0;
  }
  const uint32 size = sized ? ZelvoWindow::PackSize(width, height) : ZelvoWindow::LatestSize();
  ZelvoWindow* window = static_cast<ZelvoBeOS*>(be_app)->Window();
  const uint64 frame = window->PostFrame(int32(caller - sCallers), picture, size, indexed);
  caller->waiting.store(frame);
  caller->inside.store(false);
  // The frame may be done with already, and the drawing thread may not have seen this
  // caller wait: whichever side clears the wait decides whether a release comes. None
  // comes once the window is closing, and then this caller waits until the process ends.
  uint64 waiting = frame;
  if (sShown.load() < frame || !caller->waiting.compare_exchange_strong(waiting, 0)) {
    if (acquire_sem(caller->done) != B_OK)
      WaitForTheEnd();
  }
  GiveBack(*caller);
  return 1;
}

}  // namespace

int32_t zelvo_open(const char* title, int32_t width, int32_t height) {
  if (width < 1 || height < 1) {
    Refuse("a size of %dx%d; width and height must be at least 1", int(width), int(height));
    return 0;
  }
  if (width > ZelvoWindow::kMaxSide || height > ZelvoWindow::kMaxSide) {
    Refuse("a size of %dx%d; width and height must be at most %d", int(width), int(height),
           int(ZelvoWindow::kMaxSide));
    return 0;
  }
  if (gInherited.load()) {
    Refuse("the window is the parent process's");
    return 0;
  }
  if (gEndingThread.load() != 0) {
    Refuse("the process is ending");
    return 0;
  }
  ZelvoSettings settings;
  char why[160];
  if (!ReadSettings(&settings, why, sizeof why)) {
    Refuse("%s", why);
    return 0;
  }
  WatchTheProcess();
  const thread_id self = find_thread(nullptr);
  int64_t word = kClosed;
  if (!sState.compare_exchange_strong(word, Opening(self))) {
    const State state = StateOf(word);
    Refuse("%s", state == kOpening ? "a window is being opened"
                 : state == kOpen  ? "a window is open already"
                                   : "the window is closing");
    return 0;
  }
  ScalePair scale;
  if (!ZelvoWindow::Reserve(width, height, &scale)) {
    sCloseAsked.store(false);
    sState.store(kClosed);
    // A square scale as 3, a pair as 5x6.
    char factors[32];
    if (scale.x == scale.y)
      snprintf(factors, sizeof factors, "%d", int(scale.x));
    else
      snprintf(factors, sizeof factors, "%dx%d", int(scale.x), int(scale.y));
    Refuse("a %dx%d picture at window scale %s is a window larger than %d a side", int(width),
           int(height), factors, int(ZelvoWindow::kMaxSide));
    return 0;
  }
  sShown.store(0);
  ZelvoWindow::FixOutput(settings.output);
  // A close asked during the opening has nothing to close when it fails, and closes the
  // window once it is open.
  if (Open(title != nullptr ? title : "", width, height) != B_OK) {
    ZelvoWindow::Unreserve();
    sCloseAsked.store(false);
    sState.store(kClosed);
    return 0;
  }
  if (settings.verbose) {
    char opened[200];
    static_cast<ZelvoBeOS*>(be_app)->Window()->Describe(opened, sizeof opened);
    Say(opened);
  }
  sState.store(kOpen);
  if (sCloseAsked.exchange(false) && BeginClose())
    WaitForTheEnd();
  return 1;
}

int32_t zelvo_update(const uint32_t* picture) {
  return Update(picture, false, false, 0, 0);
}

int32_t zelvo_update_sized(const uint32_t* picture, int32_t width, int32_t height) {
  return Update(picture, false, true, width, height);
}

int32_t zelvo_update_indexed(const uint8_t* picture) {
  return Update(picture, true, false, 0, 0);
}

int32_t zelvo_update_indexed_sized(const uint8_t* picture, int32_t width, int32_t height) {
  return Update(picture, true, true, width, height);
}

int32_t zelvo_set_palette(const uint32_t colours[256]) {
  const ErrnoKept kept;
  if (colours == nullptr || gInherited.load())
    return 0;
  ZelvoPalette::Set(colours);
  return 1;
}

void zelvo_close(void) {
  const ErrnoKept kept;
  // A forked child of a process with threads may only make async-signal-safe calls; the
  // exit handlers it has are its parent's.
  if (gInherited.load())
    _exit(0);
  const thread_id self = find_thread(nullptr);
  for (;;) {
    if (EndingHere(self))
      return;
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
    if (word == Opening(self))
      return;
    snooze(1000);
  }
}
