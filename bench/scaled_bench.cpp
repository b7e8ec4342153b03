// Scaled conversion of whole frames, as the drawing thread does it (one scaled rectangle call),
// side by side in one run with (a) a plain loop that first repeats the picture's pixels into a
// 32-bit frame and then runs the row converter over it, and (b) memcpy of the destination's
// bytes; the call with repeated rows copied from the kept row and converted again; the scaled
// converter row by row at each level; a factor for each axis against the square factor of the
// same width; and the repeat routines alone at each level. After the runs it prints the medians
// as ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "convert_layouts.h"
#include "convert_routines.h"
#include "medians.h"
#include "zelvo_convert.h"

namespace {

// Times scaled pixel conversion for the cross product of frame cases and destination formats, next
// to a two-pass plain loop and a bare memcpy, and times the repeat routines separately.
// Registration only stores closures under composed names; the buffers are built when a closure
// first asks for them and are then shared by the benchmarks of that case. Printing rebuilds the
// same names to find the medians, so registration and table must agree on them.
struct Case {
  int width, height, scale;
};
const Case kCases[] = {{320, 200, 2}, {320, 200, 5}, {1280, 720, 3}};

struct Frames {
  std::vector<uint32_t> source;
  std::vector<uint32_t> upscaled;  // the plain loop's 32-bit frame
  std::vector<uint8_t> destination;
};

// Builds a case's buffers on first use and returns the same ones afterwards. The reference stays
// valid because std::map does not move its elements when others are inserted.
Frames& frames(const Case& c) {
  static std::map<int, Frames> all;
  // 320 wide at scale 2 gives 32002, at scale 5 gives 32005. Height is not part of the key, so
  // cases need distinct pairs of width and scale, with scales below 100.
  Frames& f = all[c.width * 100 + c.scale];
  if (f.source.empty()) {
    f.source.resize(size_t(c.width) * c.height);
    // The fixed seed gives the same pixels in each run, which keeps the timings comparable.
    std::mt19937 rng(1);
    for (uint32_t& p : f.source)
      p = rng();
    // One word per output pixel: 320x200 at scale 2 takes 64000 * 2 * 2 = 256000 words.
    f.upscaled.resize(f.source.size() * c.scale * c.scale);
    // Four bytes is the widest format in kFormats, so one buffer serves them all; narrower formats
    // fill only its front.
    f.destination.resize(f.upscaled.size() * 4);
  }
  return f;
}

// Gives names such as "320x200x2/rgb16/zelvo". printTable looks results up by this exact text.
std::string key(const Case& c, const char* format, const char* impl) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.scale) +
         "/" + format + "/" + impl;
}

// ClobberMemory after each pass makes the compiler treat memory as read, so it cannot drop the
// body's stores as unused.
template <typename Body>
void run(benchmark::State& state, Body body) {
  for (auto _ : state) {
    body();
    benchmark::ClobberMemory();
  }
}

