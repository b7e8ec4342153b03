// A private X server for a test: Xvfb on a display number it picks itself, with openbox
// as window manager (SDL's full screen asks the window manager), and the few Xlib calls
// the tests need: find a window by title, read where it is, take a screenshot, ask a window
// to close as its close button does.
#pragma once

#include "process.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Xlib stays out of this header: its macros (None, Bool, Status) clash with other code.
struct _XDisplay;
using XWindow = unsigned long;

struct Rgb {
  uint8_t r, g, b;
};

// A screenshot: width x height colours, row after row, each channel widened to 8 bits
// (the bits the screen keeps, at the top).
struct Image {
  int width = 0;
  int height = 0;
  int red_bits = 8, green_bits = 8, blue_bits = 8;  // what the screen keeps of each channel
  std::vector<Rgb> pixels;
  const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Where a window's content is on the screen.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
};

class XSession {
 public:
  // Starts the server with one screen of that size and depth, then the window manager
  // unless told not to. On failure ok() is false and error() says why.
  XSession(int width, int height, int depth, bool window_manager = true);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool ok() const {
    return fDisplay != nullptr && (fWindowManager != nullptr || !fWantWindowManager);
  }
  const std::string& error() const { return fError; }
  bool has_window_manager() const { return fWindowManager != nullptr; }
  // The value of DISPLAY for programs on this server (":N").
  const std::string& name() const { return fName; }
  int width() const { return fWidth; }
  int height() const { return fHeight; }

  // The client window with this title (or one starting with it), once it is mapped.
  std::optional<XWindow> find_window(const std::string& title, Seconds timeout = Seconds(30),
                                     bool prefix = false);
  std::optional<std::string> title_of(XWindow window);
  std::optional<Placement> placement(XWindow window);
  Image screenshot();
  // Sends WM_DELETE_WINDOW, as the window manager does for the close button.
  void request_close(XWindow window);
  // Destroys the window from this client, as some tools and window managers do.
  void destroy_window(XWindow window);
  // Asks the window manager to toggle the window's full-screen state, as its key does.
  void toggle_full_screen_state(XWindow window);
  // Whether the window's _NET_WM_STATE says full screen.
  bool full_screen_state(XWindow window);
  // Kills the X server, as when it crashes; this session's own connection is closed first.
  void kill_server();
  // Runs xdotool on this server with these arguments; true when it succeeded.
  bool xdotool(const std::vector<std::string>& args);

 private:
  std::optional<XWindow> search(XWindow parent, const std::string& title, bool prefix);

  int fWidth, fHeight;
  bool fWantWindowManager;
  std::string fName;
  std::string fError;
  std::unique_ptr<Process> fServer;
  std::unique_ptr<Process> fWindowManager;
  _XDisplay* fDisplay = nullptr;
};
