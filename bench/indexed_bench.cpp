// Indexed pictures (a byte a pixel and 256 colours) converted to every screen format, whole
// frames side by side in one run: the indexed rectangle call at each level with indexed routines
// of its own, called row by row and once for the frame, the plain loop a program would write (a
// lookup in a table of the screen's pixels), the two-pass way (that loop to 32-bit, then the
// rectangle call for the screen) and memcpy of the destination's bytes. Then 0x00RRGGBB pictures
// to the 8-bit screens through the rectangle call at each level with routines of its own for
// them, against the portable level. After the runs it prints the medians as ratios and each
// performance goal against its figure.
#include <benchmark/benchmark.h>

#include <GraphicsDefs.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "convert_routines.h"
#include "medians.h"
#include "zelvo_convert.h"

namespace {

struct Size {
  int width, height;
  size_t pixels() const { return size_t(width) * height; }
};
const Size kSizes[] = {{320, 200}, {1920, 1080}};

struct Format {
  const char* name;
  int32_t code;
  int bytes;
};
const Format kFormats[] = {{"rgb32", B_RGB32, 4}, {"rgb32_big", B_RGB32_BIG, 4},
                           {"rgb24", B_RGB24, 3}, {"rgb24_big", B_RGB24_BIG, 3},
                           {"rgb16", B_RGB16, 2}, {"rgb16_big", B_RGB16_BIG, 2},
                           {"rgb15", B_RGB15, 2}, {"rgb15_big", B_RGB15_BIG, 2},
                           {"cmap8", B_CMAP8, 1}, {"gray8", B_GRAY8, 1}};

// The levels this processor runs whose indexed routines, or routines from pictures to the
// 8-bit screens, are their own (not the level below's), from the table.
struct Level {
  const char* name;
  int32_t level;
  bool indexed, screen8;
};

const std::vector<Level>& levels() {
  static const std::vector<Level> all = [] {
    std::vector<Level> some;
    for (int32_t level = ZELVO_LEVEL_PORTABLE; level <= zelvo_convert_supported_level(); ++level) {
      const zelvo_routine_set* set = zelvo_convert_level(level);
      const zelvo_routine_set* below = zelvo_convert_level(level - 1);
      if (!set)
        continue;
      const bool indexed =
          !below || std::memcmp(set->indexed, below->indexed, sizeof set->indexed) != 0;
      const bool screen8 = !below || set->cmap != below->cmap ||
                           set->slots[ZELVO_SLOT_GRAY8] != below->slots[ZELVO_SLOT_GRAY8];
      if (indexed || screen8)
        some.push_back({set->name, level, indexed, screen8});
    }
    return some;
  }();
  return all;
}

// Runs body with the converters at the level, then at the highest again.
template <typename Body>
void atLevel(int32_t level, Body body) {
  zelvo_convert_force_level(level);
  body();
  zelvo_convert_force_level(zelvo_convert_supported_level());
}

// The colours, the screen's index map, and a frame of random indices, its 32-bit picture (the
// first pass's output) and a destination for any format, per size.
struct Frame {
  std::vector<uint32_t> colours;
  std::vector<uint8_t> map;
  std::vector<uint8_t> indices;
  std::vector<uint32_t> picture;
  std::vector<uint8_t> destination;
};

Frame& frame(const Size& size) {
  static std::map<int, Frame> frames;
  Frame& f = frames[size.width];
  if (f.indices.empty()) {
    std::mt19937 rng(1);
    f.colours.resize(256);
    for (auto& c : f.colours)
      c = rng() & 0xFFFFFF;
    f.map.resize(32768);
    for (auto& m : f.map)
      m = static_cast<uint8_t>(rng());
    f.indices.resize(size.pixels());
    for (auto& i : f.indices)
      i = static_cast<uint8_t>(rng());
    f.picture.resize(size.pixels());
    for (size_t i = 0; i < f.picture.size(); ++i)
      f.picture[i] = f.colours[f.indices[i]];
    f.destination.resize(size.pixels() * 4);
  }
  return f;
}

// The plain loops, over a whole frame: each index's pixel from a table of the screen's pixels
// that the program made once, the table's element as wide as the pixel.
__attribute__((noinline)) void plain32(uint8_t* d, const uint8_t* s, size_t n,
                                       const uint32_t* table) {
  uint32_t* out = reinterpret_cast<uint32_t*>(d);
  for (size_t i = 0; i < n; ++i)
    out[i] = table[s[i]];
}
__attribute__((noinline)) void plain24(uint8_t* d, const uint8_t* s, size_t n,
                                       const uint8_t* table) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = table + 3 * s[i];
    d[3 * i] = p[0], d[3 * i + 1] = p[1], d[3 * i + 2] = p[2];
  }
}
__attribute__((noinline)) void plain16(uint8_t* d, const uint8_t* s, size_t n,
                                       const uint16_t* table) {
  uint16_t* out = reinterpret_cast<uint16_t*>(d);
  for (size_t i = 0; i < n; ++i)
    out[i] = table[s[i]];
}
__attribute__((noinline)) void plain8(uint8_t* d, const uint8_t* s, size_t n,
                                      const uint8_t* table) {
  for (size_t i = 0; i < n; ++i)
    d[i] = table[s[i]];
}

