// The server's event log: the latest events, in order. When it is full the oldest event is
// dropped and counted, so a long run holds a bounded amount of memory.
#pragma once

#include <standin/Control.h>

#include <deque>
#include <mutex>
#include <vector>

namespace standin {

class EventLog {
 public:
  explicit EventLog(size_t capacity) : fCapacity(capacity) {}

  void add(Event event);
  std::vector<Event> events() const;
  EventLogUse use() const;
  void clear();

 private:
  const size_t fCapacity;
  mutable std::mutex fMutex;
  std::deque<Event> fEvents;
  uint64_t fDropped = 0;
};

}  // namespace standin
