/*
 * Turns a copied frame buffer into an RGB PNG file, converting and writing one row at a time
 * through libpng and reporting failure as false with a line of text.
 */
#include "snapshot.h"

#include "pixels.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace standin {

bool write_png(const FrameBufferCopy& buffer, const std::string& path, std::string& error) {
  if (buffer.width <= 0 || buffer.height <= 0) {
    error = "no screen to write";
    return false;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // With no handlers given, libpng's own error handler jumps back here, so one branch cleans up
  // for failed creation and for later errors alike.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    error = "cannot encode '" + path + "'";
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, buffer.width, buffer.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rounded up to whole bytes: 15 bits take 2.
  const size_t bpp = (buffer.bits_per_pixel + 7) / 8;
  std::vector<png_byte> row(static_cast<size_t>(buffer.width) * 3);
  for (int32 y = 0; y < buffer.height; ++y) {
    // Rows are found by bytes_per_row, which may exceed width * bpp.
    const uint8* in = buffer.bytes.data() + static_cast<size_t>(y) * buffer.bytes_per_row;
    for (int32 x = 0; x < buffer.width; ++x) {
      const rgb_color c = decode_pixel(in + x * bpp, buffer.format, bpp);
      row[x * 3] = c.red;
      row[x * 3 + 1] = c.green;
      row[x * 3 + 2] = c.blue;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered data, so a full disk may show only now.
  if (std::fclose(file) != 0) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace standin