// The screen's pixels of the colours, as the program's table holds them.
struct PlainTable {
  uint32_t u32[256];
  uint16_t u16[256];
  uint8_t u24[256 * 3];
  uint8_t u8[256];
};

PlainTable plainTable(const zelvo_palette& p) {
  PlainTable t{};
  for (int i = 0; i < 256; ++i) {
    std::memcpy(&t.u32[i], p.entries[i], 4);
    std::memcpy(&t.u16[i], p.entries[i], 2);
    std::memcpy(&t.u24[3 * i], p.entries[i], 3);
    t.u8[i] = p.entries[i][0];
  }
  return t;
}

void runPlain(const Format& f, const PlainTable& t, Frame& fr, size_t n) {
  switch (f.bytes) {
    case 4:
      return plain32(fr.destination.data(), fr.indices.data(), n, t.u32);
    case 3:
      return plain24(fr.destination.data(), fr.indices.data(), n, t.u24);
    case 2:
      return plain16(fr.destination.data(), fr.indices.data(), n, t.u16);
    default:
      return plain8(fr.destination.data(), fr.indices.data(), n, t.u8);
  }
}

// The second pass, or a frame of pictures to an 8-bit screen: the rectangle call for the screen
// over the 32-bit frame at the level in force.
void convertPicture(const Format& f, Frame& fr, const Size& size) {
  zelvo_convert_rect_xy(f.code, fr.map.data(), 1, 1, 0, 0, fr.picture.data(), size.width * 4,
                        fr.destination.data(), size.width * f.bytes, size.width, size.height);
}

// The indexed rectangle call over `rows` rows from row y on.
void convertIndices(const Format& f, const zelvo_palette& p, Frame& fr, const Size& size, int y,
                    int rows) {
  zelvo_convert_indexed_rect(&p, 1, 1, 0, 0, &fr.indices[size_t(size.width) * y], size.width,
                             &fr.destination[size_t(size.width) * f.bytes * y],
                             size.width * f.bytes, size.width, rows);
}

template <typename Body>
void runFrames(benchmark::State& state, const Size& size, Body body) {
  for (auto _ : state) {
    body();
    benchmark::ClobberMemory();
  }
  state.counters["px/s"] =
      benchmark::Counter(double(size.pixels()) * state.iterations(), benchmark::Counter::kIsRate);
}

std::string key(const Size& s, const char* format, const std::string& impl) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + "/" + format + "/" + impl;
}

zelvo_palette preparedFor(int32_t code, const Frame& fr) {
  zelvo_palette p;
  zelvo_prepare_palette(&p, fr.colours.data(), code, fr.map.data());
  return p;
}

// memcpy of the first rowBytes of each row of the 32-bit picture.
void copyRows(benchmark::State& state, const Size& size, size_t rowBytes) {
  Frame& fr = frame(size);
  const auto* from = reinterpret_cast<const uint8_t*>(fr.picture.data());
  runFrames(state, size, [&] {
    for (int y = 0; y < size.height; ++y)
      std::memcpy(&fr.destination[rowBytes * y], from + size_t(size.width) * 4 * y, rowBytes);
  });
}

