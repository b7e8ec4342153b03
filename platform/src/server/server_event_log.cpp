// The server's event log: a bounded ring of the latest events, with a count of those dropped.
#include "server/server_event_log.h"

namespace standin {

void EventLog::add(Event event) {
  std::lock_guard<std::mutex> lock(fMutex);
  if (fEvents.size() == fCapacity) {
    fEvents.pop_front();
    ++fDropped;
  }
  fEvents.push_back(std::move(event));
}

std::vector<Event> EventLog::events() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return {fEvents.begin(), fEvents.end()};
}

EventLogUse EventLog::use() const {
  std::lock_guard<std::mutex> lock(fMutex);
  EventLogUse use;
  use.events = fEvents.size();
  use.capacity = fCapacity;
  use.dropped = fDropped;
  use.bytes = fEvents.size() * sizeof(Event);
  for (const Event& e : fEvents)
    use.bytes += e.clips.capacity() * sizeof(clipping_rect);
  return use;
}

void EventLog::clear() {
  std::lock_guard<std::mutex> lock(fMutex);
  fEvents.clear();
  fDropped = 0;
}

}  // namespace standin
