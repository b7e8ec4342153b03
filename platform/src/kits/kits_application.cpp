// The application: the connection to the server, the messages posted to it, and the cursor.
#include "kits/kits.h"

#include <Application.h>

#include <mutex>
#include <string>
#include <vector>

// Connects to the server on construction, publishes the object through be_app and keeps posted
// messages in a queue behind a mutex. PostMessage with a bare code wraps it in a message and goes
// through the pointer form, so both append under the same lock. Cursor calls bypass the queue and
// act on the server's pointer at once.
BApplication* be_app = nullptr;

namespace standin {

struct ApplicationQueue {
  std::string signature;
  std::mutex mutex;
  std::vector<BMessage> messages;
};

}  // namespace standin

using standin::server;

BApplication::BApplication(const char* signature) : BApplication(signature, nullptr) {}

// A failed connection is only recorded: be_app is set either way, so callers must look at `error`
// or InitCheck().
BApplication::BApplication(const char* signature, status_t* error)
    : fInitStatus(server().connect()), fQueue(std::make_unique<standin::ApplicationQueue>()) {
  fQueue->signature = signature ? signature : "";
  be_app = this;
  if (error)
    *error = fInitStatus;
}

BApplication::~BApplication() {
  // An application made later has already replaced the pointer, and must keep it.
  if (be_app == this)
    be_app = nullptr;
}

status_t BApplication::InitCheck() const {
  return fInitStatus;
}

status_t BApplication::PostMessage(uint32 what) {
  BMessage message(what);
  return PostMessage(&message);
}

status_t BApplication::PostMessage(BMessage* message) {
  if (message == nullptr)
    return B_BAD_VALUE;
  std::lock_guard<std::mutex> lock(fQueue->mutex);
  // The queue holds a copy, so the caller keeps its message, which may be a local as in the
  // overload above.
  fQueue->messages.push_back(*message);
  return B_OK;
}

const char* BApplication::Signature() const {
  return fQueue->signature.c_str();
}

void BApplication::HideCursor() {
  server().pointer().set_hidden(true);
}

void BApplication::ShowCursor() {
  server().pointer().set_hidden(false);
}

void BApplication::ObscureCursor() {
  server().pointer().obscure();
}

bool BApplication::IsCursorHidden() const {
  return server().pointer().hidden();
}
