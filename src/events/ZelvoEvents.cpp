#include "events/ZelvoEvents.h"

static bool IsMovement(const zelvo_event& event) {
  return event.type == ZELVO_MOUSE_MOVE || event.type == ZELVO_WHEEL;
}

// Two movements that can become one: moves with the same buttons and modifiers (the later
// position stands), or wheel steps (they add up).
static bool CanMerge(const zelvo_event& older, const zelvo_event& newer) {
  return IsMovement(older) && older.type == newer.type && older.buttons == newer.buttons &&
         older.modifiers == newer.modifiers;
}

ZelvoEvents& ZelvoEvents::Default() {
  static ZelvoEvents* events = new ZelvoEvents;
  return *events;
}

void ZelvoEvents::Push(const zelvo_event& event) {
  std::lock_guard<std::mutex> lock(fMutex);
  if (event.type == ZELVO_FOCUS_LOST)
    ReleaseKeys(event.when);
  if (event.type == ZELVO_KEY_UP && !Held(event.key))
    return;
  if (event.type == ZELVO_CLOSE_REQUESTED && Queued(ZELVO_CLOSE_REQUESTED))
    return;
  zelvo_event applied = event;
  Apply(applied);
  Queue(applied);
}

// The key ups of keys released while another window has the focus never come.
void ZelvoEvents::ReleaseKeys(int64 when) {
  for (int32 key = 0; key < int32(fKeys.size()); key++) {
    if (!fKeys[size_t(key)])
      continue;
    zelvo_event up = {};
    up.type = ZELVO_KEY_UP;
    up.when = when;
    up.key = key;
    Queue(up);
  }
  fKeys.reset();
  fModifiers = 0;
}

bool ZelvoEvents::Held(int32 key) const {
  return key >= 0 && key < int32(fKeys.size()) && fKeys[size_t(key)];
}

bool ZelvoEvents::Queued(int32 type) {
  for (size_t i = 0; i < fCount; i++) {
    if (At(i).type == type)
      return true;
  }
  return false;
}

// Brings the state up to date with the event, and fills in what the state knows.
void ZelvoEvents::Apply(zelvo_event& event) {
  switch (event.type) {
    case ZELVO_KEY_DOWN:
    case ZELVO_KEY_UP:
      if (event.key >= 0 && event.key < int32(fKeys.size()))
        fKeys[size_t(event.key)] = event.type == ZELVO_KEY_DOWN;
      fModifiers = event.modifiers;
      break;
    case ZELVO_MOUSE_DOWN:
    case ZELVO_MOUSE_UP:
    case ZELVO_MOUSE_MOVE:
      if (event.type == ZELVO_MOUSE_DOWN)
        event.button = event.buttons & ~fButtons;
      if (event.type == ZELVO_MOUSE_UP)
        event.button = fButtons & ~event.buttons;
      fButtons = event.buttons;
      fMouseX = event.x;
      fMouseY = event.y;
      fModifiers = event.modifiers;
      break;
    case ZELVO_WHEEL:
      event.x = fMouseX;
      event.y = fMouseY;
      event.buttons = fButtons;
      event.modifiers = fModifiers;
      break;
    default:
      break;
  }
}

void ZelvoEvents::Queue(const zelvo_event& event) {
  At(fCount) = event;
  fCount++;
  if (fCount > kCapacity)
    Reduce();
}

// Closes the gap: the events after slot i move one towards the head.
void ZelvoEvents::Erase(size_t i) {
  for (; i + 1 < fCount; i++)
    At(i) = At(i + 1);
  fCount--;
}

// One event fewer: the oldest pair of movements is merged; without one the oldest movement
// is dropped, and without that the oldest event. A dropped event is counted in the one
// after it, which always exists here.
void ZelvoEvents::Reduce() {
  for (size_t i = 0; i + 1 < fCount; i++) {
    if (!CanMerge(At(i), At(i + 1)))
      continue;
    zelvo_event& newer = At(i + 1);
    if (newer.type == ZELVO_WHEEL) {
      newer.wheel_x += At(i).wheel_x;
      newer.wheel_y += At(i).wheel_y;
    }
    newer.lost += At(i).lost;
    Erase(i);
    return;
  }
  size_t victim = 0;
  for (size_t i = 0; i + 1 < fCount; i++) {
    if (IsMovement(At(i))) {
      victim = i;
      break;
    }
  }
  At(victim + 1).lost += At(victim).lost + 1;
  Erase(victim);
}

void ZelvoEvents::SetModifiers(uint32 modifiers) {
  std::lock_guard<std::mutex> lock(fMutex);
  fModifiers = modifiers;
}

bool ZelvoEvents::Poll(zelvo_event* event) {
  std::lock_guard<std::mutex> lock(fMutex);
  if (fCount == 0)
    return false;
  *event = At(0);
  fHead = (fHead + 1) % fQueue.size();
  fCount--;
  return true;
}

bool ZelvoEvents::KeyHeld(int32 key) const {
  std::lock_guard<std::mutex> lock(fMutex);
  return Held(key);
}

uint32 ZelvoEvents::Modifiers() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fModifiers;
}

uint32 ZelvoEvents::Mouse(int32* x, int32* y) const {
  std::lock_guard<std::mutex> lock(fMutex);
  if (x != nullptr)
    *x = fMouseX;
  if (y != nullptr)
    *y = fMouseY;
  return fButtons;
}

void ZelvoEvents::SetCloseEvents(bool enable) {
  std::lock_guard<std::mutex> lock(fMutex);
  fCloseEvents = enable;
}

bool ZelvoEvents::OfferClose() {
  {
    std::lock_guard<std::mutex> lock(fMutex);
    if (!fCloseEvents)
      return false;
  }
  zelvo_event close = {};
  close.type = ZELVO_CLOSE_REQUESTED;
  Push(close);
  return true;
}
