// Scaled conversion of whole frames, as the drawing thread does it (each destination row from
// its source row), side by side in one run with (a) a plain loop that first repeats the
// picture's pixels into a 32-bit frame and then runs the row converter over it, and (b)
// memcpy of the destination's bytes. After the runs it prints the medians as ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "medians.h"
#include "zelvo_convert.h"

namespace {

struct Case {
  int width, height, scale;
};
const Case kCases[] = {{320, 200, 2}, {320, 200, 5}, {1280, 720, 3}};

struct Format {
  const char* name;
  int32_t code;
  int bytes;
};
const Format kFormats[] = {{"rgb32", ZELVO_RGB32, 4},    {"rgb32_big", ZELVO_RGB32_BIG, 4},
                           {"rgb24", ZELVO_RGB24, 3},    {"rgb24_big", ZELVO_RGB24_BIG, 3},
                           {"rgb16", ZELVO_RGB16, 2},    {"rgb16_big", ZELVO_RGB16_BIG, 2},
                           {"rgb15", ZELVO_RGB15, 2},    {"rgb15_big", ZELVO_RGB15_BIG, 2}};

struct Frames {
  std::vector<uint32_t> source;
  std::vector<uint32_t> upscaled;  // the plain loop's 32-bit frame
  std::vector<uint8_t> destination;
};

Frames& frames(const Case& c) {
  static std::map<int, Frames> all;
  Frames& f = all[c.width * 100 + c.scale];
  if (f.source.empty()) {
    f.source.resize(size_t(c.width) * c.height);
    std::mt19937 rng(1);
    for (uint32_t& p : f.source) p = rng();
    f.upscaled.resize(f.source.size() * c.scale * c.scale);
    f.destination.resize(f.upscaled.size() * 4);
  }
  return f;
}

std::string key(const Case& c, const char* format, const char* impl) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.scale) + "/" + format +
         "/" + impl;
}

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
    for (const Format& format : kFormats) {
      const size_t row = size_t(w) * format.bytes;
      benchmark::RegisterBenchmark(key(c, format.name, "zelvo").c_str(), [=](benchmark::State& state) {
        Frames& f = frames(c);
        const zelvo_scaled_converter scaled = zelvo_request_scaled_converter(format.code, c.scale);
        run(state, [&] {
          for (int y = 0; y < h; y++)
            scaled(&f.source[size_t(y / c.scale) * c.width], &f.destination[y * row], uint32_t(w), 0);
        });
      });
      // Each picture row converted once into a row in ordinary memory, which is then copied
      // to the scale destination rows it makes.
      benchmark::RegisterBenchmark(key(c, format.name, "kept row").c_str(), [=](benchmark::State& state) {
        Frames& f = frames(c);
        const zelvo_scaled_converter scaled = zelvo_request_scaled_converter(format.code, c.scale);
        std::vector<uint8_t> kept(row);
        run(state, [&] {
          for (int y = 0; y < h; y += c.scale) {
            scaled(&f.source[size_t(y / c.scale) * c.width], kept.data(), uint32_t(w), 0);
            for (int r = 0; r < c.scale; r++) std::memcpy(&f.destination[(y + r) * row], kept.data(), row);
          }
        });
      });
      benchmark::RegisterBenchmark(key(c, format.name, "upscale+convert").c_str(), [=](benchmark::State& state) {
        Frames& f = frames(c);
        const zelvo_converter convert = zelvo_request_converter(format.code);
        run(state, [&] {
          for (int y = 0; y < h; y++) {
            const uint32_t* in = &f.source[size_t(y / c.scale) * c.width];
            uint32_t* out = &f.upscaled[size_t(y) * w];
            for (int x = 0; x < w; x++) out[x] = in[x / c.scale];
          }
          for (int y = 0; y < h; y++) convert(&f.upscaled[size_t(y) * w], &f.destination[y * row], uint32_t(w));
        });
      });
      benchmark::RegisterBenchmark(key(c, format.name, "memcpy").c_str(), [=](benchmark::State& state) {
        Frames& f = frames(c);
        const uint8_t* from = reinterpret_cast<const uint8_t*>(f.upscaled.data());
        run(state, [&] {
          for (int y = 0; y < h; y++) std::memcpy(&f.destination[y * row], from + y * row, row);
        });
      });
    }
  }
}

void printTable(const std::map<std::string, double>& medians) {
  auto find = [&](const std::string& name) { return median_of(medians, name); };
  std::printf("\n| format | frame | scale | Mpx/s out | x upscale+convert | x memcpy | kept row x rows |\n"
              "|---|---|---:|---:|---:|---:|---:|\n");
  for (const Format& format : kFormats) {
    for (const Case& c : kCases) {
      const double ours = find(key(c, format.name, "zelvo"));
      const double plain = find(key(c, format.name, "upscale+convert"));
      const double copy = find(key(c, format.name, "memcpy"));
      const double kept = find(key(c, format.name, "kept row"));
      if (ours <= 0) continue;
      const double pixels = double(c.width) * c.scale * c.height * c.scale;
      std::printf("| %s | %dx%d | %d | %.0f | %.2f | %.2f | %.2f |\n", format.name, c.width, c.height, c.scale,
                  pixels / ours * 1e3, plain / ours, copy / ours, kept > 0 ? ours / kept : 0.0);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  return run_benchmarks(argc, argv, registerAll, printTable);
}
