// The palette set last, kept lock-free in a few records, and palettes prepared per layout.
#include "window/ZelvoPalette.h"

#include "convert/convert_layouts.h"

#include <OS.h>

#include <atomic>

namespace {

// A record holds the current palette or one being set; a set takes a free record, fills it
// and makes it current, which frees the one current before. A copy checks the record's
// generation before and after reading it (a sequence lock), so it never mixes two sets: each
// colour is stored with release after the generation is cleared, and loaded with acquire, so
// a copy that read any colour of a later set sees the generation it cleared.
constexpr int kRecords = 16;
struct Record {
  std::atomic<bool> taken;
  std::atomic<uint64> generation;  // of the colours held; 0 while they are written
  std::atomic<uint32_t> colours[ZelvoPalette::kColours];
};
Record sRecords[kRecords];

// The current palette: its generation above kRecordBits, its record below. Generation 0, the
// grey ramp, has no record.
constexpr int kRecordBits = 8;
static_assert(kRecords <= 1 << kRecordBits, "a record's index fits below the generation");
static_assert(std::atomic<uint64>::is_always_lock_free, "a signal handler may set a palette");
std::atomic<uint64> sCurrent(0);

// More sets under way than free records: wait for one to finish.
Record& Take() {
  for (;;) {
    for (Record& record : sRecords) {
      bool free = false;
      if (record.taken.compare_exchange_strong(free, true))
        return record;
    }
    snooze(1000);
  }
}

}  // namespace

void ZelvoPalette::Set(const uint32_t colours[kColours]) {
  Record& record = Take();
  record.generation.store(0, std::memory_order_relaxed);
  for (int i = 0; i < kColours; i++)
    record.colours[i].store(colours[i], std::memory_order_release);
  const uint64 index = uint64(&record - sRecords);
  uint64 current = sCurrent.load();
  uint64 next;
  do {
    next = ((current >> kRecordBits) + 1) << kRecordBits | index;
    record.generation.store(next >> kRecordBits, std::memory_order_release);
  } while (!sCurrent.compare_exchange_weak(current, next));
  if (current >> kRecordBits != 0)
    sRecords[current & ((1 << kRecordBits) - 1)].taken.store(false);
}

void ZelvoFramePalette::CopyCurrent() {
  for (;;) {
    const uint64 current = sCurrent.load();
    generation = current >> kRecordBits;
    if (generation == 0) {
      for (int i = 0; i < ZelvoPalette::kColours; i++)
        colours[i] = uint32_t(i) * 0x010101;
      return;
    }
    // A record freed and taken again since sCurrent was read no longer holds this generation.
    const Record& record = sRecords[current & ((1 << kRecordBits) - 1)];
    if (record.generation.load(std::memory_order_acquire) != generation)
      continue;
    for (int i = 0; i < ZelvoPalette::kColours; i++)
      colours[i] = record.colours[i].load(std::memory_order_acquire);
    if (record.generation.load(std::memory_order_relaxed) == generation)
      return;
  }
}

const zelvo_palette* ZelvoPreparedPalette::For(const ZelvoFramePalette& frame,
                                               const zelvo_layout& layout, const uint8* indexMap) {
  if (fLayout == &layout && fGeneration == frame.generation)
    return &fPalette;
  fLayout = nullptr;
  if (zelvo_prepare_palette(&fPalette, frame.colours, layout.format, indexMap) == 0)
    return nullptr;
  fLayout = &layout;
  fGeneration = frame.generation;
  return &fPalette;
}