void registerAll() {
  for (const Case& c : kCases) {
    const int w = c.width * c.scale, h = c.height * c.scale;
    for (const zelvo_layout& format : kZelvoLayouts) {
      if (!format.format || !format.converter)
        continue;
      const size_t row = size_t(w) * format.bytes;
      // The scaled rectangle call over the whole frame, repeated rows as the layout has them,
      // and with either way forced.
      const std::pair<const char*, int32_t> modes[] = {{"zelvo", ZELVO_KEPT_ROWS_BY_LAYOUT},
                                                       {"kept rows", ZELVO_KEPT_ROWS_ALWAYS},
                                                       {"converted rows", ZELVO_KEPT_ROWS_NEVER},
                                                       {"block rows", ZELVO_KEPT_ROWS_BLOCK_ROWS}};
      for (const auto& [name, mode] : modes) {
        benchmark::RegisterBenchmark(
            key(c, format.name, name).c_str(), [=](benchmark::State& state) {
              Frames& f = frames(c);
              zelvo_convert_force_kept_rows(mode);
              run(state, [&] {
                zelvo_convert_rect_scaled(format.format, c.scale, 0, 0, f.source.data(),
                                          c.width * 4, f.destination.data(), int32_t(row),
                                          uint32_t(w), uint32_t(h));
              });
              zelvo_convert_force_kept_rows(ZELVO_KEPT_ROWS_BY_LAYOUT);
            });
      }
      // The scaled converter row by row at the highest level and the levels below it, whose
      // repeat routines the highest's must beat to be in the table.
      for (const int32_t level : {int32_t{ZELVO_LEVEL_SSE2}, int32_t{ZELVO_LEVEL_SSSE3},
                                  int32_t{ZELVO_LEVEL_AVX2}, int32_t{ZELVO_LEVEL_AVX512}}) {
        if (level > zelvo_convert_supported_level())
          continue;
        benchmark::RegisterBenchmark(key(c, format.name, zelvo_convert_level(level)->name).c_str(),
                                     [=](benchmark::State& state) {
                                       Frames& f = frames(c);
                                       const zelvo_scaled_converter scaled =
                                           zelvo_request_scaled_converter(format.format, c.scale);
                                       zelvo_convert_force_level(level);
                                       run(state, [&] {
                                         for (int y = 0; y < h; y++)
                                           scaled(&f.source[size_t(y / c.scale) * c.width],
                                                  &f.destination[y * row], uint32_t(w), 0);
                                       });
                                       zelvo_convert_force_level(ZELVO_LEVEL_COUNT);
                                     });
      }
      benchmark::RegisterBenchmark(
          key(c, format.name, "upscale+convert").c_str(), [=](benchmark::State& state) {
            Frames& f = frames(c);
            const zelvo_converter convert = zelvo_request_converter(format.format);
            run(state, [&] {
              for (int y = 0; y < h; y++) {
                const uint32_t* in = &f.source[size_t(y / c.scale) * c.width];
                uint32_t* out = &f.upscaled[size_t(y) * w];
                for (int x = 0; x < w; x++)
                  out[x] = in[x / c.scale];
              }
              for (int y = 0; y < h; y++)
                convert(&f.upscaled[size_t(y) * w], &f.destination[y * row], uint32_t(w));
            });
          });
      benchmark::RegisterBenchmark(
          key(c, format.name, "memcpy").c_str(), [=](benchmark::State& state) {
            Frames& f = frames(c);
            const uint8_t* from = reinterpret_cast<const uint8_t*>(f.upscaled.data());
            run(state, [&] {
              for (int y = 0; y < h; y++)
                std::memcpy(&f.destination[y * row], from + y * row, row);
            });
          });
    }
  }
}

// A factor for each axis: the pixel aspects of a 320x200 picture, x(5,6) and x(4,5), against the
// square factors of the same width, x5 and x4, whole frames in one rectangle call at the highest
// level, from pictures in every screen format (cmap8 through a screen's map) and from indices
// through a palette prepared for the format.
struct Axes {
  int x, y;
};
const Axes kAxes[] = {{5, 6}, {5, 5}, {4, 5}, {4, 4}};
const int kAxesWidth = 320, kAxesHeight = 200;

struct AxesFrames {
  std::vector<uint32_t> pictures, colours;
  std::vector<uint8_t> indices, map, destination;
};

AxesFrames& axesFrames() {
  static AxesFrames f = [] {
    AxesFrames a;
    std::mt19937 rng(3);
    const size_t pixels = size_t(kAxesWidth) * kAxesHeight;
    for (size_t i = 0; i < pixels; ++i)
      a.pictures.push_back(rng()), a.indices.push_back(uint8_t(rng()));
    for (int i = 0; i < 256; ++i)
      a.colours.push_back(rng());
    for (int i = 0; i < 32768; ++i)
      a.map.push_back(uint8_t(rng()));
    a.destination.resize(pixels * 5 * 6 * 4);
    return a;
  }();
  return f;
}

