// The application object: owns the one window and is reached through be_app.
#pragma once

#include <Application.h>
#include <SupportDefs.h>

class ZelvoWindow;

class ZelvoBeOS : public BApplication {
 public:
  ZelvoBeOS(const char* title, int32 width, int32 height);
  // Destroys the window, whose teardown ends the process.
  ~ZelvoBeOS() override;

  void Update(const uint32* picture);

 private:
  ZelvoWindow* fWindow;
};
