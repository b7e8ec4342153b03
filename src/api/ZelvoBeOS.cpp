#include "api/ZelvoBeOS.h"

#include "window/ZelvoWindow.h"

static const char* const kSignature = "application/x-vnd.Orvan-ZelvoSample";

// If the window cannot be made, the base destructor runs and clears be_app. Without a
// display there is no window to make.
ZelvoBeOS::ZelvoBeOS(const char* title, int32 width, int32 height)
    : BApplication(kSignature), fWindow(nullptr) {
  if (InitCheck() == B_OK)
    fWindow = new ZelvoWindow(title, width, height);
}

ZelvoBeOS::~ZelvoBeOS() {
  delete fWindow;
}

void ZelvoBeOS::Update(const uint32* picture) {
  fWindow->Update(picture);
}
