// What the library does to its process: the threads it starts, and how it ends the process.
#pragma once

#include <OS.h>

#include <atomic>

// spawn_thread for the library's own threads, with every asynchronous signal (SIGINT,
// SIGTERM, SIGUSR1, SIGPIPE, SIGCHLD ...) blocked from the thread's first instruction: the
// creating thread blocks them around the spawn, and the new thread starts with its mask. So
// a program's handlers, which may call zelvo_close and zelvo_update, run only on the
// program's own threads and never park a thread the teardown needs. The signals an
// instruction raises (a fault, a trap, abort) stay open, so that a crash still shows.
thread_id SpawnQuietThread(thread_func func, const char* name, int32 priority, void* data);

// Once the process is ending, the thread that runs exit's handlers (atexit, static
// destructors); 0 before. Set before the library's own exit(0), and by the exit handler the
// first opening registers. A zelvo_close those handlers run then returns at once instead of
// waiting for an end that is under way; on any other thread the calls wait for the end, so
// that nothing the program does meanwhile changes the status the first ending gave.
extern std::atomic<thread_id> gEndingThread;

// Set in a child forked while a window was open or being opened: the window is the
// parent's, and none of the parent's threads runs here. Every public call then answers at
// once as without a window, touching nothing the parent's threads may have held.
extern std::atomic<bool> gInherited;

// Notes the calling thread as the one that runs exit's handlers, unless one already is.
void MarkProcessEnding();

// Ends the process with status 0, marked as ending first.
[[noreturn]] void EndProcess();
