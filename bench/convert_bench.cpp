// Whole frames converted row by row, as the drawing thread does, side by side in one run with
// memcpy of the same rows' source bytes and with the nearest conversion of other libraries.
// After the runs it prints, per converter and frame size, the medians as ratios.
#include <benchmark/benchmark.h>
#ifdef __SSE__
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_peers.h"
#include "convert_layouts.h"
#include "convert_routines.h"
#include "medians.h"
#include "zelvo_convert.h"

namespace {

struct Size {
  int width, height;
};
const Size kSizes[] = {{320, 200}, {1920, 1080}, {3840, 2160}};
// Frames for the rectangle call with and without streaming stores only: one between the full
// HD and the 4K frame, whose traffic is between half the last-level cache here and all of it,
// and one of 8 times the last-level cache.
const Size kBetween{2560, 1440}, kLargest{7680, 4320};
// The frames of the table of streamed against ordinary stores.
const Size kStreamedSizes[] = {kSizes[1], kBetween, kSizes[2], kLargest};

struct Version {
  const char* name;  // the level's
  zelvo_block_routine routine;
};

struct Converter {
  const char* name;  // the layout's label
  zelvo_layout layout;
  std::vector<Version> versions;  // the slot's routine at each level that fills it, each on its own
};

// The converters of 2 to 4 bytes a pixel in the order of the table of layouts, with the routines
// the levels of the table put in each slot (the levels this processor runs). The 8-bit screens'
// are measured by indexed_bench.
std::vector<Converter> converters() {
  std::vector<Converter> all;
  for (const zelvo_layout& layout : kZelvoLayouts) {
    if (layout.bytes == 1)
      continue;
    Converter c{layout.name, layout, {}};
    for (int32_t level = ZELVO_LEVEL_PORTABLE + 1; level <= zelvo_convert_supported_level();
         ++level) {
      const zelvo_routine_set* set = zelvo_convert_level(level);
      const zelvo_routine_set* below = zelvo_convert_level(level - 1);
      if (set && below && set->slots[layout.slot] != below->slots[layout.slot])
        c.versions.push_back({set->name, set->slots[layout.slot]});
    }
    all.push_back(c);
  }
  return all;
}

// One source frame of random pixels per size and a destination big enough for any layout.
struct Frame {
  Size size;
  std::vector<uint32_t> source;
  std::vector<uint8_t> destination;
};

Frame& frame(const Size& size) {
  static std::map<int, std::unique_ptr<Frame>> frames;
  auto& f = frames[size.width];
  if (!f) {
    f.reset(new Frame{size, std::vector<uint32_t>(size_t(size.width) * size.height),
                      std::vector<uint8_t>(size_t(size.width) * size.height * 4)});
    std::mt19937 rng(1);
    for (auto& p : f->source)
      p = rng();
  }
  return *f;
}

template <typename Body>
void runFrames(benchmark::State& state, const Frame& f, Body body) {
  for (auto _ : state) {
    body();
    benchmark::ClobberMemory();
  }
  state.counters["px/s"] = benchmark::Counter(
      double(f.size.width) * f.size.height * state.iterations(), benchmark::Counter::kIsRate);
}

std::string key(const Size& s, const char* converter, const std::string& impl) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + "/" + converter + "/" + impl;
}

