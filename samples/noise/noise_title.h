/* The noise sample's window title, shared with the tests and scripts that look for its window. */
#ifndef NOISE_TITLE_H
#define NOISE_TITLE_H

#define NOISE_TITLE "test (Zelvo for BeOS v0.1)"

#endif
