// Kernel services: threads, semaphores and time.
#pragma once

#include <SupportDefs.h>

typedef int32 thread_id;
typedef int32 sem_id;
typedef status_t (*thread_func)(void* data);

enum : int32 {
  B_LOW_PRIORITY = 5,
  B_NORMAL_PRIORITY = 10,
  B_DISPLAY_PRIORITY = 15,
  B_URGENT_DISPLAY_PRIORITY = 20,
  B_REAL_TIME_DISPLAY_PRIORITY = 100,
};

// Flags of acquire_sem_etc and release_sem_etc.
enum : uint32 {
  B_CAN_INTERRUPT = 0x01,
  B_DO_NOT_RESCHEDULE = 0x02,
  B_RELATIVE_TIMEOUT = 0x08,
  B_ABSOLUTE_TIMEOUT = 0x10,
};

inline constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;

// Creates a thread that runs `func(data)` once resumed; returns its id, or a negative error.
thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
// Waits for the thread to end and stores its result in *exit_value (when not null).
status_t wait_for_thread(thread_id thread, status_t* exit_value);
// The calling thread's id (spawned threads only; other threads get a fresh id once).
thread_id find_thread(const char* name);
status_t snooze(bigtime_t microseconds);
// Sleeps until system_time() reaches `time` (time base B_SYSTEM_TIMEBASE).
status_t snooze_until(bigtime_t time, int timeBase);
enum { B_SYSTEM_TIMEBASE = 0 };
bigtime_t system_time();

// Counting semaphores. A wait on a semaphore that is deleted meanwhile (or was never made)
// returns B_BAD_SEM_ID.
sem_id create_sem(int32 count, const char* name);
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
// With B_RELATIVE_TIMEOUT `timeout` is a duration, with B_ABSOLUTE_TIMEOUT a system_time();
// B_TIMED_OUT when it passes first (at once for a zero relative timeout: B_WOULD_BLOCK).
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
status_t get_sem_count(sem_id sem, int32* count);
