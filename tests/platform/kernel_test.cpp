// The kernel's semaphores as the platform defines them: counts, timeouts, deletion under a
// waiter, and a release from a signal handler.
#include <OS.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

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
