// Kernel services: threads and sleeping.
#pragma once

#include <SupportDefs.h>

typedef int32 thread_id;
typedef status_t (*thread_func)(void* data);

enum : int32 {
  B_LOW_PRIORITY = 5,
  B_NORMAL_PRIORITY = 10,
  B_DISPLAY_PRIORITY = 15,
  B_URGENT_DISPLAY_PRIORITY = 20,
  B_REAL_TIME_DISPLAY_PRIORITY = 100,
};

// Creates a thread that runs `func(data)` once resumed; returns its id, or a negative error.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
// Waits for the thread to end and stores its result in *exit_value (when not null).
status_t wait_for_thread(thread_id thread, status_t* exit_value);
// The calling thread's id (spawned threads only; other threads get a fresh id once).
thread_id find_thread(const char* name);
status_t snooze(bigtime_t microseconds);
bigtime_t system_time();
