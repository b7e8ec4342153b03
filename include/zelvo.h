/* Zelvo: a window that shows 32-bit or indexed pictures, one per call, paced by the screen's
 * retrace.
 *
 * A picture is width x height words, row after row with no gap; each word is 0x00RRGGBB. An
 * indexed picture is width x height bytes, row after row, each an index into a palette of 256
 * colours (zelvo_set_palette). */
#ifndef ZELVO_H
#define ZELVO_H

#include <stdint.h>

#ifndef ZELVO_EXPORT
#define ZELVO_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header, the one the build and the packages take; ZELVO_VERSION is
 * "MAJOR.MINOR.PATCH" of the three numbers. zelvo_version() returns that of the library the
 * program runs with. */
#define ZELVO_VERSION_MAJOR 0
#define ZELVO_VERSION_MINOR 2
#define ZELVO_VERSION_PATCH 0
#define ZELVO_VERSION_TEXT_(major, minor, patch) #major "." #minor "." #patch
#define ZELVO_VERSION_TEXT(major, minor, patch) ZELVO_VERSION_TEXT_(major, minor, patch)
#define ZELVO_VERSION \
  ZELVO_VERSION_TEXT(ZELVO_VERSION_MAJOR, ZELVO_VERSION_MINOR, ZELVO_VERSION_PATCH)
ZELVO_EXPORT const char* zelvo_version(void);

/* Any thread may call these functions at any moment. Exactly one zelvo_open at a time
 * opens a window; the others return 0 at once.
 *
 * zelvo_close, zelvo_update, zelvo_update_sized, zelvo_update_indexed,
 * zelvo_update_indexed_sized and zelvo_set_palette take no lock and keep errno: a signal
 * handler (SIGINT, SIGTERM, ...) may call them without deadlocking the process. The
 * library's own threads block the asynchronous signals, so handlers run only on the
 * program's threads. zelvo_open is not async-signal-safe.
 *
 * While the process ends, zelvo_close returns at once and zelvo_update returns 0 at once
 * in exit's handlers (atexit, static destructors); on the program's other threads they
 * wait for the end; zelvo_open opens nothing. So the process ends with the status its first
 * ending gave. Should the teardown of a close not finish within 10 s (a signal handler
 * closed on a thread that held a lock the teardown needs, the allocator's say), the
 * process ends with status 0 without it and without exit's handlers.
 *
 * In a child forked while a window was open (or being opened) the window is the parent's
 * and the child has none: every call returns at once as without a window and changes
 * nothing. There
 * - the updates, the zelvo_set_ calls, zelvo_show_cursor, zelvo_frame_info and
 *   zelvo_poll_event return 0, and zelvo_open opens nothing;
 * - no key, button or modifier is held, zelvo_scale is 1 and zelvo_scale_xy 1 x 1,
 *   zelvo_full_screen and zelvo_refresh_rate are 0;
 * - zelvo_close ends the child at once with exit status 0, as _exit(0) does: no exit
 *   handlers run. */

/* Opens the window, centred on the screen (moved right and down where its border or title
 * tab would leave the screen, so that they stay on it). Returns 1, or 0 when nothing was
 * opened: a side below 1 or above 16384, a window scale that makes the window larger than
 * 16384 a side (see zelvo_set_scale), a window already open or being opened, a display that
 * cannot be opened, a setting that cannot be read, ZELVO_OUTPUT=direct where the platform
 * gives no direct access (see zelvo_set_output), ... The reason is printed in one line on
 * stderr. With ZELVO_VERBOSE=1 in the environment an opening prints one line of what opened:
 * the screen's size, format and rate, the conversion level, the way to the screen, and the
 * picture, its scale and mode (0, or the variable unset or empty, prints nothing; any other
 * value is refused). */
ZELVO_EXPORT int32_t zelvo_open(const char* title, int32_t width, int32_t height);

