// Kernel services: threads that start once resumed, semaphores, and sleeping.
#include "rules.h"

#include <OS.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Implements threads, sleeping and counting semaphores on the C++ standard library. Spawning
// starts a host thread at once, but it blocks on its record's condition variable until
// resume_thread or wait_for_thread sets the resumed flag. Threads and semaphores live in two
// tables keyed by id. Calls copy a shared_ptr out under the table's mutex and then work under the
// object's own mutex, so a blocked call does not hold up the table, and an erased entry lives on
// until its last user lets go.
struct ThreadRecord {
  thread_func func;
  void* data;
  status_t result = 0;
  std::string name;
  std::mutex mutex;
  std::condition_variable cv;
  bool resumed = false;
  std::thread thread;
};

struct ThreadTable {
  std::mutex mutex;
  std::map<thread_id, std::shared_ptr<ThreadRecord>> threads;
  thread_id next = 1;
};

// Never destroyed: threads may still run while the process exits.
ThreadTable& table() {
  static ThreadTable* t = new ThreadTable;
  return *t;
}

// 0 means this thread has no id yet. A spawned thread sets it before its function runs; another
// thread gets one on its first find_thread(nullptr).
thread_local thread_id current_id = 0;

}  // namespace

thread_id spawn_thread(thread_func func, const char* name, int32 /*priority*/, void* data) {
  if (func == nullptr) return B_BAD_VALUE;
  if (standin::take_failure(standin::Failure::spawn_thread)) return B_NO_MORE_THREADS;
  auto record = std::make_shared<ThreadRecord>();
  record->func = func;
  record->data = data;
  record->name = name ? name : "";
  ThreadTable& t = table();
  thread_id id;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    id = t.next++;
    t.threads[id] = record;
  }
  // Priorities are not applied: an ordinary process may not raise them on this host.
  record->thread = std::thread([record, id]() -> void {
    {
      std::unique_lock<std::mutex> lock(record->mutex);
      // The flag covers a resume that comes before the thread gets here: the predicate is already
      // true and it does not block.
      record->cv.wait(lock, [&] { return record->resumed; });
    }
    current_id = id;
    // Linux takes at most 15 characters plus the terminating zero and refuses longer names. The
    // record keeps the full name for find_thread.
    pthread_setname_np(pthread_self(), record->name.substr(0, 15).c_str());
    record->result = record->func(record->data);
  });
  return id;
}

namespace {

std::shared_ptr<ThreadRecord> lookup(thread_id id) {
  ThreadTable& t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.threads.find(id);
  return it == t.threads.end() ? nullptr : it->second;
}

}  // namespace

status_t resume_thread(thread_id id) {
  auto record = lookup(id);
  if (!record) return B_BAD_THREAD_ID;
  std::lock_guard<std::mutex> lock(record->mutex);
  if (record->resumed) return B_BAD_THREAD_STATE;
  record->resumed = true;
  record->cv.notify_all();
  return B_OK;
}

status_t wait_for_thread(thread_id id, status_t* exit_value) {
  auto record = lookup(id);
  if (!record) return B_BAD_THREAD_ID;
  // A thread that joined itself would never finish.
  if (id == current_id) return B_BAD_THREAD_ID;
  resume_thread(id);  // waiting for a thread that was never resumed starts it, as on the platform
  // Joined with no lock held, because the running thread may itself need the table.
  record->thread.join();
  {
    ThreadTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.threads.erase(id);
  }
  if (exit_value) *exit_value = record->result;  // the join orders the write before this read
  return B_OK;
}

thread_id find_thread(const char* name) {
  if (name != nullptr) {
    ThreadTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // The map is ordered by id, so of several threads with one name the lowest id is returned.
    // Finished threads still match until they are waited for.
    for (const auto& [id, record] : t.threads) {
      if (record->name == name) return id;
    }
    return B_ERROR;
  }
  if (current_id == 0) {
    ThreadTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Drawn from the same counter as spawned threads, so ids do not clash, but no record is added:
    // resume_thread on such an id gives B_BAD_THREAD_ID.
    current_id = t.next++;
  }
  return current_id;
}

status_t snooze(bigtime_t microseconds) {
  if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
  return B_OK;
}

bigtime_t system_time() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

status_t snooze_until(bigtime_t time, int timeBase) {
  if (timeBase != B_SYSTEM_TIMEBASE) return B_BAD_VALUE;
  const bigtime_t now = system_time();
  // A time already reached returns at once. With now 5000 and time 8000 it sleeps 3000
  // microseconds.
  return time > now ? snooze(time - now) : B_OK;
}

