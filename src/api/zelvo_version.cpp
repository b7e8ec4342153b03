// zelvo_version: the version of the library, the one zelvo.h declares.
#include <zelvo.h>

extern "C" const char* zelvo_version(void) {
  return ZELVO_VERSION;
}