/* Shows the picture, of the size given to zelvo_open or to the latest zelvo_update_sized;
 * returns 1 once it is on the screen and a retrace has passed. The picture must stay
 * unchanged until then, and is not read after the call returned. With several callers at
 * once the latest picture handed over is drawn: a picture replaced by a later caller's
 * before it was drawn is never shown, and its call returns 1 after the retrace that shows
 * the later one. So a return of 1 stands for the frame on the screen then: the caller's own,
 * or one handed over after it. Returns 0 at once when no window is open (also while one is
 * still being opened) or the picture is null. Once the window is closing (by zelvo_close or
 * by its user) it never returns: the process ends first. */
ZELVO_EXPORT int32_t zelvo_update(const uint32_t* picture);

/* zelvo_update for a picture of width x height, which may differ from the size before: the
 * picture is shown at that size from this frame on, and zelvo_update goes on with it. In
 * window mode the window takes the new size x scale keeping its centre, then is moved right
 * and down where its border or title tab would leave the screen; in full screen the picture
 * is centred on black, the screen cleared once. FIT is worked out again for the new size, and
 * mouse positions are in the new picture's pixels once the window has taken it. Each frame is
 * read at the size it was handed over with, whatever other callers hand over meanwhile, so
 * callers that change the size at once each give the size with their picture. Returns 0 at
 * once, showing nothing and keeping the size, for a side below 1 or above 16384, or a size at
 * which the window (picture x window scale) would be larger than 16384 a side, as zelvo_open
 * refuses them; otherwise as zelvo_update, and as safe in a signal handler. */
ZELVO_EXPORT int32_t zelvo_update_sized(const uint32_t* picture, int32_t width, int32_t height);

/* Indexed pictures. zelvo_update_indexed and zelvo_update_indexed_sized are zelvo_update and
 * zelvo_update_sized for a picture of width x height bytes, each shown as the colour of its
 * palette entry: the same sizes (which the two kinds share), refusals, pacing, returns, scales,
 * modes and ways to the screen, from any thread. A program may mix the kinds: each frame is
 * shown as the kind it was handed over as.
 *
 * zelvo_set_palette copies 256 colours 0x00RRGGBB and returns 1 (0, changing nothing, for a
 * null pointer). The palette is that of every indexed frame handed over by a
 * zelvo_update_indexed or zelvo_update_indexed_sized call that begins after zelvo_set_palette
 * returned, until the next zelvo_set_palette (a call under way meanwhile takes one of the two,
 * whole); a frame handed over before keeps the palette it was handed over with, however late
 * it is drawn, so colour cycling is exact to the frame. Until the first zelvo_set_palette the
 * palette is a grey ramp: index i is i x 0x010101. It may be called before zelvo_open, and
 * from any thread. */
ZELVO_EXPORT int32_t zelvo_update_indexed(const uint8_t* picture);
ZELVO_EXPORT int32_t zelvo_update_indexed_sized(const uint8_t* picture, int32_t width,
                                                int32_t height);
ZELVO_EXPORT int32_t zelvo_set_palette(const uint32_t colours[256]);

/* Closes the window and ends the process with exit status 0; it never returns then, nor
 * does a second zelvo_close meanwhile. While a window is being opened on another thread it
 * waits for the opening and then closes. Without a window it returns at once, and so does
 * a call from a signal handler that interrupted zelvo_open on the same thread (the window
 * is then closed as soon as it is open). */
ZELVO_EXPORT void zelvo_close(void);

/* Events of the window, kept in order in a bounded queue until polled. Every call below is
 * safe from any thread.
 *
 * Keys carry the platform's raw key number (ZELVO_KEY_ESCAPE ... below) and the character
 * the key gave, UTF-8, or "" for keys without one (modifiers, locks). Alt+F belongs to the window
 * (it toggles full screen) and is not delivered; every other combination is.
 *
 * Mouse positions are in picture pixels: (0, 0) is the picture's top left corner in window
 * mode and in full screen (where the picture is centred). Positions outside the picture
 * are reported as they are, not clamped. */