void registerIndexed(const Size& size, const Format& f) {
  auto reg = [&](const std::string& impl, auto body) {
    benchmark::RegisterBenchmark(key(size, f.name, impl).c_str(),
                                 [size, body](benchmark::State& state) { body(state, size); });
  };
  reg("plain", [f](benchmark::State& state, const Size& size) {
    Frame& fr = frame(size);
    const PlainTable t = plainTable(preparedFor(f.code, fr));
    runFrames(state, size, [&] { runPlain(f, t, fr, size.pixels()); });
  });
  reg("memcpy", [f](benchmark::State& state, const Size& size) {
    copyRows(state, size, size_t(size.width) * f.bytes);
  });
  for (const Level& l : levels()) {
    if (!l.indexed)
      continue;
    const int32_t level = l.level;
    reg(std::string("rows-") + l.name, [f, level](benchmark::State& state, const Size& size) {
      Frame& fr = frame(size);
      const zelvo_palette p = preparedFor(f.code, fr);
      atLevel(level, [&] {
        runFrames(state, size, [&] {
          for (int y = 0; y < size.height; ++y)
            convertIndices(f, p, fr, size, y, 1);
        });
      });
    });
    reg(std::string("rect-") + l.name, [f, level](benchmark::State& state, const Size& size) {
      Frame& fr = frame(size);
      const zelvo_palette p = preparedFor(f.code, fr);
      atLevel(level, [&] {
        runFrames(state, size, [&] { convertIndices(f, p, fr, size, 0, size.height); });
      });
    });
    if (level == ZELVO_LEVEL_PORTABLE)
      continue;
    // The first pass is the plain loop to 32-bit; the second runs at this level.
    reg(std::string("two-pass-") + l.name, [f, level](benchmark::State& state, const Size& size) {
      Frame& fr = frame(size);
      const PlainTable t = plainTable(preparedFor(B_RGB32, fr));
      atLevel(level, [&] {
        runFrames(state, size, [&] {
          plain32(reinterpret_cast<uint8_t*>(fr.picture.data()), fr.indices.data(), size.pixels(),
                  t.u32);
          convertPicture(f, fr, size);
        });
      });
    });
  }
}

// Pictures to the 8-bit screens: the rectangle call over the frame at each level with routines
// of its own for them, and memcpy of the source rows' bytes.
void registerScreen8(const Size& size) {
  benchmark::RegisterBenchmark(
      key(size, "picture", "memcpy").c_str(),
      [size](benchmark::State& state) { copyRows(state, size, size_t(size.width) * 4); });
  for (const Level& l : levels()) {
    if (!l.screen8)
      continue;
    for (const Format& f : kFormats) {
      if (f.bytes != 1)
        continue;
      const int32_t level = l.level;
      benchmark::RegisterBenchmark(
          key(size, (std::string("picture_") + f.name).c_str(), l.name).c_str(),
          [size, f, level](benchmark::State& state) {
            Frame& fr = frame(size);
            atLevel(level, [&] { runFrames(state, size, [&] { convertPicture(f, fr, size); }); });
          });
    }
  }
}

void registerAll() {
  for (const Size& size : kSizes) {
    for (const Format& f : kFormats)
      registerIndexed(size, f);
    registerScreen8(size);
  }
}

