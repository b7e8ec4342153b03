// The repeat routines of the scaled converters in byte shuffles within 16-byte lanes, one body
// for every vector width: a struct of the width's vector operations says how (V::kLanes lanes a
// vector). The output of a scale repeats with a period of whole blocks and at least four whole
// vectors; each lane of a vector is loaded from a 16-byte window of the source that holds its
// pixels, shared with the lanes before it where they fit in it, and each vector is one shuffle
// with its mask: a vector whose windows are the last one's shuffles the registers already
// loaded. The pixels short of a whole period are broadcast: each pixel spread into vectors
// stored over its block, running on into the next block, which overwrites the excess. The
// blocks near the end, where that would pass the output, go to the tail routine. Everything
// here has internal linkage: each file instantiates it for its own instruction set.
#ifndef ZELVO_REPEAT_SHUFFLES_H
#define ZELVO_REPEAT_SHUFFLES_H

#include <stddef.h>
#include <stdint.h>

#include "convert_routines.h"
#include "vector_loops.h"
#include "with_scale.h"

namespace {

constexpr uint32_t kLane = 16;

// A period of a fixed scale: its pixels, its vectors, each lane's window (its offset, bytes into
// the period's pixels), whether a vector loads windows of its own, and each vector's mask.
template <typename V, uint32_t bytes, uint32_t scale>
struct Period {
  static constexpr uint32_t kVector = kLane * V::kLanes;
  static constexpr uint32_t kBlock = bytes * scale;
  static constexpr uint32_t output() {
    uint32_t p = kBlock;
    while (p % kVector != 0 || p < 4 * kVector)
      p += kBlock;
    return p;
  }
  static constexpr uint32_t kOutput = output();
  static constexpr uint32_t kPixels = kOutput / kBlock;
  static constexpr uint32_t kVectors = kOutput / kVector;
  uint16_t offset[V::kLanes * kVectors];
  bool loads[kVectors];
  alignas(kVector) unsigned char mask[kVectors][kVector];
};

template <typename V, uint32_t bytes, uint32_t scale>
constexpr Period<V, bytes, scale> period() {
  using P = Period<V, bytes, scale>;
  P p{};
  uint32_t window = 0;
  for (uint32_t lane = 0; lane < V::kLanes * P::kVectors; lane++) {
    // The source bytes of the lane's first and last pixels; a new window where the last passes
    // the current one.
    const uint32_t first = (kLane * lane) / P::kBlock * bytes;
    const uint32_t last = (kLane * lane + kLane - 1) / P::kBlock * bytes + bytes - 1;
    if (lane == 0 || last - window >= kLane)
      window = first;
    p.offset[lane] = static_cast<uint16_t>(window);
    for (uint32_t i = 0; i < kLane; i++) {
      const uint32_t o = kLane * lane + i;
      p.mask[lane / V::kLanes][kLane * (lane % V::kLanes) + i] =
          static_cast<unsigned char>(o / P::kBlock * bytes + o % bytes - window);
    }
  }
  for (uint32_t v = 0; v < P::kVectors; v++) {
    p.loads[v] = v == 0;
    for (uint32_t lane = 0; lane < V::kLanes && v > 0; lane++)
      p.loads[v] |= p.offset[V::kLanes * v + lane] != p.offset[V::kLanes * (v - 1) + lane];
  }
  return p;
}

// The masks that spread one pixel at byte 0 of every lane over vectors 0, 1, 2 of its block: a
// 3-byte pixel comes back to the same place every three lanes, the others in every lane.
template <typename V, uint32_t bytes>
struct Spread {
  static constexpr uint32_t kVector = kLane * V::kLanes;
  alignas(kVector) unsigned char mask[3][kVector];
};

template <typename V, uint32_t bytes>
constexpr Spread<V, bytes> spread() {
  Spread<V, bytes> m{};
  for (uint32_t v = 0; v < 3; v++)
    for (uint32_t i = 0; i < Spread<V, bytes>::kVector; i++)
      m.mask[v][i] = static_cast<unsigned char>((Spread<V, bytes>::kVector * v + i) % bytes);
  return m;
}

template <typename V, uint32_t bytes, zelvo_repeat_routine tail>
void broadcast(void* destination, const void* source, uint32_t count, uint32_t scale) {
  using Vector = typename V::Vector;
  static constexpr Spread<V, bytes> m = spread<V, bytes>();
  constexpr uint32_t kVector = Spread<V, bytes>::kVector;
  auto* d = static_cast<unsigned char*>(destination);
  auto* s = static_cast<const unsigned char*>(source);
  const uint32_t block = bytes * scale, vectors = (block + kVector - 1) / kVector;
  // Pixels whose stores, rounded up to whole vectors, stay inside the output.
  const uint32_t reach = (vectors * kVector - block + block - 1) / block;
  const uint32_t stored = count > reach ? count - reach : 0;
  const Vector m0 = V::loadMask(m.mask[0]), m1 = V::loadMask(m.mask[1]),
               m2 = V::loadMask(m.mask[2]);
  for (uint32_t i = 0; i < stored; i++, s += bytes, d += block) {
    const Vector pixel = V::loadPixel(s);
    const Vector v0 = shuffleBytes(pixel, m0), v1 = shuffleBytes(pixel, m1),
                 v2 = shuffleBytes(pixel, m2);
    unsigned char* out = d;
    uint32_t v = 0;
    for (; v + 3 <= vectors; v += 3, out += 3 * kVector) {
      V::store(out, v0);
      V::store(out + kVector, v1);
      V::store(out + 2 * kVector, v2);
    }
    if (v < vectors)
      V::store(out, v0);
    if (v + 1 < vectors)
      V::store(out + kVector, v1);
  }
  tail(d, s, count - stored, scale);
}

template <typename V>
struct Repeats {
  // Whole periods; the pixels short of one go to the broadcast stores.
  template <uint32_t bytes, uint32_t scale, zelvo_repeat_routine tail>
  static void repeat(void* destination, const void* source, uint32_t count, uint32_t) {
    using P = Period<V, bytes, scale>;
    static constexpr P p = period<V, bytes, scale>();
    auto* d = static_cast<unsigned char*>(destination);
    auto* s = static_cast<const unsigned char*>(source);
    for (; count >= P::kPixels; count -= P::kPixels, s += P::kPixels * bytes, d += P::kOutput) {
      typename V::Vector windows{};
      for (uint32_t v = 0; v < P::kVectors; v++) {
        if (p.loads[v])
          windows = V::loadLanes(s, &p.offset[V::kLanes * v]);
        V::store(d + P::kVector * v, shuffleBytes(windows, V::loadMask(p.mask[v])));
      }
    }
    broadcast<V, bytes, tail>(d, s, count, scale);
  }

  // Scales 5 to 16 (and any other) by the scale's own period.
  template <uint32_t bytes, zelvo_repeat_routine tail>
  static void repeatWide(void* d, const void* s, uint32_t count, uint32_t scale) {
    if (!withScale<5, 16>(
            scale, [&](auto n) { repeat<bytes, decltype(n)::value, tail>(d, s, count, scale); }))
      broadcast<V, bytes, tail>(d, s, count, scale);
  }
};

}  // namespace

#endif