enum {
  ZELVO_EVENT_NONE = 0,
  ZELVO_KEY_DOWN,       /* key, bytes, modifiers, repeat */
  ZELVO_KEY_UP,         /* key, bytes, modifiers */
  ZELVO_MOUSE_MOVE,     /* x, y, buttons */
  ZELVO_MOUSE_DOWN,     /* x, y, button (the one pressed), buttons, clicks */
  ZELVO_MOUSE_UP,       /* x, y, button (the one released), buttons */
  ZELVO_WHEEL,          /* wheel_x, wheel_y: steps, positive to the right and down */
  ZELVO_FOCUS_GAINED,   /* the window gets the keyboard */
  ZELVO_FOCUS_LOST,     /* held keys count as released (a key up of each comes first) */
  ZELVO_CLOSE_REQUESTED /* only after zelvo_close_events(1) */
};

/* Modifiers: the platform's bits. */
enum {
  ZELVO_SHIFT = 0x01,
  ZELVO_COMMAND = 0x02, /* Alt on a PC keyboard */
  ZELVO_CONTROL = 0x04,
  ZELVO_CAPS_LOCK = 0x08,
  ZELVO_OPTION = 0x40 /* the Windows key */
};

/* Mouse buttons. */
enum { ZELVO_BUTTON_PRIMARY = 0x1, ZELVO_BUTTON_SECONDARY = 0x2, ZELVO_BUTTON_TERTIARY = 0x4 };

/* Raw key numbers of the platform's 102-key PC keyboard: each row from the left, with the
 * keys of the arrow block and the keypad on its level. */
