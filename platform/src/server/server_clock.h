// The platform's clock, system_time(), as the headless screen drives it: the host's steady
// clock, or in the stepped mode a clock that stands still until the screen steps it.
#pragma once

#include <chrono>
#include <cstdint>

namespace standin {

// The host's steady clock, in nanoseconds: the stand-in's own waits run on it.
int64_t host_clock_ns();
// The platform's clock now, in nanoseconds.
int64_t clock_now_ns();
// The host's steady-clock time at which the running platform clock reads `ns`.
std::chrono::steady_clock::time_point clock_host_time(int64_t ns);
// Sleeps until the platform clock reads `ns`: on the stepped clock, until a step has reached
// that time and clock_wake_sleepers has been called.
void clock_sleep_until(int64_t ns);
// Stops the platform clock where it stands (true), or lets it run on from there (false).
void clock_set_stepped(bool stepped);
// In the stepped mode: moves the clock forward to `ns` (never back). Threads in
// clock_sleep_until sleep on until clock_wake_sleepers, so that a step can count its retrace
// in between.
void clock_step_to(int64_t ns);
void clock_wake_sleepers();
// Waits until a thread sleeps in clock_sleep_until for a time the stepped clock has not
// reached; false when none does within `timeout` of host time.
bool clock_wait_for_sleeper(std::chrono::milliseconds timeout);

}  // namespace standin