void registerAll() {
  for (const Size& size : kSizes) {
    benchmark::RegisterBenchmark(
        key(size, "memcpy", "memcpy").c_str(), [size](benchmark::State& state) {
          Frame& f = frame(size);
          const size_t row = size_t(size.width) * 4;
          runFrames(state, f, [&] {
            for (int y = 0; y < size.height; ++y)
              std::memcpy(&f.destination[y * row], &f.source[size_t(y) * size.width], row);
          });
        });
#ifdef __SSE__
    // The memory limit of streamed rectangles: the level's streaming copy of the source frame
    // in one call, fenced.
    if (const zelvo_block_routine stream = zelvo_convert_routines()->stream_copy) {
      benchmark::RegisterBenchmark(
          key(size, "memcpy", "stream").c_str(), [size, stream](benchmark::State& state) {
            Frame& f = frame(size);
            runFrames(state, f, [&] {
              stream(f.destination.data(), f.source.data(), uint32_t(size.width) * size.height * 4);
              _mm_sfence();
            });
          });
    }
#endif
    for (const Converter& c : converters()) {
      benchmark::RegisterBenchmark(key(size, c.name, "zelvo").c_str(),
                                   [size, c](benchmark::State& state) {
                                     Frame& f = frame(size);
                                     const size_t row = size_t(size.width) * c.layout.bytes;
                                     runFrames(state, f, [&] {
                                       for (int y = 0; y < size.height; ++y)
                                         c.layout.converter(&f.source[size_t(y) * size.width],
                                                            &f.destination[y * row], size.width);
                                     });
                                   });
      // The rectangle call as it chooses, with streaming stores forced on and off, and with the
      // level forced to AVX2 where the processor runs more; the streamed and ordinary ones also
      // at the frames of the streaming table only (registered with the 4K frame).
      const struct {
        const char* impl;
        int32_t streaming, level;
      } rects[] = {{"zelvo-rect", ZELVO_STREAMING_BY_SIZE, zelvo_convert_supported_level()},
                   {"zelvo-rect-streamed", ZELVO_STREAMING_ALWAYS, zelvo_convert_supported_level()},
                   {"zelvo-rect-ordinary", ZELVO_STREAMING_NEVER, zelvo_convert_supported_level()},
                   {"zelvo-rect-avx2", ZELVO_STREAMING_BY_SIZE, ZELVO_LEVEL_AVX2}};
      for (const auto& r : rects) {
        if (!c.layout.format || r.level > zelvo_convert_supported_level())
          continue;
        if (r.level == ZELVO_LEVEL_AVX2 && r.level == zelvo_convert_supported_level())
          continue;
        const bool table = r.streaming != ZELVO_STREAMING_BY_SIZE;
        for (const Size& at : {size, kBetween, kLargest}) {
          if (at.width != size.width && (size.width != kSizes[2].width || !table))
            continue;
          benchmark::RegisterBenchmark(
              key(at, c.name, r.impl).c_str(), [at, c, r](benchmark::State& state) {
                Frame& f = frame(at);
                zelvo_convert_force_streaming(r.streaming);
                zelvo_convert_force_level(r.level);
                runFrames(state, f, [&] {
                  zelvo_convert_rect(c.layout.format, f.source.data(), at.width * 4,
                                     f.destination.data(), at.width * int(c.layout.bytes), at.width,
                                     at.height);
                });
                zelvo_convert_force_level(zelvo_convert_supported_level());
                zelvo_convert_force_streaming(ZELVO_STREAMING_BY_SIZE);
              });
        }
      }
      for (const Version& v : c.versions) {
        benchmark::RegisterBenchmark(
            key(size, c.name, v.name).c_str(), [size, c, v](benchmark::State& state) {
              Frame& f = frame(size);
              const size_t row = size_t(size.width) * c.layout.bytes;
              runFrames(state, f, [&] {
                for (int y = 0; y < size.height; ++y)
                  v.routine(&f.destination[y * row], &f.source[size_t(y) * size.width], size.width);
              });
            });
      }
      for (const Peer& peer : peers()) {
        benchmark::RegisterBenchmark(
            key(size, c.name, peer.name).c_str(), [size, c, peer](benchmark::State& state) {
              Frame& f = frame(size);
              auto run = peer.prepare(c.layout, f.source.data(), f.destination.data(), size.width,
                                      size.height);
              runFrames(state, f, run);
            });
      }
    }
  }
}