std::string axesKey(const Axes& a, const char* format, bool indexed) {
  return "320x200x" + std::to_string(a.x) + "x" + std::to_string(a.y) + "/" + format + "/" +
         (indexed ? "indices" : "pictures");
}

void registerAxes() {
  for (const zelvo_layout& format : kZelvoLayouts) {
    if (!format.format)
      continue;
    for (const bool indexed : {false, true})
      for (const Axes& a : kAxes)
        benchmark::RegisterBenchmark(
            axesKey(a, format.name, indexed).c_str(), [=](benchmark::State& state) {
              AxesFrames& f = axesFrames();
              zelvo_palette palette;
              zelvo_prepare_palette(&palette, f.colours.data(), format.format, f.map.data());
              const int32_t w = kAxesWidth * a.x, h = kAxesHeight * a.y,
                            pitch = w * int32_t(format.bytes);
              run(state, [&] {
                if (indexed)
                  zelvo_convert_indexed_rect(&palette, a.x, a.y, 0, 0, f.indices.data(), kAxesWidth,
                                             f.destination.data(), pitch, w, h);
                else
                  zelvo_convert_rect_xy(format.format, f.map.data(), a.x, a.y, 0, 0,
                                        f.pictures.data(), kAxesWidth * 4, f.destination.data(),
                                        pitch, w, h);
              });
            });
  }
}

// The repeat routines alone, in the caches: 512 converted pixels of each size at scales 2 to 16,
// at each level with its own repeat routines, into a destination aligned to a cache line (as
// the kept rows are) and one 4 bytes past it (as a row of the screen may start).
const uint32_t kRepeatScales[] = {2, 3, 4, 5, 8, 12, 16};
const int32_t kRepeatLevels[] = {ZELVO_LEVEL_PORTABLE, ZELVO_LEVEL_SSSE3, ZELVO_LEVEL_AVX2,
                                 ZELVO_LEVEL_AVX512};
const uint32_t kRepeatOffsets[] = {0, 4};
// The largest output, 4-byte pixels at scale 16, is 512 * 4 * 16 = 32768 bytes.
constexpr uint32_t kRepeatPixels = 512;

std::string repeatKey(uint32_t bytes, uint32_t scale, int32_t level, uint32_t offset) {
  return "repeat/" + std::to_string(bytes) + "byte/x" + std::to_string(scale) + "/" +
         zelvo_convert_level(level)->name + "/+" + std::to_string(offset);
}

void registerRepeats() {
  for (const uint32_t bytes : {1u, 2u, 3u, 4u})
    for (const uint32_t scale : kRepeatScales)
      for (const int32_t level : kRepeatLevels)
        for (const uint32_t offset : kRepeatOffsets) {
          if (level > zelvo_convert_supported_level())
            continue;
          benchmark::RegisterBenchmark(
              repeatKey(bytes, scale, level, offset).c_str(), [=](benchmark::State& state) {
                const zelvo_repeat_routine repeat =
                    zelvo_convert_level(level)->repeats[ZELVO_REPEAT_SLOT_OF(bytes, scale)];
                std::vector<uint8_t> in(kRepeatPixels * bytes + ZELVO_REPEAT_READ_BEYOND, 0x5A);
                std::vector<uint8_t> out(kRepeatPixels * bytes * scale + 64 + offset);
                uint8_t* to = out.data() + (64 - reinterpret_cast<uintptr_t>(out.data()) % 64) % 64;
                run(state, [&] { repeat(to + offset, in.data(), kRepeatPixels, scale); });
              });
        }
}

