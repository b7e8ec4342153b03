// Other libraries' nearest conversion for each of the converters' layouts.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

enum class PeerLayout { Copy32, Bgr32, Rgb24, Bgr24, Rgb565, Bgr565, Rgb555, Bgr555, Rgb32Big, Rgb565Big, Rgb555Big };

struct Peer {
    const char* name;
    // Sets up a conversion of a whole frame (rows without gaps) and returns what runs it.
    std::function<std::function<void()>(PeerLayout, const uint32_t* source, uint8_t* destination, int width,
                                        int height)>
        prepare;
};

// Empty when the benchmark is built without the peer libraries.
const std::vector<Peer>& peers();
