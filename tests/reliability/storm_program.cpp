// The program the storm test sends signals to: its SIGINT and SIGTERM handlers call
// zelvo_close, its SIGUSR1 handler zelvo_update_sized, at the full size and at half of it by
// turns (so the window is resized while closes come; the other calls go on with the latest
// size, never larger than their pictures). It installs the handlers, says so on the
// file descriptor given as its argument, opens a window, tells when its first frame is on
// the screen, and shows frames until a close ends it (or closes itself after a while). A
// second thread of its own shows frames too, so that a handler may interrupt either. With
// "allocating" as its second argument it allocates between frames, so that a handler may
// interrupt the allocator too.
#include <zelvo.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

constexpr int32_t kWidth = 64, kHeight = 48;
constexpr int kFrames = 200;

uint32_t gPicture[kWidth * kHeight];
uint32_t gHandlerPicture[kWidth * kHeight];
uint32_t gOtherPicture[kWidth * kHeight];
int gReport = -1;

void say(char what) {
  if (gReport >= 0 && write(gReport, &what, 1) != 1)
    _exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return 2;
  gReport = atoi(argv[1]);
  const bool allocating = argc > 2;
  struct sigaction close_action = {};
  close_action.sa_handler = [](int) { zelvo_close(); };
  struct sigaction update_action = {};
  update_action.sa_handler = [](int) {
    static std::atomic<uint32_t> calls(0);
    const bool half = calls.fetch_add(1) % 2 == 1;
    zelvo_update_sized(gHandlerPicture, half ? kWidth / 2 : kWidth, half ? kHeight / 2 : kHeight);
  };
  if (sigaction(SIGINT, &close_action, nullptr) != 0 ||
      sigaction(SIGTERM, &close_action, nullptr) != 0 ||
      sigaction(SIGUSR1, &update_action, nullptr) != 0)
    return 2;
  say('r');
  if (zelvo_open("storm", kWidth, kHeight) != 1)
    return 1;
  std::thread([] {
    for (;;)
      zelvo_update(gOtherPicture);
  }).detach();
  for (int frame = 0; frame < kFrames; frame++) {
    gPicture[frame % (kWidth * kHeight)] = uint32_t(frame);
    zelvo_update(gPicture);
    for (int i = 0; allocating && i < 1000; i++)
      free(malloc(size_t(16 + i % 1024)));
    if (frame == 0)
      say('f');
  }
  zelvo_close();
  return 1;
}