std::string sizeName(const Size& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// One row per format, frame and level: the rows and the rectangle against the plain loop,
// against the two passes at the same level, and (the rectangle) against memcpy of the
// destination bytes and the rows. Then the goals, then the pictures to the 8-bit screens.
void printTable(const std::map<std::string, double>& medians) {
  auto find = [&](const Size& s, const char* format, const std::string& impl) {
    return median_of(medians, key(s, format, impl));
  };
  auto ratio = [](double over, double under) { return over > 0 && under > 0 ? over / under : 0; };
  std::printf(
      "\nIndexed pictures: speed-ups (above 1 is faster)\n\n"
      "| format | frame | level | rows x plain | rect x plain | rows x two passes | rect x two "
      "passes | rect x memcpy of destination | rect x rows |\n"
      "|---|---|---|---:|---:|---:|---:|---:|---:|\n");
  for (const Format& f : kFormats) {
    for (const Size& size : kSizes) {
      for (const Level& l : levels()) {
        if (!l.indexed)
          continue;
        const double plain = find(size, f.name, "plain"), copy = find(size, f.name, "memcpy"),
                     rows = find(size, f.name, std::string("rows-") + l.name),
                     rect = find(size, f.name, std::string("rect-") + l.name),
                     two = find(size, f.name, std::string("two-pass-") + l.name);
        std::printf("| %s | %s | %s | %.2f | %.2f | ", f.name, sizeName(size).c_str(), l.name,
                    ratio(plain, rows), ratio(plain, rect));
        if (two > 0)
          std::printf("%.2f | %.2f |", ratio(two, rows), ratio(two, rect));
        else
          std::printf("n/a | n/a |");
        std::printf(" %.2f | %.2f |\n", ratio(copy, rect), ratio(rows, rect));
      }
    }
  }

  std::printf(
      "\nGoals (rect, with the rows in brackets)\n\n| goal | figure | met |\n|---|---|---|\n");
  auto goal = [&](const std::string& what, double rect, double rows, double at_least) {
    std::printf("| %s >= %.2f | %.2f (%.2f) | %s |\n", what.c_str(), at_least, rect, rows,
                rect >= at_least ? "yes" : "no");
  };
  auto twoPass = [&](const char* format, const Size& s, const char* level, double at_least) {
    const double two = find(s, format, std::string("two-pass-") + level);
    goal(std::string(level) + " " + format + " " + sizeName(s) + " x two passes",
         ratio(two, find(s, format, std::string("rect-") + level)),
         ratio(two, find(s, format, std::string("rows-") + level)), at_least);
  };
  if (zelvo_convert_supported_level() >= ZELVO_LEVEL_AVX512) {
    for (const char* f : {"rgb32", "rgb32_big"}) {
      twoPass(f, kSizes[0], "avx512", 7.5);
      twoPass(f, kSizes[1], "avx512", 6);
    }
    for (const char* f : {"rgb16", "rgb16_big"}) {
      twoPass(f, kSizes[0], "avx512", 12.5);
      twoPass(f, kSizes[1], "avx512", 10.5);
    }
    for (const char* f : {"rgb16", "rgb16_big", "rgb15", "rgb15_big"})
      goal(std::string("avx512 ") + f + " 1920x1080 x memcpy of destination",
           ratio(find(kSizes[1], f, "memcpy"), find(kSizes[1], f, "rect-avx512")),
           ratio(find(kSizes[1], f, "memcpy"), find(kSizes[1], f, "rows-avx512")), 1.4);
  }
  if (zelvo_convert_supported_level() >= ZELVO_LEVEL_AVX2)
    for (const Format& f : kFormats)
      for (const Size& s : kSizes)
        twoPass(f.name, s, "avx2", 2);
  // The rectangle against the same level's row calls.
  for (const Format& f : kFormats)
    for (const Size& s : kSizes)
      for (const Level& l : levels()) {
        const double rows = find(s, f.name, std::string("rows-") + l.name),
                     rect = find(s, f.name, std::string("rect-") + l.name);
        if (l.indexed && rect > 0)
          std::printf("| %s %s %s rect x rows >= 1.00 | %.2f | %s |\n", l.name, f.name,
                      sizeName(s).c_str(), ratio(rows, rect), rows >= rect ? "yes" : "no");
      }

  std::printf(
      "\nPictures to 8-bit screens, the rectangle call: x the portable level (x memcpy of the "
      "source bytes)\n\n| screen | frame | level | x portable (x memcpy) |\n|---|---|---|---|\n");
  for (const char* screen : {"picture_gray8", "picture_cmap8"}) {
    for (const Size& size : kSizes) {
      const double portable = find(size, screen, "portable"),
                   copy = find(size, "picture", "memcpy");
      for (const Level& l : levels()) {
        const double t = find(size, screen, l.name);
        if (t > 0)
          std::printf("| %s | %s | %s | %.2f (%.2f) |\n", screen + 8, sizeName(size).c_str(),
                      l.name, ratio(portable, t), ratio(copy, t));
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("converter levels of this processor:");
  for (int32_t level = ZELVO_LEVEL_PORTABLE; level <= zelvo_convert_supported_level(); ++level)
    if (const zelvo_routine_set* set = zelvo_convert_level(level))
      std::printf(" %s", set->name);
  std::printf("\n");
  return run_benchmarks(argc, argv, registerAll, printTable);
}
