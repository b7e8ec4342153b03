// Kernel services: threads that start once resumed, semaphores, sleeping and the clock.
#include "server/server_clock.h"
#include "server/server_rules.h"
#include "server/server_threads.h"

#include <OS.h>

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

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
};

// Constant-initialised: find_thread(NULL) may run in a signal handler, before the table is
// ever made.
std::atomic<thread_id> gNextThread{1};

// Never destroyed: threads may still run while the process exits.
ThreadTable& table() {
  static ThreadTable* t = new ThreadTable;
  return *t;
}

// Static TLS, so that find_thread(NULL) allocates nothing and may run in a signal handler.
__attribute__((tls_model("initial-exec"))) thread_local thread_id current_id = 0;

}  // namespace

thread_id spawn_thread(thread_func func, const char* name, int32 /*priority*/, void* data) {
  if (func == nullptr)
    return B_BAD_VALUE;
  if (standin::take_failure(standin::Failure::spawn_thread))
    return B_NO_MORE_THREADS;
  auto record = std::make_shared<ThreadRecord>();
  record->func = func;
  record->data = data;
  record->name = name ? name : "";
  ThreadTable& t = table();
  thread_id id;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    id = gNextThread.fetch_add(1);
    t.threads[id] = record;
  }
  // Priorities are not applied: an ordinary process may not raise them on this host.
  record->thread = standin::start_thread([record, id]() -> void {
    {
      std::unique_lock<std::mutex> lock(record->mutex);
      record->cv.wait(lock, [&] { return record->resumed; });
    }
    current_id = id;
    record->result = record->func(record->data);
  });
  // Named by the spawning thread: the name is there once spawn_thread returns, as on the
  // platform, not only once the thread has been resumed and has run.
  pthread_setname_np(record->thread.native_handle(), record->name.substr(0, 15).c_str());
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
  if (!record)
    return B_BAD_THREAD_ID;
  std::lock_guard<std::mutex> lock(record->mutex);
  if (record->resumed)
    return B_BAD_THREAD_STATE;
  record->resumed = true;
  record->cv.notify_all();
  return B_OK;
}

status_t wait_for_thread(thread_id id, status_t* exit_value) {
  auto record = lookup(id);
  if (!record)
    return B_BAD_THREAD_ID;
  if (id == current_id)
    return B_BAD_THREAD_ID;
  resume_thread(id);  // waiting for a thread that was never resumed starts it, as on the platform
  record->thread.join();
  {
    ThreadTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.threads.erase(id);
  }
  if (exit_value)
    *exit_value = record->result;  // the join orders the write before this read
  return B_OK;
}

thread_id find_thread(const char* name) {
  if (name != nullptr) {
    ThreadTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (const auto& [id, record] : t.threads) {
      if (record->name == name)
        return id;
    }
    return B_ERROR;
  }
  if (current_id == 0)
    current_id = gNextThread.fetch_add(1);
  return current_id;
}

status_t snooze(bigtime_t microseconds) {
  if (microseconds > 0)
    std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
  return B_OK;
}

// The clock: the server's, which the headless screen may step.
bigtime_t system_time() {
  return standin::clock_now_ns() / 1000;
}

status_t snooze_until(bigtime_t time, int timeBase) {
  if (timeBase != B_SYSTEM_TIMEBASE)
    return B_BAD_VALUE;
  standin::clock_sleep_until(time > INT64_MAX / 1000 ? INT64_MAX : time * 1000);
  return B_OK;
}

// ---------------------------------------------------------------------------------------
// Semaphores: a fixed table of lock-free slots, so that release_sem (and the rest) is safe
// in a signal handler, as on the platform. Ids are never reused, so a stale id only ever
// names a deleted semaphore. A waiter sleeps on the slot's sequence word, which every
// release and the deletion advance.

