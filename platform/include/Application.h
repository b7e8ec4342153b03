// The application object. Constructing it connects to the display and makes it `be_app`.
#pragma once

#include <Looper.h>
#include <Message.h>
#include <SupportDefs.h>

#include <memory>

namespace standin {
struct ApplicationQueue;
}

class BApplication : public BLooper {
 public:
  // Never throws. When the display cannot be opened or a setting is bad, one line on stderr
  // says why and InitCheck() reports the failure.
  explicit BApplication(const char* signature);
  BApplication(const char* signature, status_t* error);
  ~BApplication() override;

  status_t InitCheck() const;

  // The application's message loop runs only if Run() is called, which this system never
  // does: posting only queues.
  status_t PostMessage(uint32 what);
  status_t PostMessage(BMessage* message);

  const char* Signature() const;

  // The cursor on the whole screen: hidden, shown again, or hidden until the mouse next moves.
  void HideCursor();
  void ShowCursor();
  void ObscureCursor();
  bool IsCursorHidden() const;

 private:
  status_t fInitStatus;
  std::unique_ptr<standin::ApplicationQueue> fQueue;
};

extern BApplication* be_app;
