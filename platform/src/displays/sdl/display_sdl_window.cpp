// The sdl display's host window: made hidden at opening, kept up to date with the model
// (the window shown, its title, place and mode), its events, and moves by its user.
#include "displays/sdl/display_sdl.h"

#include <SDL_opengl.h>
#include <SDL_syswm.h>

#include <cmath>
#include <cstring>

namespace standin {

namespace {

bool same_origin(clipping_rect a, clipping_rect b) {
  return a.left == b.left && a.top == b.top;
}
bool same_size(clipping_rect a, clipping_rect b) {
  return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

// Whether the renderer draws through OpenGL rasterised by the CPU (Mesa's llvmpipe,
// softpipe or swrast). On X11 such a driver draws into buffers of its own that it frees
// when it finds the window gone, even while it is still drawing a frame into them: a
// window destroyed from outside during a present crashes the process. SDL's software
// renderer shows the same picture through an image of its own, which stays while the
// window goes.
bool rasterised_by_cpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetString = const GLubyte* (*)(GLenum);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr || SDL_GL_GetCurrentContext() == nullptr)
    return false;
  const GLubyte* name = get_string(GL_RENDERER);
  if (name == nullptr)
    return false;
  const char* text = reinterpret_cast<const char*>(name);
  for (const char* cpu : {"llvmpipe", "softpipe", "Software Rasterizer"}) {
    if (std::strstr(text, cpu) != nullptr)
      return true;
  }
  return false;
}

}  // namespace

// The host window and its renderer are made when the display opens, hidden: the
// libraries they load are then in place before the exit handler that parks this thread
// is registered, so their teardown at exit comes after it.
bool SdlDisplay::create_host() {
  fHost.window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 64, 64,
                                  SDL_WINDOW_HIDDEN);
  if (!fHost.window)
    return false;
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  const bool x11 =
      fX.complete() && SDL_GetWindowWMInfo(fHost.window, &wm) && wm.subsystem == SDL_SYSWM_X11;
  {
    DriverFaultGuard guard(x11 ? wm.info.x11.display : nullptr);
    fHost.renderer = SDL_CreateRenderer(fHost.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!fHost.renderer)
      fHost.renderer = SDL_CreateRenderer(fHost.window, -1, 0);
    if (x11 && fHost.renderer && rasterised_by_cpu(fHost.renderer)) {
      SDL_DestroyRenderer(fHost.renderer);
      // The window's image through X11 itself, not a texture of another renderer: there is
      // no vertical retrace to wait for, and the clock paces.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      fHost.renderer = SDL_CreateRenderer(fHost.window, -1, SDL_RENDERER_SOFTWARE);
      if (!fHost.renderer)
        fHost.renderer = SDL_CreateRenderer(fHost.window, -1, 0);
    }
  }
  if (!fHost.renderer)
    return false;
  SDL_RendererInfo renderer;
  if (SDL_GetRendererInfo(fHost.renderer, &renderer) == 0) {
    fHost.max_texture_width = renderer.max_texture_width;
    fHost.max_texture_height = renderer.max_texture_height;
  }
  fHost.frame = {0, 0, 63, 63};
  // Asked again: making the renderer may have made a new X window.
  if (x11 && SDL_GetWindowWMInfo(fHost.window, &wm) && wm.subsystem == SDL_SYSWM_X11) {
    fXDisplay = wm.info.x11.display;
    fHost.x_window = wm.info.x11.window;
    ignore_errors_of(fHost.x_window);
    fWmState = fX.intern_atom(fXDisplay, "_NET_WM_STATE", False);
    fWmFullScreen = fX.intern_atom(fXDisplay, "_NET_WM_STATE_FULLSCREEN", False);
    fWmCheck = fX.intern_atom(fXDisplay, "_NET_SUPPORTING_WM_CHECK", False);
    fWmSupported = fX.intern_atom(fXDisplay, "_NET_SUPPORTED", False);
  }
  return true;
}

void SdlDisplay::sync_host(const DisplayView& view) {
  if (fHost.destroyed)
    return;
  const DisplayView::Window* window = shown_window(view);
  if (window == nullptr) {
    if (fHost.shown)
      SDL_HideWindow(fHost.window);
    fHost.shown = false;
    return;
  }
  if (fHost.id != window->id) {
    // Another window to show: it starts where the model has it.
    fHost.id = window->id;
    fHost.frame = {};
    fHost.shown = false;
  }
  if (fHost.title != window->title) {
    fHost.title = window->title;
    SDL_SetWindowTitle(fHost.window, fHost.title.c_str());
  }
  if (fHost.full_screen != window->full_screen) {
    switch_mode(window->full_screen, view.screen);
    if (!fHost.full_screen)
      place(window->frame);
  }
  if (!fHost.shown) {
    if (!fHost.full_screen)
      place(window->frame);
    SDL_ShowWindow(fHost.window);
    fHost.shown = true;
  }
  if (fHost.full_screen)
    return;
  read_borders();
  const bool moved =
      !same_origin(fHost.frame, window->frame) || !same_size(fHost.frame, window->frame);
  if (moved && fMovesInFlight.load() == 0)
    place(window->frame);
  settle(window->frame);
}

