// Built where libpng is not found: snapshots are refused, the screen itself works.
#include "server/server_snapshot.h"

namespace standin {

bool check_snapshot_path(const std::string&, std::string& why) {
  why = "this build has no PNG support (libpng), so no snapshot can be written";
  return false;
}

bool write_png(const FrameBufferCopy&, const std::string& path, std::string& error) {
  error = "cannot write '" + path + "': this build has no PNG support (libpng)";
  return false;
}

}  // namespace standin