// One table row per converter and size: speed of the converter row by row, its ratio to memcpy
// of the source bytes, to the fastest peer, and to the memory-traffic limit (the memcpy time
// scaled by (4 + 2k) / 12 for k destination bytes a pixel); the rectangle call against the
// fastest peer, against itself at the AVX2 level (where the processor runs more), against the
// streaming limit (the streaming copy's time scaled by (4 + k) / 8) and against the rows (and
// with streaming stores forced on); then each level's routine on its own. Last, the rectangle
// call forced to stream against itself forced not to and as it chooses, from the full HD frame
// up.
void printTable(const std::map<std::string, double>& medians) {
  auto find = [&](const std::string& name) {
    auto it = medians.find(name);
    return it == medians.end() ? 0.0 : it->second;
  };
  std::printf(
      "\n| converter | frame | Mpx/s | x memcpy | x fastest peer (peer) | x memory limit |");
  std::printf(" rectangle: x fastest peer | x AVX2 level | x streaming limit | x rows |");
  std::printf(" versions (x memcpy) |\n|---|---|---:|---:|---|---:|---:|---:|---:|---|---|\n");
  for (const Converter& c : converters()) {
    for (const Size& size : kSizes) {
      const double ours = find(key(size, c.name, "zelvo"));
      const double copy = find(key(size, "memcpy", "memcpy"));
      if (ours <= 0 || copy <= 0)
        continue;
      double peer = 0;
      std::string peerName = "none";
      for (const Peer& p : peers()) {
        const double t = find(key(size, c.name, p.name));
        if (t > 0 && (peer == 0 || t < peer))
          peer = t, peerName = p.name;
      }
      const double limit = copy * (4 + 2 * c.layout.bytes) / 12.0;
      const double mpx = double(size.width) * size.height / ours * 1e3;  // times are in ns
      std::printf("| %s | %dx%d | %.0f | %.2f | ", c.name, size.width, size.height, mpx,
                  copy / ours);
      if (peer > 0)
        std::printf("%.2f (%s) | ", peer / ours, peerName.c_str());
      else
        std::printf("n/a | ");
      std::printf("%.2f |", limit / ours);
      const double rect = find(key(size, c.name, "zelvo-rect"));
      const double streamed = find(key(size, c.name, "zelvo-rect-streamed"));
      const double avx2 = find(key(size, c.name, "zelvo-rect-avx2"));
      const double stream = find(key(size, "memcpy", "stream")) * (4 + c.layout.bytes) / 8.0;
      auto ratio = [&](double over, double under) {
        if (over > 0 && under > 0)
          std::printf(" %.2f |", over / under);
        else
          std::printf(" n/a |");
      };
      ratio(peer, rect);
      ratio(avx2, rect);
      ratio(stream, rect);
      if (rect > 0 && streamed > 0)
        std::printf(" %.2f (%.2f streamed) |", ours / rect, ours / streamed);
      else
        std::printf(" n/a |");
      for (const Version& v : c.versions) {
        const double t = find(key(size, c.name, v.name));
        if (t > 0)
          std::printf(" %s %.2f", v.name, copy / t);
      }
      std::printf(" |\n");
    }
  }
  std::printf(
      "\nThe rectangle call streamed x itself with ordinary stores (x as it chooses)\n\n"
      "| converter |");
  for (const Size& size : kStreamedSizes)
    std::printf(" %dx%d |", size.width, size.height);
  std::printf("\n|---|");
  for (size_t i = 0; i < std::size(kStreamedSizes); ++i)
    std::printf("---:|");
  std::printf("\n");
  for (const Converter& c : converters()) {
    if (!c.layout.format)
      continue;
    std::printf("| %s |", c.name);
    for (const Size& size : kStreamedSizes) {
      const double ordinary = find(key(size, c.name, "zelvo-rect-ordinary"));
      const double streamed = find(key(size, c.name, "zelvo-rect-streamed"));
      const double rect = find(key(size, c.name, "zelvo-rect"));
      if (ordinary > 0 && streamed > 0 && rect > 0)
        std::printf(" %.2f (%.2f) |", ordinary / streamed, rect / streamed);
      else if (ordinary > 0 && streamed > 0)
        std::printf(" %.2f |", ordinary / streamed);
      else
        std::printf(" n/a |");
    }
    std::printf("\n");
  }
  // The _big layouts against their siblings, the same word stored the other way round.
  std::printf("\n| converter | frame | x sibling (sibling) |\n|---|---|---:|\n");
  for (const Converter& c : converters()) {
    const std::string name = c.name;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, "_big") != 0)
      continue;
    const std::string sibling = name.substr(0, name.size() - 4);
    for (const Size& size : kSizes) {
      const double ours = find(key(size, c.name, "zelvo")),
                   theirs = find(key(size, sibling.c_str(), "zelvo"));
      if (ours > 0 && theirs > 0)
        std::printf("| %s | %dx%d | %.2f (%s) |\n", c.name, size.width, size.height, theirs / ours,
                    sibling.c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("converter levels of this processor:");
  for (int32_t level = ZELVO_LEVEL_PORTABLE; level <= zelvo_convert_supported_level(); ++level)
    if (const zelvo_routine_set* set = zelvo_convert_level(level))
      std::printf(" %s", set->name);
  std::printf(
      "\nconverter level: %s; rectangles stream above %llu bytes read and written; the 32-bit "
      "shuffles take 256-bit halves from %u pixels\n",
      zelvo_convert_level_name(),
      static_cast<unsigned long long>(zelvo_convert_streaming_threshold()),
      zelvo_convert_long_shuffle_pixels());
  return run_benchmarks(argc, argv, registerAll, printTable);
}
