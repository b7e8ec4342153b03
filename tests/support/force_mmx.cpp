// Linked into the MMX twins of the frame-level tests: from before main on, the converters
// use the MMX routines whatever wider ones the processor has.
#include <convert_routines.h>

namespace {

const int forced = zelvo_convert_force_level(ZELVO_LEVEL_MMX);

}  // namespace