void printTable(const std::map<std::string, double>& medians) {
  auto find = [&](const std::string& name) { return median_of(medians, name); };
  auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
  std::printf(
      "\n| format | frame | scale | Mpx/s out | x upscale+convert | x memcpy | block rows x kept "
      "| kept x converted rows | rows: ssse3 x sse2 | rows: avx2 x ssse3 | rows: avx512 x avx2 "
      "|\n|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const zelvo_layout& format : kZelvoLayouts) {
    for (const Case& c : kCases) {
      const double ours = find(key(c, format.name, "zelvo"));
      if (ours <= 0)
        continue;
      const double pixels = double(c.width) * c.scale * c.height * c.scale;
      const double kept = find(key(c, format.name, "kept rows"));
      std::printf("| %s | %dx%d | %d | %.0f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n",
                  format.name, c.width, c.height, c.scale, pixels / ours * 1e3,
                  ratio(find(key(c, format.name, "upscale+convert")), ours),
                  ratio(find(key(c, format.name, "memcpy")), ours),
                  ratio(kept, find(key(c, format.name, "block rows"))),
                  ratio(find(key(c, format.name, "converted rows")), kept),
                  ratio(find(key(c, format.name, "sse2")), find(key(c, format.name, "ssse3"))),
                  ratio(find(key(c, format.name, "ssse3")), find(key(c, format.name, "avx2"))),
                  ratio(find(key(c, format.name, "avx2")), find(key(c, format.name, "avx512"))));
    }
  }
  std::printf(
      "\nA factor for each axis against the square factor of the same width, 320x200 pictures "
      "and indices at the highest level: output pixels a second of x(5,6) over x5's and of "
      "x(4,5) over x4's (above 1 the pair is faster a pixel)\n\n| format | source | Mpx/s "
      "x(5,6) | x(5,6) x x5 | Mpx/s x(4,5) | x(4,5) x x4 |\n|---|---|---:|---:|---:|---:|\n");
  for (const zelvo_layout& format : kZelvoLayouts) {
    for (const bool indexed : {false, true}) {
      const double pixels = double(kAxesWidth) * kAxesHeight;
      auto rate = [&](const Axes& a) {
        const double t = find(axesKey(a, format.name, indexed));
        return t > 0 ? pixels * a.x * a.y / t * 1e3 : 0;
      };
      const double r56 = rate(kAxes[0]), r5 = rate(kAxes[1]), r45 = rate(kAxes[2]),
                   r4 = rate(kAxes[3]);
      if (r56 > 0)
        std::printf("| %s | %s | %.0f | %.2f | %.0f | %.2f |\n", format.name,
                    indexed ? "indices" : "pictures", r56, ratio(r56, r5), r45, ratio(r45, r4));
    }
  }
  std::printf(
      "\nRepeat routines, %u pixels in the caches: each level's routine over the one it would "
      "inherit, where it fills the slot, into an aligned destination (in brackets 4 bytes past "
      "it)\n\n| pixel bytes | scale | ssse3 | avx2 | avx512 |\n|---:|---:|---|---|---|\n",
      kRepeatPixels);
  for (const uint32_t bytes : {1u, 2u, 3u, 4u})
    for (const uint32_t scale : kRepeatScales) {
      std::printf("| %u | %u |", bytes, scale);
      const int32_t slot = ZELVO_REPEAT_SLOT_OF(bytes, scale);
      for (size_t l = 1; l < std::size(kRepeatLevels); l++) {
        const int32_t level = kRepeatLevels[l], below = level - 1;
        if (level > zelvo_convert_supported_level() ||
            zelvo_convert_level(level)->repeats[slot] ==
                zelvo_convert_level(below)->repeats[slot]) {
          std::printf(" - |");
          continue;
        }
        // What the level inherits is what the level of the column before runs (SSE2 runs the
        // portable repeat routines).
        double over[2];
        for (size_t o = 0; o < 2; o++)
          over[o] = ratio(find(repeatKey(bytes, scale, kRepeatLevels[l - 1], kRepeatOffsets[o])),
                          find(repeatKey(bytes, scale, level, kRepeatOffsets[o])));
        std::printf(" %.2f (%.2f) |", over[0], over[1]);
      }
      std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
  return run_benchmarks(
      argc, argv,
      [] {
        registerAll();
        registerAxes();
        registerRepeats();
      },
      printTable);
}
