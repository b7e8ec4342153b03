// The sdl display: the virtual screen shown through SDL2 in a real window.
//
// One thread owns every SDL call. At each retrace it gives the server its turn (the server
// draws its bitmaps and its cursor), uploads the application window's part of the frame
// buffer (the whole screen in full screen) to streaming textures in the screen's own pixel
// format (8-bit screens converted on the way), signals the retrace, then presents with
// vsync: the drawing thread writes the next frame while the present waits, so the two take
// turns. Where a present does not wait (no vertical retrace, a minimised window) a clock at
// the screen's rate paces the loop. The host's mouse moves the server's pointer; the host's
// own pointer is hidden over the window where the server draws the cursor or none shows.
//
// The thread takes no window lock and no server lock that another thread holds while it
// waits for this one: it reads the model with display_view(), posts messages, and leaves
// window moves to a task on the server's own thread. Requests go the other way only: a mode
// switch, or the hiding of the last window, asks this thread and waits for it.
//
// Only the sdl display's own files include this header.
#pragma once

#include "displays/sdl/display_sdl_input.h"
#include "displays/sdl/display_sdl_tiles.h"
#include "server/server.h"
#include "server/server_display.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace standin {

using Clock = std::chrono::steady_clock;

// A host window position is the host's own choice once this long has passed since the
// window was shown or left full screen; before that the window manager is still placing it.
constexpr auto kSettleTime = std::chrono::milliseconds(500);
// How long the exit handler and a request to the SDL thread wait for it at most.
constexpr auto kParkWait = std::chrono::milliseconds(100);
constexpr auto kSyncWait = std::chrono::seconds(5);

// The screen format that shows the desktop's pixels unchanged; 32-bit where none does.
color_space desktop_format(Uint32 sdl);

using XErrorHandler = int (*)(::Display*, XErrorEvent*);

// The few Xlib calls the display makes itself, from the X library SDL has loaded.
struct XCalls {
  XErrorHandler (*set_error_handler)(XErrorHandler) = nullptr;
  XIOErrorHandler (*set_io_error_handler)(XIOErrorHandler) = nullptr;
  Atom (*intern_atom)(::Display*, const char*, Bool) = nullptr;
  int (*get_window_property)(::Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                             unsigned long*, unsigned long*, unsigned char**) = nullptr;
  int (*free)(void*) = nullptr;
  Status (*send_event)(::Display*, Window, Bool, long, XEvent*) = nullptr;
  Bool (*query_pointer)(::Display*, Window, Window*, Window*, int*, int*, int*, int*,
                        unsigned int*) = nullptr;

  bool complete() const {
    return set_error_handler && set_io_error_handler && intern_atom && get_window_property &&
           free && send_event && query_pointer;
  }
};

// Found where SDL runs on X11; the error handler is installed at once.
XCalls load_x_calls();

// While it lives, a fault on this thread with the X connection `display` broken counts as
// the connection lost: the graphics driver talks to the server through XCB, whose failures
// bypass Xlib's handler, and reads a reply that never came. The thread then stops where it
// is for good (SdlDisplay::faulted_while_opening tells), as after connection_lost; any
// other fault goes to the handler that was there before.
class DriverFaultGuard {
 public:
  explicit DriverFaultGuard(::Display* display);
  ~DriverFaultGuard();
  DriverFaultGuard(const DriverFaultGuard&) = delete;
  DriverFaultGuard& operator=(const DriverFaultGuard&) = delete;
};

// What an upload does to the frame buffer's pixels on their way to a texture.
enum class SdlStaging {
  none,    // taken as they are
  swap16,  // the two bytes of each 16-bit word exchanged
  lookup,  // each byte an index into the 8-bit screen's colours
};

// The application window the display shows: the topmost shown one.
const DisplayView::Window* shown_window(const DisplayView& view);

class SdlDisplay : public Display {
 public:
  explicit SdlDisplay(Server& server) : fServer(server), fInput(server) {}

  bool open(Settings& settings, std::string& error);

  const char* name() const override { return "sdl"; }
  std::string description() const override { return fDescription; }
  void start() override;
  void rate_changed(double rate_hz) override { fRate.store(std::max(1.0, rate_hz)); }
  void windows_changed() override;
  void full_screen_changed(int32, bool) override { wait_for_sync(); }
  bool may_stall() const override { return true; }
  void park() override;
  // The host's border and title bar, once the window manager has told them.
  clipping_rect decoration() const override;