enum {
  ZELVO_KEY_ESCAPE = 0x01,
  ZELVO_KEY_F1 = 0x02,
  ZELVO_KEY_F2 = 0x03,
  ZELVO_KEY_F3 = 0x04,
  ZELVO_KEY_F4 = 0x05,
  ZELVO_KEY_F5 = 0x06,
  ZELVO_KEY_F6 = 0x07,
  ZELVO_KEY_F7 = 0x08,
  ZELVO_KEY_F8 = 0x09,
  ZELVO_KEY_F9 = 0x0a,
  ZELVO_KEY_F10 = 0x0b,
  ZELVO_KEY_F11 = 0x0c,
  ZELVO_KEY_F12 = 0x0d,
  ZELVO_KEY_PRINT_SCREEN = 0x0e,
  ZELVO_KEY_SCROLL_LOCK = 0x0f,
  ZELVO_KEY_PAUSE = 0x10,
  ZELVO_KEY_GRAVE = 0x11,
  ZELVO_KEY_1 = 0x12,
  ZELVO_KEY_2 = 0x13,
  ZELVO_KEY_3 = 0x14,
  ZELVO_KEY_4 = 0x15,
  ZELVO_KEY_5 = 0x16,
  ZELVO_KEY_6 = 0x17,
  ZELVO_KEY_7 = 0x18,
  ZELVO_KEY_8 = 0x19,
  ZELVO_KEY_9 = 0x1a,
  ZELVO_KEY_0 = 0x1b,
  ZELVO_KEY_MINUS = 0x1c,
  ZELVO_KEY_EQUALS = 0x1d,
  ZELVO_KEY_BACKSPACE = 0x1e,
  ZELVO_KEY_INSERT = 0x1f,
  ZELVO_KEY_HOME = 0x20,
  ZELVO_KEY_PAGE_UP = 0x21,
  ZELVO_KEY_NUM_LOCK = 0x22,
  ZELVO_KEY_KEYPAD_SLASH = 0x23,
  ZELVO_KEY_KEYPAD_ASTERISK = 0x24,
  ZELVO_KEY_KEYPAD_MINUS = 0x25,
  ZELVO_KEY_TAB = 0x26,
  ZELVO_KEY_Q = 0x27,
  ZELVO_KEY_W = 0x28,
  ZELVO_KEY_E = 0x29,
  ZELVO_KEY_R = 0x2a,
  ZELVO_KEY_T = 0x2b,
  ZELVO_KEY_Y = 0x2c,
  ZELVO_KEY_U = 0x2d,
  ZELVO_KEY_I = 0x2e,
  ZELVO_KEY_O = 0x2f,
  ZELVO_KEY_P = 0x30,
  ZELVO_KEY_LEFT_BRACKET = 0x31,
  ZELVO_KEY_RIGHT_BRACKET = 0x32,
  ZELVO_KEY_BACKSLASH = 0x33,
  ZELVO_KEY_DELETE = 0x34,
  ZELVO_KEY_END = 0x35,
  ZELVO_KEY_PAGE_DOWN = 0x36,
  ZELVO_KEY_KEYPAD_7 = 0x37,
  ZELVO_KEY_KEYPAD_8 = 0x38,
  ZELVO_KEY_KEYPAD_9 = 0x39,
  ZELVO_KEY_KEYPAD_PLUS = 0x3a,
  ZELVO_KEY_CAPS_LOCK = 0x3b,
  ZELVO_KEY_A = 0x3c,
  ZELVO_KEY_S = 0x3d,
  ZELVO_KEY_D = 0x3e,
  ZELVO_KEY_F = 0x3f,
  ZELVO_KEY_G = 0x40,
  ZELVO_KEY_H = 0x41,
  ZELVO_KEY_J = 0x42,
  ZELVO_KEY_K = 0x43,
  ZELVO_KEY_L = 0x44,
  ZELVO_KEY_SEMICOLON = 0x45,
  ZELVO_KEY_APOSTROPHE = 0x46,
  ZELVO_KEY_ENTER = 0x47,
  ZELVO_KEY_KEYPAD_4 = 0x48,
  ZELVO_KEY_KEYPAD_5 = 0x49,
  ZELVO_KEY_KEYPAD_6 = 0x4a,
  ZELVO_KEY_LEFT_SHIFT = 0x4b,
  ZELVO_KEY_Z = 0x4c,
  ZELVO_KEY_X = 0x4d,
  ZELVO_KEY_C = 0x4e,
  ZELVO_KEY_V = 0x4f,
  ZELVO_KEY_B = 0x50,
  ZELVO_KEY_N = 0x51,
  ZELVO_KEY_M = 0x52,
  ZELVO_KEY_COMMA = 0x53,
  ZELVO_KEY_PERIOD = 0x54,
  ZELVO_KEY_SLASH = 0x55,
  ZELVO_KEY_RIGHT_SHIFT = 0x56,
  ZELVO_KEY_UP_ARROW = 0x57,
  ZELVO_KEY_KEYPAD_1 = 0x58,
  ZELVO_KEY_KEYPAD_2 = 0x59,
  ZELVO_KEY_KEYPAD_3 = 0x5a,
  ZELVO_KEY_KEYPAD_ENTER = 0x5b,
  ZELVO_KEY_LEFT_CONTROL = 0x5c,
  ZELVO_KEY_LEFT_COMMAND = 0x5d, /* left Alt */
  ZELVO_KEY_SPACE = 0x5e,
  ZELVO_KEY_RIGHT_COMMAND = 0x5f, /* right Alt */
  ZELVO_KEY_RIGHT_CONTROL = 0x60,
  ZELVO_KEY_LEFT_ARROW = 0x61,
  ZELVO_KEY_DOWN_ARROW = 0x62,
  ZELVO_KEY_RIGHT_ARROW = 0x63,
  ZELVO_KEY_KEYPAD_0 = 0x64,
  ZELVO_KEY_KEYPAD_PERIOD = 0x65,
  ZELVO_KEY_LEFT_OPTION = 0x66, /* left Windows key */
  ZELVO_KEY_RIGHT_OPTION = 0x67,
  ZELVO_KEY_MENU = 0x68,
  ZELVO_KEY_NON_US_BACKSLASH = 0x69 /* left of Z on 102-key boards */
};

