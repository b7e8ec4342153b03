// The application object. Constructing it connects to the display and makes it `be_app`.
#pragma once

#include <Message.h>
#include <SupportDefs.h>

#include <memory>

namespace standin {
struct ApplicationQueue;
}

class BApplication {
 public:
  // Throws standin::display_error (after one line on stderr) when the display cannot be
  // opened or a setting is bad.
  explicit BApplication(const char* signature);
  virtual ~BApplication();
  BApplication(const BApplication&) = delete;
  BApplication& operator=(const BApplication&) = delete;

  // The application's message loop is never run here: posting only queues.
  status_t PostMessage(uint32 what);
  status_t PostMessage(BMessage* message);

  const char* Signature() const;

 private:
  std::unique_ptr<standin::ApplicationQueue> fQueue;
};

extern BApplication* be_app;
