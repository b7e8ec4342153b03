// Other libraries' nearest conversion for each of the converters' layouts.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The converters' layouts, named after the platform's codes (bgr32, bgr16, bgr15: rgb32, rgb16
// and rgb15 with red and blue exchanged), in the order of the converters' slots.
enum class PeerLayout {
  Rgb32,
  Rgb32Big,
  Rgb24,
  Rgb24Big,
  Rgb16,
  Rgb16Big,
  Rgb15,
  Rgb15Big,
  Bgr32,
  Bgr16,
  Bgr15
};

struct Peer {
  const char* name;
  // Sets up a conversion of a whole frame (rows without gaps) and returns what runs it.
  std::function<std::function<void()>(PeerLayout, const uint32_t* source, uint8_t* destination,
                                      int width, int height)>
      prepare;
};

// Empty when the benchmark is built without the peer libraries.
const std::vector<Peer>& peers();
