// Built where libpng is not found: snapshots are refused, the screen itself works.
#include "snapshot.h"

namespace standin {

bool write_png(const FrameBufferCopy&, const std::string& path, std::string& error) {
  error = "cannot write '" + path + "': this build has no PNG support (libpng)";
  return false;
}

}  // namespace standin
