// PNG pictures of the screen.
#pragma once

#include <standin/Control.h>

#include <string>

namespace standin {

// Writes the screen part of `buffer` as an RGB PNG, decoding each pixel by its format.
bool write_png(const FrameBufferCopy& buffer, const std::string& path, std::string& error);

}  // namespace standin
