/*
 * Builds the list of rival pixel conversions that the converters are timed against, each behind
 * the same two-step interface. Calling a peer's prepare picks the function or format for a layout
 * and does the setup; the closure it returns does the conversion alone, so setup stays out of the
 * timed loop. The closures hold the source and destination as bare pointers, so both buffers must
 * outlive them. Build macros decide which peers exist, and the list is put together once, on first
 * use.
 */
#include "bench_peers.h"

#include <cstddef>

namespace {

// Gives the destination pitch of the library peers, whose calls are compiled conditionally;
// without them nothing calls it, hence maybe_unused. The default covers the six 16-bit and 15-bit
// layouts, so a new layout of another size needs its own case.
[[maybe_unused]] int bytesPerPixel(PeerLayout layout) {
  switch (layout) {
    case PeerLayout::Rgb32:
    case PeerLayout::Bgr32:
    case PeerLayout::Rgb32Big:
      return 4;
    case PeerLayout::Rgb24:
    case PeerLayout::Rgb24Big:
      return 3;
    default:
      return 2;
  }
}

}  // namespace

#ifdef ZELVO_BENCH_PLAIN_LOOPS
extern "C" {
// These share one signature so that a single table of pointers can hold them. The last argument
// counts pixels, not bytes.
void plain_loop_rgb32(const uint32_t*, uint8_t*, size_t);
void plain_loop_bgr32(const uint32_t*, uint8_t*, size_t);
void plain_loop_rgb24(const uint32_t*, uint8_t*, size_t);
void plain_loop_rgb24_big(const uint32_t*, uint8_t*, size_t);
void plain_loop_rgb16(const uint32_t*, uint8_t*, size_t);
void plain_loop_bgr16(const uint32_t*, uint8_t*, size_t);
void plain_loop_rgb15(const uint32_t*, uint8_t*, size_t);
void plain_loop_bgr15(const uint32_t*, uint8_t*, size_t);
void plain_loop_rgb32_big(const uint32_t*, uint8_t*, size_t);
void plain_loop_rgb16_big(const uint32_t*, uint8_t*, size_t);
void plain_loop_rgb15_big(const uint32_t*, uint8_t*, size_t);
}

namespace {

Peer plainLoopPeer() {
  return {"clang-loop", [](PeerLayout layout, const uint32_t* source, uint8_t* destination,
                           int width, int height) {
            // Indexed by the value of PeerLayout, so the entries must stay in the order of the
            // enum: Rgb24Big is 3 and picks plain_loop_rgb24_big, Bgr15 is 10 and picks the last.
            // A layout added to the enum needs an entry at the same position.
            void (*const loops[])(const uint32_t*, uint8_t*, size_t) = {
                plain_loop_rgb32, plain_loop_rgb32_big, plain_loop_rgb24, plain_loop_rgb24_big,
                plain_loop_rgb16, plain_loop_rgb16_big, plain_loop_rgb15, plain_loop_rgb15_big,
                plain_loop_bgr32, plain_loop_bgr16,     plain_loop_bgr15};
            const auto loop = loops[static_cast<int>(layout)];
            // Rows have no gaps, so one call covers the frame: 320 x 200 gives 64000 pixels.
            // Widening the width first keeps the product out of int arithmetic.
            const size_t pixels = size_t(width) * height;
            return std::function<void()>([=] { loop(source, destination, pixels); });
          }};
}

}  // namespace
#endif

#ifdef ZELVO_BENCH_PEERS

#include <SDL.h>
#include <libyuv.h>
#include <pixman.h>

#include <memory>