  // Registered with on_exit once the display is open.
  static void end_unless_parked(int status, void* display);
  // The SDL thread stays for good where a lost connection stopped it: the display may
  // never be destroyed.
  bool stopped_for_good() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fConnectionLost;
  }

  // Once a connection was lost, SDL cannot open again in this process.
  static constexpr const char* kConnectionLost = "SDL: the connection to the X server was lost";
  static std::atomic<bool> sConnectionLost;
  // Set, from a signal handler, when the SDL thread stopped in a DriverFaultGuard.
  static std::atomic<bool> sFaulted;

 private:
  enum class OpenState { opening, open, failed };

  // The host window, and the application window `id` it shows.
  struct Host {
    int32 id = 0;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    // The uploaded area in tiles no larger than the renderer's largest texture.
    struct Piece {
      Tile tile;
      SDL_Texture* texture;
      SDL_Rect shown;  // the uploaded part, in the area's coordinates
    };
    std::vector<Piece> pieces;
    int max_texture_width = 0;  // 0: no limit
    int max_texture_height = 0;
    int texture_width = 0;
    int texture_height = 0;
    Uint32 texture_format = SDL_PIXELFORMAT_UNKNOWN;
    bool shown = false;
    bool minimised = false;  // nothing to present (a present might wait for good)
    bool full_screen = false;
    // Full screen made by the display itself, the host window moved and sized over the
    // desktop: no window manager takes the host's full-screen request.
    bool covering = false;
    std::string title;
    clipping_rect frame = {};  // where the host window is, in screen coordinates
    Clock::time_point settle_until;
    Window x_window = 0;     // on X11
    bool destroyed = false;  // by the window system: nothing more is shown
    bool wm_state_changed = false;
    Clock::time_point mode_settled;  // the window manager has seen our last switch by then
    // Until then the pointer is asked for at every turn: the host window changed under it.
    Clock::time_point pointer_until;
    // A move of the user's is posted to the server: once it is done, the pointer is told
    // again, for the window's new place (told before, it is read with the old one).
    bool moved_by_host = false;
    bool cursor_shown = true;  // the host's own pointer, over the host window
  };

  // display_sdl.cpp: the SDL thread's life, from opening to parking at exit, and its pace.
  void main(Settings& settings);
  void fail(const std::string& why);
  void run();
  void wait_for_sync();
  void park_point();
  DisplayView sync();
  void pace(Clock::time_point& last);
  std::chrono::nanoseconds period() const {
    return std::chrono::nanoseconds(static_cast<int64_t>(1e9 / fRate.load() + 0.5));
  }
  void idle_until(Clock::time_point deadline);

  // display_sdl_window.cpp: the host window, its events and its place on the desktop.
  bool create_host();
  void sync_host(const DisplayView& view);
  void switch_mode(bool full_screen, const ScreenSettings& screen);
  void cover_desktop(bool full_screen);
  void scale_to_screen(const ScreenSettings& screen);
  void place(clipping_rect frame);
  void settle(clipping_rect frame);
  void pump_events();
  void window_event(const SDL_WindowEvent& event);
  void close_requested();
  void host_moved(int x, int y);
  void host_resized(int width, int height);
  void read_borders();
  void pointer_changed() { fHost.pointer_until = Clock::now() + kSettleTime; }
  void ask_pointer();
  void show_host_cursor();
  InputTarget input_target() const { return {fHost.id, fHost.frame, fHost.full_screen}; }

  // display_sdl_x11.cpp: what only X11 tells: a destroyed window, the window manager's
  // full-screen state, a lost connection.
  void watch_connection();
  void watch_x11();
  static void ignore_errors_of(Window window);
  // Whether a request on the host window failed as on a window that is gone.
  static bool host_window_failed();
  void x11_event(const XEvent& event);
  void keep_mode();
  bool wm_full_screen();
  bool wm_takes_full_screen();
  std::optional<SDL_Point> pointer_on_desktop();
  static int connection_lost(::Display*);

  // display_sdl_present.cpp: uploading the frame buffer to textures, and presenting them.
  bool upload(const DisplayView& view, const DisplayView::Window* window);
  void upload(SDL_Texture* texture, const SDL_Rect& in_tile, const FrameBuffer& buffer, int32 left,
              int32 top, SdlStaging staging);
  bool textures_for(clipping_rect area, Uint32 format);
  void destroy_textures();
  void present();

  Server& fServer;
  std::thread fThread;
  std::atomic<double> fRate{60};
  std::atomic<int> fMovesInFlight{0};
  // The host's margins, read on the SDL thread; left is -1 until they are known.
  std::atomic<int> fBorderLeft{-1};
  std::atomic<int> fBorderTop{0};
  std::atomic<int> fBorderRight{0};
  std::atomic<int> fBorderBottom{0};

  // Owned by the SDL thread.
  XCalls fX;
  ::Display* fXDisplay = nullptr;
  Atom fWmState = 0;
  Atom fWmFullScreen = 0;
  Atom fWmCheck = 0;
  Atom fWmSupported = 0;
  SDL_Rect fDesktop = {};
  int32 fOriginX = 0;  // the virtual screen's origin on the desktop
  int32 fOriginY = 0;
  Host fHost;
  std::vector<uint8> fStaging;  // the converted part of the frame buffer, when one is needed
  // An 8-bit screen's colours, for its upload.
  std::array<Uint32, 256> fEightBitColors = {};
  SdlInput fInput;           // keys and the mouse, to the window the host shows
  std::string fDescription;  // written before the opening is told, then only read

  // Shared with the threads that ask the SDL thread, guarded by fMutex.
  std::mutex fMutex;
  std::condition_variable fCv;
  OpenState fOpenState = OpenState::opening;
  std::string fError;
  bool fStarted = false;
  bool fWindowsChanged = false;
  uint64_t fRequested = 0;  // syncs asked
  uint64_t fDone = 0;       // syncs done
  bool fParkRequested = false;
  bool fParked = false;
  bool fConnectionLost = false;

  static SdlDisplay* sConnectionOwner;  // the display whose X connection the handler watches
};

}  // namespace standin