namespace {

constexpr sem_id kMaxSems = 65536;

enum SlotState : int32_t { kUnused, kLive, kDeleted };

struct Slot {
  std::atomic<int32_t> state;
  std::atomic<int64_t> count;
  std::atomic<uint32_t> sequence;
  std::atomic<int32_t> sleepers;
};

// Zero-initialised static storage: no constructor runs, nothing is ever freed.
Slot gSlots[kMaxSems];
std::atomic<sem_id> gNextSem{1};

Slot* slot_of(sem_id id) {
  if (id < 1 || id >= kMaxSems)
    return nullptr;
  Slot* slot = &gSlots[id];
  return slot->state.load(std::memory_order_acquire) == kUnused ? nullptr : slot;
}

// Host time in microseconds: the semaphores' timeouts run on it, so that they expire on a
// stepped clock too.
bigtime_t host_us() {
  return standin::host_clock_ns() / 1000;
}

// Sleeps while the sequence word still holds `seen`, at most until `deadline` (host time;
// INT64_MAX: no limit). False once the deadline has passed.
bool sleep_on(Slot& slot, uint32_t seen, bigtime_t deadline) {
  timespec wait = {};
  timespec* limit = nullptr;
  if (deadline != INT64_MAX) {
    const bigtime_t left = deadline - host_us();
    if (left <= 0)
      return false;
    wait.tv_sec = static_cast<time_t>(left / 1000000);
    wait.tv_nsec = static_cast<long>(left % 1000000) * 1000;
    limit = &wait;
  }
  slot.sleepers.fetch_add(1, std::memory_order_seq_cst);
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&slot.sequence), FUTEX_WAIT_PRIVATE, seen, limit,
          nullptr, 0);
  slot.sleepers.fetch_sub(1, std::memory_order_seq_cst);
  return true;
}

void wake_all(Slot& slot) {
  slot.sequence.fetch_add(1, std::memory_order_seq_cst);
  if (slot.sleepers.load(std::memory_order_seq_cst) > 0)
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&slot.sequence), FUTEX_WAKE_PRIVATE, INT32_MAX,
            nullptr, nullptr, 0);
}

}  // namespace

sem_id create_sem(int32 count, const char*) {
  if (count < 0)
    return B_BAD_VALUE;
  const sem_id id = gNextSem.fetch_add(1);
  if (id >= kMaxSems)
    return B_NO_MORE_SEMS;
  Slot& slot = gSlots[id];
  slot.count.store(count, std::memory_order_relaxed);
  slot.state.store(kLive, std::memory_order_release);
  return id;
}

status_t delete_sem(sem_id id) {
  Slot* slot = slot_of(id);
  int32_t live = kLive;
  if (slot == nullptr || !slot->state.compare_exchange_strong(live, kDeleted))
    return B_BAD_SEM_ID;
  wake_all(*slot);
  return B_OK;
}

status_t acquire_sem(sem_id id) {
  return acquire_sem_etc(id, 1, 0, 0);
}

status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout) {
  if (count < 1)
    return B_BAD_VALUE;
  Slot* slot = slot_of(id);
  if (slot == nullptr)
    return B_BAD_SEM_ID;
  // An absolute timeout is a system_time(): what is left of it is waited in host time.
  bigtime_t deadline = INT64_MAX;
  const bigtime_t now = host_us();
  if (flags & B_RELATIVE_TIMEOUT) {
    deadline = timeout > INT64_MAX - now ? INT64_MAX : now + timeout;
  } else if (flags & B_ABSOLUTE_TIMEOUT) {
    const bigtime_t platform_now = system_time();
    const bigtime_t left = timeout > platform_now ? timeout - platform_now : 0;
    deadline = left > INT64_MAX - now ? INT64_MAX : now + left;
  }
  for (;;) {
    const uint32_t seen = slot->sequence.load(std::memory_order_seq_cst);
    if (slot->state.load(std::memory_order_acquire) != kLive)
      return B_BAD_SEM_ID;
    int64_t available = slot->count.load(std::memory_order_acquire);
    while (available >= count) {
      if (slot->count.compare_exchange_weak(available, available - count,
                                            std::memory_order_acq_rel))
        return B_OK;
    }
    if ((flags & B_RELATIVE_TIMEOUT) && timeout <= 0)
      return B_WOULD_BLOCK;
    if (!sleep_on(*slot, seen, deadline))
      return B_TIMED_OUT;
  }
}

status_t release_sem(sem_id id) {
  return release_sem_etc(id, 1, 0);
}

status_t release_sem_etc(sem_id id, int32 count, uint32) {
  if (count < 0)
    return B_BAD_VALUE;
  Slot* slot = slot_of(id);
  if (slot == nullptr || slot->state.load(std::memory_order_acquire) != kLive)
    return B_BAD_SEM_ID;
  slot->count.fetch_add(count, std::memory_order_release);
  wake_all(*slot);
  return B_OK;
}

status_t get_sem_count(sem_id id, int32* count) {
  Slot* slot = slot_of(id);
  if (slot == nullptr || slot->state.load(std::memory_order_acquire) != kLive)
    return B_BAD_SEM_ID;
  if (count == nullptr)
    return B_BAD_VALUE;
  *count = static_cast<int32>(slot->count.load(std::memory_order_acquire));
  return B_OK;
}
