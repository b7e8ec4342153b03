// For the compile check on Linux only, included before every C++ unit: this machine's
// libstdc++ headers were configured for glibc, while the C library here is the platform's.
// These are the few names of glibc those headers rely on; nothing of the platform's kits.
#pragma once
#define __GLIBC_PREREQ(major, minor) 0  // no glibc version to test against
#include <locale.h>
typedef locale_t __locale_t;  // glibc's name of locale_t, used by c++locale.h
// The configuration says the C library declares these; the platform's does not here.
extern "C" void quick_exit(int);
extern "C" int at_quick_exit(void (*)(void));
