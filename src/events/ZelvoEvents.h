// The program's side of the window's events: a bounded queue of them and the state they
// leave (keys and buttons held, where the mouse is), filled by the window's view on the
// window's message thread and read by the program from any thread.
#pragma once

#include <SupportDefs.h>

#include <zelvo.h>

#include <array>
#include <bitset>
#include <cstddef>
#include <mutex>

class ZelvoEvents {
 public:
  static constexpr size_t kCapacity = 256;

  // The one queue of the process; never destroyed, so that it can be used until the
  // process is gone.
  static ZelvoEvents& Default();

  // Updates the state and queues the event. A key up of a key not held is dropped (its
  // key down went to the window, as Alt+F does); losing focus releases every held key.
  void Push(const zelvo_event& event);
  void SetModifiers(uint32 modifiers);
  bool Poll(zelvo_event* event);

  bool KeyHeld(int32 key) const;
  uint32 Modifiers() const;
  uint32 Mouse(int32* x, int32* y) const;

  // The close request: when the program asked for it, queued as an event (true) instead
  // of ending the process (false).
  void SetCloseEvents(bool enable);
  bool OfferClose();

 private:
  ZelvoEvents() = default;
  void ReleaseKeys(int64 when);
  bool Held(int32 key) const;
  bool Queued(int32 type);
  void Apply(zelvo_event& event);
  void Queue(const zelvo_event& event);
  void Reduce();
  zelvo_event& At(size_t i) { return fQueue[(fHead + i) % fQueue.size()]; }
  void Erase(size_t i);

  mutable std::mutex fMutex;
  // A ring of fCount events from fHead, one slot more than the capacity so that an event
  // can be queued before the queue is reduced; nothing is allocated once it exists.
  std::array<zelvo_event, kCapacity + 1> fQueue = {};
  size_t fHead = 0;
  size_t fCount = 0;
  std::bitset<128> fKeys;
  uint32 fModifiers = 0;
  uint32 fButtons = 0;
  int32 fMouseX = 0;
  int32 fMouseY = 0;
  bool fCloseEvents = false;
};