// The window manager tells the frame's extents some time after the window is shown; until
// then the platform's look stands in.
void SdlDisplay::read_borders() {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(fHost.window, &top, &left, &bottom, &right) != 0)
    return;
  if (top == 0 && left == 0 && bottom == 0 && right == 0)
    return;
  fBorderTop.store(top);
  fBorderRight.store(right);
  fBorderBottom.store(bottom);
  fBorderLeft.store(left);
}

clipping_rect SdlDisplay::decoration() const {
  const int left = fBorderLeft.load();
  if (left < 0)
    return kDecoration;
  return {left, fBorderTop.load(), fBorderRight.load(), fBorderBottom.load()};
}

// Full screen takes the desktop-sized mode and shows the whole virtual screen in it,
// centred and scaled by a whole factor. Where no window manager takes the request (X11
// with none running), SDL would count the host window full screen where it stands, and
// map the mouse as if it were: the display covers the desktop with the window itself.
void SdlDisplay::switch_mode(bool full_screen, const ScreenSettings& screen) {
  if (full_screen && !wm_takes_full_screen())
    fHost.covering = true;
  if (fHost.covering) {
    cover_desktop(full_screen);
  } else {
    // SDL keeps the pointer's place in the window across the switch by moving it; the
    // platform's pointer stays where it is.
    const std::optional<SDL_Point> pointer = pointer_on_desktop();
    SDL_SetWindowFullscreen(fHost.window, full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (pointer)
      SDL_WarpMouseGlobal(pointer->x, pointer->y);
  }
  fHost.covering = fHost.covering && full_screen;
  fHost.full_screen = full_screen;
  fHost.mode_settled = Clock::now() + kSettleTime;
  pointer_changed();
  if (full_screen) {
    scale_to_screen(screen);
  } else {
    SDL_RenderSetLogicalSize(fHost.renderer, 0, 0);
    SDL_RenderSetIntegerScale(fHost.renderer, SDL_FALSE);
  }
}

// Leaving, the host window takes back its size; place() puts it where the model has it.
void SdlDisplay::cover_desktop(bool full_screen) {
  if (!full_screen) {
    SDL_SetWindowSize(fHost.window, fHost.frame.right - fHost.frame.left + 1,
                      fHost.frame.bottom - fHost.frame.top + 1);
    return;
  }
  SDL_SetWindowPosition(fHost.window, fDesktop.x, fDesktop.y);
  SDL_SetWindowSize(fHost.window, fDesktop.w, fDesktop.h);
  SDL_RaiseWindow(fHost.window);
}

void SdlDisplay::scale_to_screen(const ScreenSettings& screen) {
  SDL_RenderSetLogicalSize(fHost.renderer, screen.width, screen.height);
  SDL_RenderSetIntegerScale(fHost.renderer, SDL_TRUE);
}

// Puts the host window where the model has it, and lets the window manager settle. The
// renderer's logical size is the window's: should the host window be resized from
// outside, the picture keeps its proportions and mouse positions stay picture pixels.
void SdlDisplay::place(clipping_rect frame) {
  const int width = frame.right - frame.left + 1;
  const int height = frame.bottom - frame.top + 1;
  if (!same_size(fHost.frame, frame))
    SDL_SetWindowSize(fHost.window, width, height);
  SDL_RenderSetLogicalSize(fHost.renderer, width, height);
  SDL_SetWindowPosition(fHost.window, fOriginX + frame.left, fOriginY + frame.top);
  fHost.frame = frame;
  fHost.settle_until = Clock::now() + kSettleTime;
  pointer_changed();
}

// While the window manager places the window (its first placement ignores the
// decoration), the host is put back where the model has it. After that, where the host
// is counts as a move by its user.
void SdlDisplay::settle(clipping_rect frame) {
  if (fHost.settle_until == Clock::time_point{})
    return;
  int x = 0, y = 0;
  SDL_GetWindowPosition(fHost.window, &x, &y);
  const bool in_place = x == fOriginX + frame.left && y == fOriginY + frame.top;
  if (Clock::now() < fHost.settle_until) {
    if (!in_place)
      SDL_SetWindowPosition(fHost.window, fOriginX + frame.left, fOriginY + frame.top);
    return;
  }
  fHost.settle_until = {};
  if (!in_place)
    host_moved(x, y);
}

void SdlDisplay::pump_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_WINDOWEVENT && event.window.windowID == SDL_GetWindowID(fHost.window)) {
      window_event(event.window);
    } else if (event.type == SDL_SYSWMEVENT && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
      x11_event(event.syswm.msg->msg.x11.event);
    } else if (fHost.shown) {
      fInput.handle(event, input_target());
    }
  }
  fInput.flush();
  ask_pointer();
}

