// Other libraries' nearest conversion for each of the converters' layouts.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "convert_layouts.h"

struct Peer {
  const char* name;
  // Sets up a conversion of a whole frame (rows without gaps) and returns what runs it.
  std::function<std::function<void()>(const zelvo_layout& layout, const uint32_t* source,
                                      uint8_t* destination, int width, int height)>
      prepare;
};

// Empty when the benchmark is built without the peer libraries.
const std::vector<Peer>& peers();