typedef struct zelvo_event {
  int32_t type;           /* ZELVO_KEY_DOWN ... */
  int64_t when;           /* microseconds, the platform's clock */
  uint32_t modifiers;     /* ZELVO_SHIFT ...: held at the event (key and mouse events) */
  int32_t key;            /* raw key number */
  char bytes[8];          /* the key's character, UTF-8, zero-terminated */
  int32_t repeat;         /* 1 for a key down repeated by holding the key */
  int32_t x, y;           /* mouse position in picture pixels */
  uint32_t button;        /* mouse down and up: the button that changed */
  uint32_t buttons;       /* mouse events: the buttons held after the event */
  int32_t clicks;         /* mouse down: 1, 2 for a double click, ... */
  float wheel_x, wheel_y; /* ZELVO_WHEEL: steps, positive to the right and down */
  uint32_t lost;          /* events dropped just before this one because the queue was full */
} zelvo_event;

/* Takes the oldest event into *event and returns 1, or returns 0 when there is none. When
 * the queue is full, the oldest mouse moves (and wheel steps) are merged first; an event
 * that has to be dropped is counted in the next event's `lost`. */
ZELVO_EXPORT int32_t zelvo_poll_event(zelvo_event* event);

/* The state now, as the latest events have it (also those not yet polled): 1 while the key
 * with this raw number is held; the modifiers held. */
ZELVO_EXPORT int32_t zelvo_key_down(int32_t key);
ZELVO_EXPORT uint32_t zelvo_modifiers(void);
/* The mouse position (picture pixels, either pointer may be null) and the buttons held. */
ZELVO_EXPORT uint32_t zelvo_mouse(int32_t* x, int32_t* y);

/* With 1, a close of the window (its close button) becomes a ZELVO_CLOSE_REQUESTED event
 * and the program decides: zelvo_close ends it, or it goes on. With 0 (the default) a close
 * ends the process with status 0. */
ZELVO_EXPORT void zelvo_close_events(int32_t enable);

/* Changes the window's title (as zelvo_open's, cut to its first 4096 bytes at a UTF-8
 * character's start; no more than 4097 bytes of it are read); 1, or 0 when no window is
 * open or the title is null. It does not wait for the window: titles set faster than the
 * window takes them replace one another, and the last one set is shown. */
ZELVO_EXPORT int32_t zelvo_set_title(const char* title);

/* The screen's refresh rate in Hz, from its display mode; 0 when no window is open or the
 * rate is unknown. */
ZELVO_EXPORT double zelvo_refresh_rate(void);

/* Big pixels: each picture pixel shown as a block of whole factors, x across and y down (a
 * scale of 3 is 3 x 3, a pair of 5 x 6 shows a 320x200 picture at an exact 1600x1200). In
 * window mode the window is the picture at its scale, placed as zelvo_open places it; in full
 * screen the scaled picture is centred on black. Mouse positions stay in picture pixels on
 * each axis.
 *
 * ZELVO_SCALE_FIT, given for both axes of a mode, is the largest pair (1 to 16 each) at which
 * the picture fits and each picture pixel shows at the pixel aspect (zelvo_set_pixel_aspect):
 * it fits the screen less the window's border and title in window mode, the whole screen in
 * full screen, and it is worked out again at each switch of mode, each new picture size and
 * each change of the screen or of the aspect. At the default aspect of 1:1 it is the largest
 * square scale that fits. */
#define ZELVO_SCALE_FIT 0

/* Sets the scale of window mode and of full screen, each 1 to 16 or ZELVO_SCALE_FIT, the same
 * on both axes; both are 1 until set. Returns 1, or 0 (nothing changed) for a value out of
 * range or, while a window is open or being opened, a window scale at which the window (the
 * latest picture x scale) would be larger than 16384 a side; FIT never is, nor is any
 * full-screen scale refused. Before zelvo_open, or while it runs on another thread, it sets how
 * the window opens (zelvo_open returns once the window shows it); while a window is open it
 * applies from the next zelvo_update on (the window is resized and placed again; in full
 * screen the screen is cleared once). */
