/* Zelvo: a window that shows 32-bit pictures, one per call, paced by the screen's retrace.
 *
 * A picture is width x height words, row after row with no gap; each word is 0x00RRGGBB. */
#ifndef ZELVO_H
#define ZELVO_H

#include <stdint.h>

#ifndef ZELVO_EXPORT
#define ZELVO_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Any thread may call these functions at any moment. Exactly one zelvo_open at a time
 * opens a window; the others return 0 at once.
 *
 * zelvo_close and zelvo_update take no lock: a signal handler (SIGINT, SIGTERM, ...) may
 * call them without deadlocking the process. zelvo_open is not async-signal-safe. */

/* Opens the window, centred on the screen. Returns 1, or 0 when nothing was opened: a size
 * below 1, a window already open or being opened, or a display that cannot be opened (the
 * reason is printed). */
ZELVO_EXPORT int32_t zelvo_open(const char* title, int32_t width, int32_t height);

/* Shows the picture; returns 1 once it is on the screen and a retrace has passed. The
 * picture must stay unchanged until then. Returns 0 at once when no window is open (also
 * while one is still being opened) or the picture is null. Once the window is closing (by
 * zelvo_close or by its user) it never returns: the process ends first. */
ZELVO_EXPORT int32_t zelvo_update(const uint32_t* picture);

/* Closes the window and ends the process with exit status 0; it never returns then, nor
 * does a second zelvo_close meanwhile. While a window is being opened on another thread it
 * waits for the opening and then closes. Without a window it returns at once, and so does
 * a call from a signal handler that interrupted zelvo_open on the same thread (the window
 * is then closed as soon as it is open). */
ZELVO_EXPORT void zelvo_close(void);

#ifdef __cplusplus
}
#endif

#endif
