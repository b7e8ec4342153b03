// Writing the screen as a PNG picture.
#include "server/server_snapshot.h"

#include "server/server_pixel_layouts.h"
#include "server/server_settings.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace standin {

namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file beside `path` (same folder, so that a rename moves it into place), with the
// permissions an ordinary new file gets. Its name is short whatever the path's is, so that
// every name the file system takes can be written. Returns -1 with errno set on failure.
int create_beside(const std::string& path, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  const std::string stem = folder_of(path) + "/.zelvo-" + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = stem + std::to_string(counter++) + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

// What stands at `path` when it is there and not a regular file; null otherwise. The
// path's last name is not followed: a symbolic link there, dangling or not, is refused
// rather than replaced, as is a pipe, a device or a folder.
const char* other_kind(const std::string& path) {
  struct stat st;
  if (name_of(path).empty())
    return "a folder";
  if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
    return nullptr;
  if (S_ISDIR(st.st_mode))
    return "a folder";
  if (S_ISLNK(st.st_mode))
    return "a symbolic link";
  if (S_ISFIFO(st.st_mode))
    return "a named pipe";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
    return "a device";
  if (S_ISSOCK(st.st_mode))
    return "a socket";
  return "not a regular file";
}

// Why no new file could be made in `folder`, from the error of the attempt. A folder that is
// missing or not a folder is said to be; one whose file system takes no new files (such as
// /proc) fails with the same "no such file" code, and is told apart by looking.
std::string folder_fault(const std::string& folder, int error) {
  struct stat st;
  if (error != ENOENT && error != ENOTDIR)
    return "cannot write into the folder " + quoted(folder) + ": " + std::strerror(error);
  if (stat(folder.c_str(), &st) != 0)
    return "the folder " + quoted(folder) + " does not exist";
  if (!S_ISDIR(st.st_mode))
    return quoted(folder) + " is not a folder";
  return "the folder " + quoted(folder) + " takes no new files: its file system refuses them";
}

// Where the encoder writes, and the first failure it met.
struct Sink {
  FILE* file = nullptr;
  int error = 0;
  std::string message;
};

void write_data(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, sink->file) == length)
    return;
  sink->error = errno ? errno : EIO;
  png_error(png, "write failed");
}

void flush_data(png_structp) {}

void on_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  if (sink->message.empty())
    sink->message = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Encodes the screen part of `buffer` into the sink's file; false when encoding or a write
// failed.
bool encode(const FrameBufferCopy& buffer, Sink& sink) {
  std::vector<png_byte> row(static_cast<size_t>(buffer.width) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, write_data, flush_data);
  png_set_IHDR(png, info, buffer.width, buffer.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t bpp = (buffer.bits_per_pixel + 7) / 8;
  for (int32 y = 0; y < buffer.height; ++y) {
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
  return true;
}

// Everything written has reached the file system.
bool finish(Sink& sink) {
  if (std::fflush(sink.file) != 0 && sink.error == 0)
    sink.error = errno;
  if (fsync(fileno(sink.file)) != 0 && sink.error == 0)
    sink.error = errno;
  if (std::fclose(sink.file) != 0 && sink.error == 0)
    sink.error = errno;
  return sink.error == 0;
}

}  // namespace

bool check_snapshot_path(const std::string& path, std::string& why) {
  if (const char* kind = other_kind(path)) {
    why = quoted(path) + " is " + kind + ", not a regular file";
    return false;
  }
  std::string probe;
  const int fd = create_beside(path, probe);
  if (fd < 0) {
    why = folder_fault(folder_of(path), errno);
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

bool write_png(const FrameBufferCopy& buffer, const std::string& path, std::string& error) {
  if (buffer.width <= 0 || buffer.height <= 0) {
    error = "no screen to write";
    return false;
  }
  // Checked again: something else may have taken the name since the start.
  if (const char* kind = other_kind(path)) {
    error = "cannot write " + quoted(path) + ": it is " + kind + ", not a regular file";
    return false;
  }
  std::string temporary;
  const int fd = create_beside(path, temporary);
  FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file) {
    error = "cannot write " + quoted(path) + ": " + std::strerror(errno);
    if (fd >= 0) {
      close(fd);
      unlink(temporary.c_str());
    }
    return false;
  }
  // Written beside the path and renamed: the path holds the old file or the whole new one,
  // never a part.
  Sink sink;
  sink.file = file;
  const bool encoded = encode(buffer, sink);
  if (!finish(sink) || !encoded) {
    unlink(temporary.c_str());
    if (sink.error != 0)
      error = "cannot write " + quoted(path) + ": " + std::strerror(sink.error);
    else
      error = "cannot encode " + quoted(path) + ": " + sink.message;
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot write " + quoted(path) + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace standin