ZELVO_EXPORT int32_t zelvo_set_scale(int32_t window_scale, int32_t fullscreen_scale);

/* zelvo_set_scale with a factor for each axis: window mode's across and down, then full
 * screen's. Each factor is 1 to 16; ZELVO_SCALE_FIT is given for both axes of a mode or for
 * neither (FIT on one axis alone is refused). The same refusals otherwise: the window is
 * refused per axis, width x window_x and height x window_y each at most 16384. */
ZELVO_EXPORT int32_t zelvo_set_scale_xy(int32_t window_x, int32_t window_y, int32_t full_x,
                                        int32_t full_y);

/* The shape of a picture pixel FIT aims at, width : height (5:6 for a 320x200 picture made
 * for a 4:3 screen, 8:7 for some consoles); 1:1 until set. FIT picks, among the pairs that
 * fit, those whose ratio x / y is within 3 % of width / height (|x / y - width / height| at
 * most 0.03 x width / height); of these the one of largest area (x times y), ties to the
 * nearer ratio. Where no pair that fits is within 3 %, it picks the pair of nearest ratio,
 * ties to the larger area: 4 x 5 for 320x200 at 5:6 on a 1920x1080 screen. Fixed scales do
 * not change. Returns 1, or 0 (nothing changed) for a side below 1. Before zelvo_open it sets
 * how the window opens; with a window open it returns once the window has taken it, and
 * applies from the next zelvo_update on, as zelvo_set_scale does. */
ZELVO_EXPORT int32_t zelvo_set_pixel_aspect(int32_t width, int32_t height);

/* The scale the current mode shows the picture at: zelvo_scale_xy gives both factors (either
 * pointer may be null), zelvo_scale the smaller of them (the scale itself where they are the
 * same); 1 (1 x 1) before a window is open. */
ZELVO_EXPORT int32_t zelvo_scale(void);
ZELVO_EXPORT void zelvo_scale_xy(int32_t* x, int32_t* y);

/* Full screen (1) or window mode (0), as Command+F switches them. Before zelvo_open, or while
 * it runs on another thread, it sets the mode the window opens in (zelvo_open returns once the
 * window shows it) and returns 1. While a window is open it returns once the window has
 * switched, 1 when the window is then in the mode asked for and 0 when it is not: on a screen
 * without window mode (where the window is always full screen), or where the platform refused
 * the switch. With several callers at once the mode asked for last is the one switched to.
 * A window opened in full screen where the platform refuses it opens in window mode. Where
 * full screen goes through the server (see zelvo_set_output) it is the window without its
 * border, kept above the others and covering the screen; so a screen without window mode
 * and without direct access has the window open that way. */
ZELVO_EXPORT int32_t zelvo_set_full_screen(int32_t full_screen);

/* 1 while the window is in full screen; 0 in window mode and without a window. */
ZELVO_EXPORT int32_t zelvo_full_screen(void);

/* Frame timing. Times are the platform's clock in microseconds (system_time()). */
typedef struct zelvo_frame {
  uint32_t size;          /* set by the caller to sizeof(zelvo_frame); fields beyond it are
                             not written */
  int64_t shown;          /* the clock just after the retrace that put the frame on the screen */
  int64_t retrace;        /* that retrace's number, counted from the window's opening (missed
                             ones too) */
  int64_t missed;         /* retraces lost: without a content rate, those between the previous
                             frame's retrace and this one's beyond the one expected; with one,
                             the retrace shown minus the first retrace at or after the frame's
                             due time (0 for a frame handed over in time) */
  int64_t dropped;        /* content frames due and not shown since the previous frame (a late
                             caller, or a content rate above the screen's): 1 + dropped content
                             frames stand for this one, so that a game advanced by that many
                             keeps within one content frame of the clock */
  double period;          /* the screen's period in microseconds, measured from the retraces
                             (the mode's until enough are seen) */
  double nominal_hz;      /* the mode's rate */
  double drift;           /* shown minus the frame's due time (0 without a content rate); under
                             one screen period for a frame handed over in time */
  int32_t paced_by_clock; /* 1 where the screen has no retrace and the clock paces the frames */
  int32_t output;         /* the way the frame went to the screen: ZELVO_OUTPUT_DIRECT or
                             ZELVO_OUTPUT_SERVER (0 from a library older than the field) */
} zelvo_frame;

