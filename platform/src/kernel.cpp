// Kernel services: threads that start once resumed, and sleeping.
#include <OS.h>

#include <pthread.h>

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
  thread_id next = 1;
};

// Never destroyed: threads may still run while the process exits.
ThreadTable& table() {
  static ThreadTable* t = new ThreadTable;
  return *t;
}

thread_local thread_id current_id = 0;

}  // namespace

thread_id spawn_thread(thread_func func, const char* name, int32 /*priority*/, void* data) {
  if (func == nullptr) return B_BAD_VALUE;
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
      record->cv.wait(lock, [&] { return record->resumed; });
    }
    current_id = id;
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
  if (id == current_id) return B_BAD_THREAD_ID;
  resume_thread(id);  // waiting for a thread that was never resumed starts it, as on the platform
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
    for (const auto& [id, record] : t.threads) {
      if (record->name == name) return id;
    }
    return B_ERROR;
  }
  if (current_id == 0) {
    ThreadTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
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