// While the host window changes under the pointer (a new scale, a move, a switch of mode)
// the host sends no move: a still pointer would keep its place over the old picture, and
// the next click would be reported there. So the pointer is asked for at every turn until
// the window has settled. In window mode the virtual screen's place on the desktop gives its
// position, wherever the host window is during the change; in full screen the renderer
// maps it onto the screen it shows.
void SdlDisplay::ask_pointer() {
  if (fHost.moved_by_host && fMovesInFlight.load() == 0) {
    fHost.moved_by_host = false;
    fInput.forget_pointer();
    pointer_changed();
  }
  if (!fHost.shown || fHost.destroyed || Clock::now() >= fHost.pointer_until)
    return;
  const std::optional<SDL_Point> at = pointer_on_desktop();
  if (!at)
    return;
  // Over this window as the host's crossings tell (no other window above it there), and
  // inside the part it shows.
  const bool over = SDL_GetMouseFocus() == fHost.window;
  if (!fHost.full_screen) {
    const int x = at->x - fOriginX - fHost.frame.left;
    const int y = at->y - fOriginY - fHost.frame.top;
    const bool inside = x >= 0 && y >= 0 && x <= fHost.frame.right - fHost.frame.left &&
                        y <= fHost.frame.bottom - fHost.frame.top;
    fInput.pointer_at(x, y, over && inside, input_target());
    return;
  }
  const int x = at->x - fDesktop.x;
  const int y = at->y - fDesktop.y;
  float on_screen_x = 0, on_screen_y = 0;
  SDL_RenderWindowToLogical(fHost.renderer, x, y, &on_screen_x, &on_screen_y);
  const bool inside = x >= 0 && y >= 0 && x < fDesktop.w && y < fDesktop.h;
  fInput.pointer_at(static_cast<int>(std::floor(on_screen_x)),
                    static_cast<int>(std::floor(on_screen_y)), over && inside, input_target());
}

void SdlDisplay::window_event(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      close_requested();
      break;
    case SDL_WINDOWEVENT_MOVED:
      pointer_changed();
      host_moved(event.data1, event.data2);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      pointer_changed();
      host_resized(event.data1, event.data2);
      break;
    case SDL_WINDOWEVENT_LEAVE:
      if (fHost.shown)
        fInput.left(input_target());
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      fHost.minimised = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (fHost.shown)
        fInput.activated(input_target(), event.event == SDL_WINDOWEVENT_FOCUS_GAINED);
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
      fHost.minimised = false;
      break;
    default:
      break;
  }
}

// The host's pointer shows over the host window only where the platform's would and the
// server does not draw its own: with a software cursor the server's arrow is in the picture;
// over a no-cursor view, in full-screen direct mode or while the application hides it there
// is none. SDL hides it over its own window only, so it shows again outside.
void SdlDisplay::show_host_cursor() {
  const bool shown = !fServer.software_cursor() && fServer.pointer().cursor_shown();
  if (shown == fHost.cursor_shown)
    return;
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
  fHost.cursor_shown = shown;
}

void SdlDisplay::close_requested() {
  fServer.messages().post(fHost.id, std::make_unique<BMessage>(B_QUIT_REQUESTED));
}

// A window of the platform has the size its application gives it: a resize from outside
// (possible without a window manager) is undone.
void SdlDisplay::host_resized(int width, int height) {
  if (!fHost.shown || fHost.full_screen || fHost.destroyed)
    return;
  const int model_width = fHost.frame.right - fHost.frame.left + 1;
  const int model_height = fHost.frame.bottom - fHost.frame.top + 1;
  if (width != model_width || height != model_height)
    SDL_SetWindowSize(fHost.window, model_width, model_height);
}

// The user moved the host window: the server moves the application window later, on its
// own thread, unless it is full screen by then.
void SdlDisplay::host_moved(int x, int y) {
  if (!fHost.shown || fHost.full_screen || fHost.settle_until != Clock::time_point{})
    return;
  const int32 left = x - fOriginX;
  const int32 top = y - fOriginY;
  if (left == fHost.frame.left && top == fHost.frame.top)
    return;
  fHost.frame = {left, top, left + fHost.frame.right - fHost.frame.left,
                 top + fHost.frame.bottom - fHost.frame.top};
  const int32 id = fHost.id;
  Server& server = fServer;
  std::atomic<int>& in_flight = fMovesInFlight;
  ++in_flight;
  fHost.moved_by_host = true;
  server.messages().post_task([&server, &in_flight, id, left, top] {
    if (auto core = server.windows().find(id); core && !server.windows().full_screen_of(*core))
      server.windows().move(*core, left, top);
    --in_flight;
  });
}

}  // namespace standin
