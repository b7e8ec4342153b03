// Other libraries' nearest conversion for each of the converters' layouts of 2 to 4 bytes a
// pixel, by the layout's slot (the 8-bit slots follow them).
#include "bench_peers.h"

#include <cstddef>
#include <iterator>

#ifdef ZELVO_BENCH_PLAIN_LOOPS
extern "C" {
// The last argument is a count of pixels, not bytes: a whole frame goes through in one call, with
// no notion of rows.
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

// The loop is looked up once, when the conversion is set up, so what the benchmark times is a
// single indirect call per frame.
Peer plainLoopPeer() {
  return {"clang-loop", [](const zelvo_layout& layout, const uint32_t* source, uint8_t* destination,
                           int width, int height) {
            // By slot.
            void (*const loops[])(const uint32_t*, uint8_t*, size_t) = {
                plain_loop_rgb32, plain_loop_rgb32_big, plain_loop_rgb24, plain_loop_rgb24_big,
                plain_loop_rgb16, plain_loop_rgb16_big, plain_loop_rgb15, plain_loop_rgb15_big,
                plain_loop_bgr32, plain_loop_bgr16,     plain_loop_bgr15};
            // This compares only the number of entries. Their order is not checked, so a loop for
            // a new slot has to go in at that slot's index.
            static_assert(std::size(loops) == ZELVO_SLOT_GRAY8, "a loop for every slot");
            const auto loop = loops[layout.slot];
            const size_t pixels = size_t(width) * height;
            // The captures are copies of the pointers, not of the pixels, so both buffers must
            // outlive the returned function.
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

// Each peer's nearest conversion, by slot. libyuv has no red/blue-exchanged or big-endian
// 16-bit output, and pixman and SDL no big-endian 16-bit formats: those layouts use the 5-6-5
// and 1-5-5-5 conversions, the same work but for the order of the channels or bytes. libyuv's
// "BGRA" is the bytes A, R, G, B.
using YuvFunction = int (*)(const uint8_t*, int, uint8_t*, int, int, int);
// Rows are found by using the layout's slot as the index. The 8-bit slots have no row, so a layout
// must have a slot below ZELVO_SLOT_GRAY8.
constexpr struct {
  int32_t slot;
  YuvFunction yuv;
  pixman_format_code_t pixman;
  // SDL names its 24-bit formats by the order of bytes in memory, but pixman names them from the
  // high bits of a word down. On a little-endian machine BGR24 here and r8g8b8 beside it are
  // therefore the same bytes: B, G, R.
  Uint32 sdl;
} kPeerFormats[] = {
    {ZELVO_SLOT_RGB32, libyuv::ARGBCopy, PIXMAN_a8r8g8b8, SDL_PIXELFORMAT_ARGB8888},
    {ZELVO_SLOT_RGB32_BIG, libyuv::ARGBToBGRA, PIXMAN_b8g8r8x8, SDL_PIXELFORMAT_BGRX8888},
    {ZELVO_SLOT_RGB24, libyuv::ARGBToRGB24, PIXMAN_r8g8b8, SDL_PIXELFORMAT_BGR24},
    {ZELVO_SLOT_RGB24_BIG, libyuv::ARGBToRAW, PIXMAN_b8g8r8, SDL_PIXELFORMAT_RGB24},
    {ZELVO_SLOT_RGB16, libyuv::ARGBToRGB565, PIXMAN_r5g6b5, SDL_PIXELFORMAT_RGB565},
    {ZELVO_SLOT_RGB16_BIG, libyuv::ARGBToRGB565, PIXMAN_r5g6b5, SDL_PIXELFORMAT_RGB565},
    {ZELVO_SLOT_RGB15, libyuv::ARGBToARGB1555, PIXMAN_x1r5g5b5, SDL_PIXELFORMAT_XRGB1555},
    {ZELVO_SLOT_RGB15_BIG, libyuv::ARGBToARGB1555, PIXMAN_x1r5g5b5, SDL_PIXELFORMAT_XRGB1555},
    {ZELVO_SLOT_BGR32, libyuv::ARGBToABGR, PIXMAN_x8b8g8r8, SDL_PIXELFORMAT_XBGR8888},
    {ZELVO_SLOT_BGR16, libyuv::ARGBToRGB565, PIXMAN_b5g6r5, SDL_PIXELFORMAT_BGR565},
    {ZELVO_SLOT_BGR15, libyuv::ARGBToARGB1555, PIXMAN_x1b5g5r5, SDL_PIXELFORMAT_XBGR1555},
};

// The slot column serves this check; the conversions below index the table without comparing it.
static_assert(zelvo_in_slot_order(kPeerFormats, ZELVO_SLOT_GRAY8),
              "the peers' formats of every slot, in slot order");

}  // namespace

static std::vector<Peer> libraryPeers() {
  return {
      {"libyuv",
       [](const zelvo_layout& layout, const uint32_t* source, uint8_t* destination, int width,
          int height) {
         const YuvFunction f = kPeerFormats[layout.slot].yuv;
         // Rows are packed, so the pitch is just the pixel bytes: 1920 pixels at 3 bytes give
         // 5760.
         const int pitch = width * int(layout.bytes);
         return std::function<void()>([=] {
           f(reinterpret_cast<const uint8_t*>(source), width * 4, destination, pitch, width,
             height);
         });
       }},
      {"pixman",
       [](const zelvo_layout& layout, const uint32_t* source, uint8_t* destination, int width,
          int height) {
         // pixman accepts only strides that are a multiple of 4 bytes. A width of 320 at 3 bytes
         // gives 960, which fits; 321 would give 963 and no image.
         const int pitch = width * int(layout.bytes);
         // std::function needs a copyable callable, hence shared_ptr: the images live as long as
         // any copy of the closure, and the last one unreferences them. They wrap the caller's
         // buffers without owning them. The const_cast only satisfies the signature, since this
         // image is just read.
         std::shared_ptr<pixman_image_t> from(
             pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, const_cast<uint32_t*>(source),
                                      width * 4),
             pixman_image_unref);
         std::shared_ptr<pixman_image_t> to(
             pixman_image_create_bits(kPeerFormats[layout.slot].pixman, width, height,
                                      reinterpret_cast<uint32_t*>(destination), pitch),
             pixman_image_unref);
         return std::function<void()>([=] {
           // PIXMAN_OP_SRC overwrites the destination instead of blending, so the random top bytes
           // of the source don't act as transparency.
           pixman_image_composite32(PIXMAN_OP_SRC, from.get(), nullptr, to.get(), 0, 0, 0, 0, 0, 0,
                                    width, height);
         });
       }},
      {"sdl2",
       [](const zelvo_layout& layout, const uint32_t* source, uint8_t* destination, int width,
          int height) {
         const int pitch = width * int(layout.bytes);
         const Uint32 format = kPeerFormats[layout.slot].sdl;
         // Only the pitch and format are worked out beforehand. Any setup SDL does inside the call
         // is timed with every frame, whereas pixman's images are created before timing.
         return std::function<void()>([=] {
           SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, source, width * 4, format,
                             destination, pitch);
         });
       }},
  };
}

#endif

// The list is built on the first call and kept for the life of the program, so references to it
// stay valid and later calls see the same peers in the same order.
const std::vector<Peer>& peers() {
  static const std::vector<Peer> all = [] {
    std::vector<Peer> list;
#ifdef ZELVO_BENCH_PEERS
    // This assignment replaces the whole list, so it has to come before the push_back below, or
    // the plain loop would be lost.
    list = libraryPeers();
#endif
#ifdef ZELVO_BENCH_PLAIN_LOOPS
    list.push_back(plainLoopPeer());
#endif
    return list;
  }();
  return all;
}
