// PNG pictures of the screen.
#pragma once

#include <standin/Control.h>

#include <string>

namespace standin {

// Whether a PNG can be written at `path`: it names a file in a folder that takes new files.
// On failure returns false with the reason.
bool check_snapshot_path(const std::string& path, std::string& why);

// Writes the screen part of `buffer` as an RGB PNG, decoding each pixel by its format. The
// picture goes to a new file in the same folder, renamed to `path` once it is complete; on
// failure nothing is left behind and `path` is untouched.
bool write_png(const FrameBufferCopy& buffer, const std::string& path, std::string& error);

}  // namespace standin
