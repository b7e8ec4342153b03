// The stand-in's threads never run a program's signal handler: each starts with the
// asynchronous signals blocked. A program of its own, so that every thread but the main
// one is the stand-in's.
#include <Application.h>
#include <DirectWindow.h>
#include <OS.h>
#include <View.h>
#include <standin/Control.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The thread each signal's handler last ran on, 0 while it never ran.
std::atomic<pid_t> gHandledOn[NSIG];

void record(int signal) {
  gHandledOn[signal].store(static_cast<pid_t>(syscall(SYS_gettid)));
}

class ShownWindow : public BDirectWindow {
 public:
  ShownWindow() : BDirectWindow(BRect(10, 10, 109, 109), "signals", B_TITLED_WINDOW, 0) {
    AddChild(new BView(Bounds(), "", B_FOLLOW_ALL, B_WILL_DRAW));
  }
  void DirectConnected(direct_buffer_info*) override {}
};

std::vector<pid_t> other_threads() {
  std::vector<pid_t> threads;
  DIR* tasks = opendir("/proc/self/task");
  while (dirent* entry = readdir(tasks)) {
    const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (tid > 0 && tid != getpid())
      threads.push_back(tid);
  }
  closedir(tasks);
  return threads;
}

// Whether the signal waits on that thread, blocked there: then it stays pending for good.
bool held_on(pid_t tid, int signal) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  bool pending = false, blocked = false;
  for (std::string line; std::getline(status, line);) {
    const bool is_pending = line.rfind("SigPnd:", 0) == 0,
               is_blocked = line.rfind("SigBlk:", 0) == 0;
    if (!is_pending && !is_blocked)
      continue;
    const bool set = (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    (is_pending ? pending : blocked) = set;
  }
  return pending && blocked;
}

status_t wait_on(void* sem) {
  acquire_sem(*static_cast<sem_id*>(sem));
  return B_OK;
}

TEST(StandInThreads, NeverRunTheProgramsSignalHandlers) {
  const int signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,  SIGUSR1, SIGUSR2,
                         SIGPIPE, SIGALRM, SIGCHLD, SIGWINCH, SIGRTMIN};
  for (const int signal : signals) {
    struct sigaction action = {};
    action.sa_handler = record;
    ASSERT_EQ(sigaction(signal, &action, nullptr), 0);
  }
  // Every kind of thread the stand-in starts: the server's tasks, the display's clock, a
  // window's message and connection threads, and spawn_thread's (running and not resumed).
  new BApplication("application/x-vnd.signals");
  auto* window = new ShownWindow;
  window->Show();
  sem_id sem = create_sem(0, "held");
  const thread_id running = spawn_thread(wait_on, "running", B_NORMAL_PRIORITY, &sem);
  ASSERT_EQ(resume_thread(running), B_OK);
  const thread_id idle = spawn_thread(wait_on, "idle", B_NORMAL_PRIORITY, &sem);
  ASSERT_GT(idle, 0);
  standin::wait_retraces(2);

  const std::vector<pid_t> threads = other_threads();
  ASSERT_GE(threads.size(), 6u);
  for (const pid_t tid : threads) {
    for (const int signal : signals) {
      ASSERT_EQ(syscall(SYS_tgkill, getpid(), tid, signal), 0);
      // Either the handler runs there soon, or the signal stays pending there for good.
      while (gHandledOn[signal].load() != tid && !held_on(tid, signal))
        std::this_thread::yield();
      EXPECT_NE(gHandledOn[signal].load(), tid)
          << "signal " << signal << " handled on thread " << tid;
    }
  }

  // The program's own thread still gets them.
  ASSERT_EQ(syscall(SYS_tgkill, getpid(), getpid(), SIGUSR1), 0);
  while (gHandledOn[SIGUSR1].load() != getpid())
    std::this_thread::yield();

  release_sem_etc(sem, 2, 0);
  wait_for_thread(running, nullptr);
  wait_for_thread(idle, nullptr);
  window->Lock();
  window->Quit();
}

}  // namespace
