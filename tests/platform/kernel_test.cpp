// The kernel's semaphores as the platform defines them: counts, timeouts, deletion under a
// waiter, and a release from a signal handler; and a thread's name from its spawning.
#include <OS.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The names of the process's threads, as the host lists them.
std::vector<std::string> host_thread_names() {
  std::vector<std::string> names;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr)
    return names;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.')
      continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  closedir(tasks);
  return names;
}

// A thread has its name from spawn_thread on, before it is resumed or has run, so that
// whoever lists the threads right after finds it by name (the host keeps 15 bytes of it).
TEST(Thread, IsNamedOnceSpawned) {
  const thread_id thread = spawn_thread([](void*) -> status_t { return 7; },
                                        "named at spawn, and longer", B_NORMAL_PRIORITY, nullptr);
  ASSERT_GT(thread, 0);
  const std::vector<std::string> names = host_thread_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "named at spawn,"), names.end());
  status_t result = 0;
  EXPECT_EQ(wait_for_thread(thread, &result), B_OK);
  EXPECT_EQ(result, 7);
}

TEST(Semaphore, CountsTimesOutAndRefusesBadIds) {
  const sem_id sem = create_sem(2, "counts");
  ASSERT_GT(sem, 0);
  EXPECT_EQ(acquire_sem_etc(sem, 2, 0, 0), B_OK);
  EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
  EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 1000), B_TIMED_OUT);
  EXPECT_EQ(acquire_sem_etc(sem, 1, B_ABSOLUTE_TIMEOUT, system_time() + 1000), B_TIMED_OUT);
  EXPECT_EQ(release_sem_etc(sem, 3, 0), B_OK);
  int32 count = -1;
  EXPECT_EQ(get_sem_count(sem, &count), B_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(acquire_sem_etc(sem, 3, B_RELATIVE_TIMEOUT, 0), B_OK);
  EXPECT_EQ(delete_sem(sem), B_OK);
  for (const sem_id bad : {sem, sem_id(0), sem_id(-1), sem_id(1 << 30)}) {
    EXPECT_EQ(acquire_sem(bad), B_BAD_SEM_ID) << bad;
    EXPECT_EQ(release_sem(bad), B_BAD_SEM_ID) << bad;
    EXPECT_EQ(delete_sem(bad), B_BAD_SEM_ID) << bad;
  }
  EXPECT_NE(create_sem(0, "next"), sem);
}

TEST(Semaphore, WaitersWakeOnReleaseAndOnDeletion) {
  const sem_id sem = create_sem(0, "wake");
  std::atomic<status_t> first{1}, second{1};
  std::thread a([&] { first = acquire_sem(sem); });
  std::thread b([&] { second = acquire_sem(sem); });
  EXPECT_EQ(release_sem(sem), B_OK);
  while (first == 1 && second == 1)
    std::this_thread::yield();
  EXPECT_EQ(delete_sem(sem), B_OK);
  a.join();
  b.join();
  EXPECT_EQ((first == B_OK) + (second == B_OK), 1);
  EXPECT_EQ((first == B_BAD_SEM_ID) + (second == B_BAD_SEM_ID), 1);
}

std::atomic<sem_id> gSignalled{-1};

TEST(Semaphore, ReleaseFromASignalHandlerWakesAWaiter) {
  gSignalled = create_sem(0, "signal");
  struct sigaction action = {};
  action.sa_handler = [](int) { release_sem(gSignalled); };
  ASSERT_EQ(sigaction(SIGUSR1, &action, nullptr), 0);
  // The handler runs on the waker's own thread, while the waiter sleeps in acquire_sem (a
  // process-wide signal might land on the waiter, where ThreadSanitizer holds the handler
  // back until the wait ends).
  std::thread waker([] { pthread_kill(pthread_self(), SIGUSR1); });
  EXPECT_EQ(acquire_sem(gSignalled), B_OK);
  waker.join();
  signal(SIGUSR1, SIG_DFL);
  delete_sem(gSignalled);
}

}  // namespace
