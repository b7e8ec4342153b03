// The direct window: its connection thread, full screen and window mode.
#include "kits/kits.h"

#include <DirectWindow.h>

using standin::server;

// Where the server has no frame buffer to give, the set-up fails without a word: the window
// is an ordinary one, never connected.
BDirectWindow::BDirectWindow(BRect frame, const char* title, window_type type, uint32 flags,
                             uint32 workspace)
    : BWindow(frame, title, type, flags, workspace) {
  if (server().direct_supported())
    server().handshake().start_connection(Core(), this);
}

BDirectWindow::~BDirectWindow() {
  Hide();
  server().handshake().stop_connection(Core());
}

void BDirectWindow::DirectConnected(direct_buffer_info*) {}

status_t BDirectWindow::SetFullScreen(bool enable) {
  return server().windows().set_full_screen(Core(), enable);
}

bool BDirectWindow::IsFullScreen() const {
  return server().windows().full_screen_of(Core());
}

bool BDirectWindow::SupportsWindowMode(screen_id) {
  return server().window_mode_supported();
}
