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

/* Opens the window, centred on the screen. Returns 1, or 0 when nothing was opened: a size
 * below 1, a window already open, or a display that cannot be opened (the reason is printed). */
ZELVO_EXPORT int32_t zelvo_open(const char* title, int32_t width, int32_t height);

/* Shows the picture; returns 1 once it is on the screen and a retrace has passed. The
 * picture must stay unchanged until then. Returns 0 at once when no window is open or the
 * picture is null. */
ZELVO_EXPORT int32_t zelvo_update(const uint32_t* picture);

/* Closes the window and ends the process with exit status 0. Without an open window it
 * returns at once. */
ZELVO_EXPORT void zelvo_close(void);

#ifdef __cplusplus
}
#endif

#endif
