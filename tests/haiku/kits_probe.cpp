// Compiled with the library's own flags, outside src/: as it is, it uses only the platform's
// declarations and must compile. With ZELVO_PROBE_STANDIN it also names a declaration that
// only the stand-in's Window.h has, so where Zelvo is built against the platform's own
// headers it must not compile.
#include <Window.h>

BWindow* probe_window = nullptr;

#ifdef ZELVO_PROBE_STANDIN
standin::WindowCore* probe_standin_core = nullptr;
#endif
