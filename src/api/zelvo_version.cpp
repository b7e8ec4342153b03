// zelvo_version: the version of the library, as the build wrote it into zelvo.h.
#include <zelvo.h>

extern "C" const char* zelvo_version(void) {
  return ZELVO_VERSION;
}