namespace {

// libyuv has no red/blue-exchanged or big-endian 16-bit output: those layouts use its 5-6-5
// and 1-5-5-5 conversions, the same work but for the order of the channels or bytes. Its
// "BGRA" is the bytes A, R, G, B.
using YuvFunction = int (*)(const uint8_t*, int, uint8_t*, int, int, int);
YuvFunction yuvFunction(PeerLayout layout) {
  switch (layout) {
    case PeerLayout::Rgb32:
      return libyuv::ARGBCopy;
    case PeerLayout::Bgr32:
      return libyuv::ARGBToABGR;
    case PeerLayout::Rgb24:
      return libyuv::ARGBToRGB24;
    case PeerLayout::Rgb24Big:
      return libyuv::ARGBToRAW;
    case PeerLayout::Rgb16:
    case PeerLayout::Bgr16:
    case PeerLayout::Rgb16Big:
      return libyuv::ARGBToRGB565;
    case PeerLayout::Rgb15:
    case PeerLayout::Bgr15:
    case PeerLayout::Rgb15Big:
      return libyuv::ARGBToARGB1555;
    case PeerLayout::Rgb32Big:
      return libyuv::ARGBToBGRA;
  }
  // Every layout has a case above, so this is reached only by a value outside the enum. The
  // closure calls the pointer without testing it, so a new layout must get a case.
  return nullptr;
}

pixman_format_code_t pixmanFormat(PeerLayout layout) {
  switch (layout) {
    case PeerLayout::Rgb32:
      // The same format as the source image, so no channel moves.
      return PIXMAN_a8r8g8b8;
    case PeerLayout::Bgr32:
      return PIXMAN_x8b8g8r8;
    case PeerLayout::Rgb24:
      return PIXMAN_r8g8b8;
    case PeerLayout::Rgb24Big:
      return PIXMAN_b8g8r8;
    case PeerLayout::Rgb16:
      return PIXMAN_r5g6b5;
    case PeerLayout::Bgr16:
      return PIXMAN_b5g6r5;
    case PeerLayout::Rgb15:
      return PIXMAN_x1r5g5b5;
    case PeerLayout::Bgr15:
      return PIXMAN_x1b5g5r5;
    // pixman has no big-endian 16-bit formats: the little-endian ones, as for libyuv.
    case PeerLayout::Rgb32Big:
      return PIXMAN_b8g8r8x8;
    case PeerLayout::Rgb16Big:
      return PIXMAN_r5g6b5;
    case PeerLayout::Rgb15Big:
      return PIXMAN_x1r5g5b5;
  }
  return PIXMAN_a8r8g8b8;
}

Uint32 sdlFormat(PeerLayout layout) {
  switch (layout) {
    case PeerLayout::Rgb32:
      return SDL_PIXELFORMAT_ARGB8888;
    case PeerLayout::Bgr32:
      return SDL_PIXELFORMAT_XBGR8888;
    case PeerLayout::Rgb24:
      // SDL names its 24-bit formats by the order of bytes in memory, the other formats here by
      // the order within the word. Rgb24 stores blue first, hence BGR24 here beside pixman's
      // r8g8b8.
      return SDL_PIXELFORMAT_BGR24;
    case PeerLayout::Rgb24Big:
      return SDL_PIXELFORMAT_RGB24;
    case PeerLayout::Rgb16:
      return SDL_PIXELFORMAT_RGB565;
    case PeerLayout::Bgr16:
      return SDL_PIXELFORMAT_BGR565;
    case PeerLayout::Rgb15:
      return SDL_PIXELFORMAT_XRGB1555;
    case PeerLayout::Bgr15:
      return SDL_PIXELFORMAT_XBGR1555;
    // Nor has SDL.
    case PeerLayout::Rgb32Big:
      return SDL_PIXELFORMAT_BGRX8888;
    case PeerLayout::Rgb16Big:
      return SDL_PIXELFORMAT_RGB565;
    case PeerLayout::Rgb15Big:
      return SDL_PIXELFORMAT_XRGB1555;
  }
  return SDL_PIXELFORMAT_UNKNOWN;
}

}  // namespace

static std::vector<Peer> libraryPeers() {
  return {
      {"libyuv",
       [](PeerLayout layout, const uint32_t* source, uint8_t* destination, int width, int height) {
         const YuvFunction f = yuvFunction(layout);
         // Strides are in bytes: a 320-pixel row is 1280 bytes of source and, at 3 bytes a pixel,
         // 960 of destination.
         const int pitch = width * bytesPerPixel(layout);
         return std::function<void()>([=] {
           f(reinterpret_cast<const uint8_t*>(source), width * 4, destination, pitch, width,
             height);
         });
       }},
      {"pixman",
       [](PeerLayout layout, const uint32_t* source, uint8_t* destination, int width, int height) {
         // pixman takes only strides that are a multiple of 4 bytes, which limits the widths
         // usable with 2-byte and 3-byte pixels; 320 x 3 = 960 fits.
         const int pitch = width * bytesPerPixel(layout);
         // The images wrap the caller's buffers without owning the pixels. std::function must be
         // copyable, so shared pointers hold them, and the last copy of the closure to go releases
         // them through pixman_image_unref. The const_cast is there for pixman's signature; this
         // image is only read.
         std::shared_ptr<pixman_image_t> from(
             pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, const_cast<uint32_t*>(source),
                                      width * 4),
             pixman_image_unref);
         std::shared_ptr<pixman_image_t> to(
             pixman_image_create_bits(pixmanFormat(layout), width, height,
                                      reinterpret_cast<uint32_t*>(destination), pitch),
             pixman_image_unref);
         return std::function<void()>([=] {
           // The SRC operator replaces the destination instead of blending, so the top byte of a
           // source pixel does not act as opacity. The null is the absent mask, and the zeros are
           // the origins in source, mask and destination.
           pixman_image_composite32(PIXMAN_OP_SRC, from.get(), nullptr, to.get(), 0, 0, 0, 0, 0, 0,
                                    width, height);
         });
       }},
      {"sdl2",
       [](PeerLayout layout, const uint32_t* source, uint8_t* destination, int width, int height) {
         const int pitch = width * bytesPerPixel(layout);
         const Uint32 format = sdlFormat(layout);
         return std::function<void()>([=] {
           SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, source, width * 4, format,
                             destination, pitch);
         });
       }},
  };
}

#endif

const std::vector<Peer>& peers() {
  static const std::vector<Peer> all = [] {
    std::vector<Peer> list;
#ifdef ZELVO_BENCH_PEERS
    // This assignment replaces the whole list, so it has to come before the push_back below.
    list = libraryPeers();
#endif
#ifdef ZELVO_BENCH_PLAIN_LOOPS
    list.push_back(plainLoopPeer());
#endif
    return list;
  }();
  // The list lives until the program ends, so callers may keep the reference.
  return all;
}