// ---------------------------------------------------------------------------------------
// Semaphores. Ids are never reused, so a stale id only ever names a deleted semaphore.

namespace {

struct Semaphore {
  std::mutex mutex;
  std::condition_variable cv;
  int64_t count = 0;
  bool deleted = false;
};

struct SemaphoreTable {
  std::mutex mutex;
  std::map<sem_id, std::shared_ptr<Semaphore>> sems;
  sem_id next = 1;
};

// Never destroyed: threads may wait on a semaphore while the process exits.
SemaphoreTable& sem_table() {
  static SemaphoreTable* t = new SemaphoreTable;
  return *t;
}

std::shared_ptr<Semaphore> find_sem(sem_id id) {
  SemaphoreTable& t = sem_table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.sems.find(id);
  return it == t.sems.end() ? nullptr : it->second;
}

}  // namespace

sem_id create_sem(int32 count, const char*) {
  if (count < 0) return B_BAD_VALUE;
  auto sem = std::make_shared<Semaphore>();
  sem->count = count;
  SemaphoreTable& t = sem_table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.next < 1) return B_NO_MORE_SEMS;
  const sem_id id = t.next++;
  t.sems[id] = sem;
  return id;
}

status_t delete_sem(sem_id id) {
  std::shared_ptr<Semaphore> sem;
  {
    SemaphoreTable& t = sem_table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.sems.find(id);
    if (it == t.sems.end()) return B_BAD_SEM_ID;
    // Keeps the semaphore alive past the erase. Waiters hold their own references, see the deleted
    // flag once woken and return B_BAD_SEM_ID.
    sem = it->second;
    t.sems.erase(it);
  }
  std::lock_guard<std::mutex> lock(sem->mutex);
  sem->deleted = true;
  sem->cv.notify_all();
  return B_OK;
}

status_t acquire_sem(sem_id id) { return acquire_sem_etc(id, 1, 0, 0); }

status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout) {
  if (count < 1) return B_BAD_VALUE;
  std::shared_ptr<Semaphore> sem = find_sem(id);
  if (!sem) return B_BAD_SEM_ID;
  std::unique_lock<std::mutex> lock(sem->mutex);
  // The whole count is taken at once or not at all: with 2 available, a request for 3 leaves the 2
  // in place and waits.
  auto ready = [&] { return sem->deleted || sem->count >= count; };
  if (flags & (B_RELATIVE_TIMEOUT | B_ABSOLUTE_TIMEOUT)) {
    const bigtime_t deadline = flags & B_RELATIVE_TIMEOUT
                                   ? (timeout > INT64_MAX - system_time() ? INT64_MAX : system_time() + timeout)
                                   : timeout;
    // A relative timeout of zero or less is a poll and reports B_WOULD_BLOCK. An absolute deadline
    // in the past goes on to the wait, which still succeeds if the count is there and otherwise
    // gives B_TIMED_OUT.
    if (!ready() && (flags & B_RELATIVE_TIMEOUT) && timeout <= 0) return B_WOULD_BLOCK;
    // Capped at 365 days ahead, since a deadline of INT64_MAX microseconds would overflow when
    // converted to the clock's nanoseconds.
    const auto until = std::chrono::steady_clock::time_point(std::chrono::microseconds(
        std::min<bigtime_t>(deadline, system_time() + bigtime_t{1000000} * 3600 * 24 * 365)));
    if (!sem->cv.wait_until(lock, until, ready)) return B_TIMED_OUT;
  } else {
    sem->cv.wait(lock, ready);
  }
  if (sem->deleted) return B_BAD_SEM_ID;
  sem->count -= count;
  return B_OK;
}

status_t release_sem(sem_id id) { return release_sem_etc(id, 1, 0); }

status_t release_sem_etc(sem_id id, int32 count, uint32) {
  if (count < 0) return B_BAD_VALUE;
  std::shared_ptr<Semaphore> sem = find_sem(id);
  if (!sem) return B_BAD_SEM_ID;
  std::lock_guard<std::mutex> lock(sem->mutex);
  if (sem->deleted) return B_BAD_SEM_ID;
  sem->count += count;
  // Wakes all waiters because they may want different counts: a single wakeup could go to one that
  // needs more than is available while another could proceed.
  sem->cv.notify_all();
  return B_OK;
}

status_t get_sem_count(sem_id id, int32* count) {
  std::shared_ptr<Semaphore> sem = find_sem(id);
  if (!sem || count == nullptr) return sem ? B_BAD_VALUE : B_BAD_SEM_ID;
  std::lock_guard<std::mutex> lock(sem->mutex);
  *count = static_cast<int32>(sem->count);
  return B_OK;
}