/* The ways to the screen (zelvo_frame's output, zelvo_set_output). */
enum {
  ZELVO_OUTPUT_AUTO = 0,   /* zelvo_set_output only: the library's choice, below */
  ZELVO_OUTPUT_DIRECT = 1, /* written into the screen's frame buffer by the library itself */
  ZELVO_OUTPUT_SERVER = 2  /* drawn by the display server from a bitmap the library fills */
};

/* The way frames go to the screen. ZELVO_OUTPUT_AUTO (the default) draws through the server in
 * window mode, where the server's cursor, which many drivers have the server draw into the
 * frame buffer itself, must be composed over the picture (written directly, the picture and
 * that cursor overwrite each other); in full screen, where the server hides its cursor, it
 * writes directly into the screen's frame buffer, unless the platform gives no direct access
 * (no start of it within 1 s after the window is shown: a remote session, say), and then
 * draws through the server on a borderless window covering the screen. ZELVO_OUTPUT_DIRECT
 * writes directly in both modes, ZELVO_OUTPUT_SERVER draws through the server in both. On a
 * screen format without a converter frames go through the server whatever the way. Pacing,
 * frame timing, scales, sizes and modes are the same on both ways.
 *
 * ZELVO_OUTPUT=auto, direct or server in the environment, read by each opening, is the
 * person's choice and comes first: direct or server there fixes the way, and zelvo_open opens
 * nothing (one line says why) where `direct` cannot be had; any other value is refused as a
 * bad setting. The call is the program's choice: before zelvo_open, or while it runs, it sets
 * how the window opens (a DIRECT that cannot be had there opens as AUTO); with a window open
 * it returns once the window has taken it. Returns 1, or 0 with nothing changed for a value
 * other than the three, for a way other than the one ZELVO_OUTPUT fixes, and, with a window
 * open, for DIRECT where the window has no direct access. */
ZELVO_EXPORT int32_t zelvo_set_output(int32_t output);

/* Shows (1) or hides (0) the pointer while it is over the window; outside the window it shows
 * as ever. Before zelvo_open, or while it runs, it sets how the window opens; with a window
 * open it returns once the window has taken it. Returns 1 (0 in a forked child). */
ZELVO_EXPORT int32_t zelvo_show_cursor(int32_t show);

/* Fills *info (up to info->size bytes) with the record of the last frame shown and returns
 * 1; 0 before the first frame or for a null pointer. Safe from any thread; never blocks. */
ZELVO_EXPORT int32_t zelvo_frame_info(zelvo_frame* info);

/* The content rate in frames a second: 0 (the default) shows a frame at every retrace;
 * from 1 to 1000, frame n after the call is due at the first zelvo_update's time + n / hz
 * and is shown at the first retrace at or after that time; zelvo_update returns after it.
 * A frame shown stands for every content frame due by its retrace (the others are counted
 * in `dropped`), and the next frame is the first due after it. A frame more than one
 * content period late starts the schedule again from itself (the content periods that
 * ended before it are counted in `dropped`), so returns never come faster than the rate.
 * Returns 1, or 0 for any other value (NaN, infinity). May be called before zelvo_open. */
ZELVO_EXPORT int32_t zelvo_set_frame_rate(double hz);

#ifdef __cplusplus
}
#endif

#endif
