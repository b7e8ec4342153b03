// The application object: owns the one window and is reached through be_app.
#pragma once

#include <Application.h>
#include <SupportDefs.h>

#include "window/ZelvoWindow.h"

class ZelvoBeOS : public BApplication {
 public:
  // Connects to the display; InitCheck() tells whether that worked.
  ZelvoBeOS();
  // The window has gone by now: it ends only through CloseWindow or the user's close.
  ~ZelvoBeOS() override;

  // Makes, opens and shows the window, which tells `shown` of each frame it has shown. On
  // failure the window has been ended again and the reason is returned.
  status_t OpenWindow(const char* title, int32 width, int32 height,
                      ZelvoWindow::FrameShownHook shown);
  // Ends the window with Quit() under its lock and returns once it has gone.
  void CloseWindow();

  ZelvoWindow* Window() const { return fWindow; }

 private:
  void EndWindow();

  ZelvoWindow* fWindow;
};
