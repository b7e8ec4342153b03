#include "api/ZelvoBeOS.h"

#include "window/ZelvoWindow.h"

#include <new>

static const char* const kSignature = "application/x-vnd.Orvan-ZelvoSample";

ZelvoBeOS::ZelvoBeOS() : BApplication(kSignature), fWindow(nullptr) {}

ZelvoBeOS::~ZelvoBeOS() {}

status_t ZelvoBeOS::OpenWindow(const char* title, int32 width, int32 height,
                               ZelvoWindow::FrameShownHook shown) {
  fWindow = new (std::nothrow) ZelvoWindow(title, width, height);
  if (fWindow == nullptr)
    return B_NO_MEMORY;
  fWindow->SetFrameShownHook(shown);
  const status_t status = fWindow->Open();
  if (status != B_OK)
    EndWindow();
  return status;
}

void ZelvoBeOS::CloseWindow() {
  if (fWindow != nullptr)
    EndWindow();
}

// A looper is never deleted: Quit deletes it, on its own thread when its loop runs (and
// then returns once that thread has ended).
void ZelvoBeOS::EndWindow() {
  ZelvoWindow* window = fWindow;
  fWindow = nullptr;
  window->Lock();
  window->Quit();
}
