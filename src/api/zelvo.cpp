// The public functions. No exception may leave them: they are called from C.
#include <zelvo.h>

#include "api/ZelvoBeOS.h"

int32_t zelvo_open(const char* title, int32_t width, int32_t height) {
  if (width < 1 || height < 1 || be_app != nullptr)
    return 0;
  try {
    ZelvoBeOS* application = new ZelvoBeOS(title != nullptr ? title : "", width, height);
    if (application->InitCheck() != B_OK) {
      delete application;
      return 0;
    }
  } catch (...) {
    // Whatever was made has been released and be_app is unset again; a display that
    // could not be opened has already said why.
    return 0;
  }
  return 1;
}

int32_t zelvo_update(const uint32_t* picture) {
  ZelvoBeOS* application = dynamic_cast<ZelvoBeOS*>(be_app);
  if (application == nullptr || picture == nullptr)
    return 0;
  // uint32 is unsigned long on 32-bit x86: the same 32-bit words under another name.
  application->Update(reinterpret_cast<const uint32*>(picture));
  return 1;
}

void zelvo_close(void) {
  delete be_app;
}
