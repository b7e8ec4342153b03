// The sdl display's presentation: the texture format that shows each pixel layout (8-bit
// screens through a table of their colours), the upload of the frame buffer into tiles of
// streaming textures, and the present.
#include "displays/sdl/display_sdl.h"

#include "server/server_pixel_layouts.h"
#include "server/server_regions.h"

#include <cstring>

namespace standin {

namespace {

// The texture format that shows a layout, from the table of layouts. SDL names 16- and 32-bit
// formats by the word in the host's byte order, 24-bit ones by the bytes in memory order.
// For a 16-bit word in the other byte order SDL has no format: the upload exchanges the two
// bytes of each pixel into a staging buffer and uses the host-order format. SDL has no 8-bit
// textures either: an 8-bit screen is shown through a 32-bit one, each byte looked up in a
// table of its 256 colours.
struct TextureFormat {
  Uint32 sdl = SDL_PIXELFORMAT_UNKNOWN;
  SdlStaging staging = SdlStaging::none;
};

TextureFormat texture_format(const PixelLayout& layout) {
  const bool host_order = layout.high_byte_first == (SDL_BYTEORDER == SDL_BIG_ENDIAN);
  switch (layout.bytes_per_pixel) {
    case 4:
      return {host_order ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_BGRX8888};
    case 3:
      return {layout.high_byte_first ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_BGR24};
    case 2:
      return {layout.green_bits == 6 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_XRGB1555,
              host_order ? SdlStaging::none : SdlStaging::swap16};
    default:
      return {};
  }
}

// The texture format of a frame buffer; unknown for an unserved format or an odd pixel size.
TextureFormat texture_format(const FrameBuffer& buffer) {
  if (is_eight_bit(buffer.format()))
    return {buffer.bytes_per_pixel() == 1 ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_UNKNOWN,
            SdlStaging::lookup};
  const PixelLayout* layout = layout_of(buffer.format());
  if (layout == nullptr || layout->bytes_per_pixel != buffer.bytes_per_pixel())
    return {};
  return texture_format(*layout);
}

// Each byte's colour on an 8-bit screen, as an SDL_PIXELFORMAT_XRGB8888 word: the palette
// entry on B_CMAP8, the grey on B_GRAY8, as the server reads its pixels back.
void fill_eight_bit_colors(color_space format, std::array<Uint32, 256>& colors) {
  for (uint32 i = 0; i < colors.size(); ++i) {
    const uint8 byte = static_cast<uint8>(i);
    const rgb_color c = decode_pixel(&byte, format, 1);
    colors[i] = (Uint32{c.red} << 16) | (Uint32{c.green} << 8) | c.blue;
  }
}

}  // namespace

// The screen format that shows the desktop's pixels unchanged; 32-bit where none does.
color_space desktop_format(Uint32 sdl) {
  if (sdl == SDL_PIXELFORMAT_ARGB8888)
    sdl = SDL_PIXELFORMAT_XRGB8888;
  if (sdl == SDL_PIXELFORMAT_BGRA8888)
    sdl = SDL_PIXELFORMAT_BGRX8888;
  for (const PixelLayout& layout : served_layouts()) {
    const TextureFormat t = texture_format(layout);
    if (t.staging == SdlStaging::none && t.sdl == sdl)
      return layout.format;
  }
  return B_RGB32;
}

// Uploads what the host window shows; false when no window is shown.
bool SdlDisplay::upload(const DisplayView& view, const DisplayView::Window* window) {
  if (window == nullptr || !fHost.shown || fHost.id != window->id || !view.buffer)
    return false;
  const FrameBuffer& buffer = *view.buffer;
  const clipping_rect screen = {0, 0, buffer.width() - 1, buffer.height() - 1};
  const clipping_rect area = fHost.full_screen ? screen : window->frame;
  const TextureFormat format = texture_format(buffer);
  for (Host::Piece& p : fHost.pieces)
    p.shown = {};
  if (format.sdl == SDL_PIXELFORMAT_UNKNOWN || !textures_for(area, format.sdl))
    return true;
  if (format.staging == SdlStaging::lookup)
    fill_eight_bit_colors(buffer.format(), fEightBitColors);
  const clipping_rect part = intersect(area, screen);
  if (is_empty(part))
    return true;
  const SDL_Rect picture = {part.left - area.left, part.top - area.top, part.right - part.left + 1,
                            part.bottom - part.top + 1};
  for (Host::Piece& p : fHost.pieces) {
    const SDL_Rect tile = {p.tile.x, p.tile.y, p.tile.width, p.tile.height};
    if (!SDL_IntersectRect(&picture, &tile, &p.shown))
      continue;
    const SDL_Rect in_tile = {p.shown.x - tile.x, p.shown.y - tile.y, p.shown.w, p.shown.h};
    upload(p.texture, in_tile, buffer, area.left + p.shown.x, area.top + p.shown.y, format.staging);
  }
  return true;
}

// One rectangle of the frame buffer, from (left, top), into a part of a texture: as it is,
// or through the staging buffer (16-bit words with their bytes exchanged, 8-bit pixels as
// 32-bit colours).
void SdlDisplay::upload(SDL_Texture* texture, const SDL_Rect& in_tile, const FrameBuffer& buffer,
                        int32 left, int32 top, SdlStaging staging) {
  if (staging == SdlStaging::none) {
    SDL_UpdateTexture(texture, &in_tile, buffer.pixel(left, top), buffer.bytes_per_row());
    return;
  }
  const size_t in_width = size_t(in_tile.w) * buffer.bytes_per_pixel();
  const size_t out_width = staging == SdlStaging::lookup ? size_t(in_tile.w) * 4 : in_width;
  fStaging.resize(out_width * size_t(in_tile.h));
  for (int32 y = 0; y < in_tile.h; ++y) {
    const uint8* in = buffer.pixel(left, top + y);
    uint8* out = &fStaging[size_t(y) * out_width];
    if (staging == SdlStaging::lookup) {
      for (size_t i = 0; i < in_width; ++i)
        std::memcpy(out + 4 * i, &fEightBitColors[in[i]], 4);
      continue;
    }
    for (size_t i = 0; i < in_width; i += 2) {
      out[i] = in[i + 1];
      out[i + 1] = in[i];
    }
  }
  SDL_UpdateTexture(texture, &in_tile, fStaging.data(), int(out_width));
}

bool SdlDisplay::textures_for(clipping_rect area, Uint32 format) {
  const int w = area.right - area.left + 1;
  const int h = area.bottom - area.top + 1;
  if (!fHost.pieces.empty() && fHost.texture_width == w && fHost.texture_height == h &&
      fHost.texture_format == format) {
    return true;
  }
  destroy_textures();
  fHost.texture_width = w;
  fHost.texture_height = h;
  fHost.texture_format = format;
  for (const Tile& tile : tiles_for(w, h, fHost.max_texture_width, fHost.max_texture_height)) {
    SDL_Texture* texture = SDL_CreateTexture(fHost.renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                             tile.width, tile.height);
    if (texture == nullptr) {
      destroy_textures();
      return false;
    }
    fHost.pieces.push_back({tile, texture, {}});
  }
  return true;
}

void SdlDisplay::destroy_textures() {
  for (const Host::Piece& p : fHost.pieces)
    SDL_DestroyTexture(p.texture);
  fHost.pieces.clear();
}

// Around the picture (outside the screen, or around the screen in full screen): black.
void SdlDisplay::present() {
  SDL_SetRenderDrawColor(fHost.renderer, 0, 0, 0, 255);
  SDL_RenderClear(fHost.renderer);
  for (const Host::Piece& p : fHost.pieces) {
    if (p.shown.w <= 0 || p.shown.h <= 0)
      continue;
    const SDL_Rect in_tile = {p.shown.x - p.tile.x, p.shown.y - p.tile.y, p.shown.w, p.shown.h};
    SDL_RenderCopy(fHost.renderer, p.texture, &in_tile, &p.shown);
  }
  SDL_RenderPresent(fHost.renderer);
}

}  // namespace standin
