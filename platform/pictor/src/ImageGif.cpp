// GIF files through giflib: the first frame, placed on the logical screen, with the
// transparent colour of its graphic control block. The screen and the frame are each held
// to the picture limit before anything is allocated; LZW damage or a cut file fails.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ImageDecoders_p.h"

namespace NSPictorDecode {
namespace {

constexpr int kGraphicControl = 0xF9;
constexpr int kNoTransparency = -1;

struct MemorySource {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int wanted) {
  auto* source = static_cast<MemorySource*>(gif->UserData);
  const size_t count = std::min(size_t(std::max(wanted, 0)), source->size - source->at);
  if (count == 0) return 0;  // an empty input has no bytes at all
  std::memcpy(buffer, source->data + source->at, count);
  source->at += count;
  return int(count);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// Reads one extension block and its sub-blocks; the transparent index of a graphic control.
bool ReadExtension(GifFileType* gif, int& transparent) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  if (code == kGraphicControl && block && block[0] >= 4)
    transparent = (block[1] & 1) ? block[4] : kNoTransparency;
  while (block) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// Row numbers of an interlaced frame, in the order they are stored.
std::vector<uint32_t> StoredRowOrder(uint32_t height, bool interlaced) {
  std::vector<uint32_t> rows;
  rows.reserve(height);
  if (!interlaced) {
    for (uint32_t y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  const uint32_t starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (uint32_t y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
  return rows;
}

bool ReadFrame(GifFileType* gif, int transparent, Raster& out) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!map || !map->Colors || frame.Width <= 0 || frame.Height <= 0 ||
      uint64_t(frame.Width) * uint64_t(frame.Height) > Aggplus::CImage::kMaxPixels)
    return false;
  std::vector<GifPixelType> line(size_t(frame.Width));
  for (uint32_t row : StoredRowOrder(uint32_t(frame.Height), frame.Interlace)) {
    if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return false;
    const uint64_t y = uint64_t(frame.Top) + row;
    if (y >= out.height) continue;
    for (uint32_t x = 0; x < uint32_t(frame.Width); ++x) {
      const uint64_t column = uint64_t(frame.Left) + x;
      if (column >= out.width || line[x] == transparent) continue;
      uint8_t* to = out.Pixel(uint32_t(column), uint32_t(y));
      if (line[x] < map->ColorCount) {
        const GifColorType& colour = map->Colors[line[x]];
        to[0] = colour.Blue, to[1] = colour.Green, to[2] = colour.Red;
      } else {
        to[0] = to[1] = to[2] = 0;  // an index past the colour table shows black
      }
      to[3] = 255;
    }
  }
  return true;
}

}  // namespace

bool DecodeGif(const uint8_t* data, size_t size, Raster& out) {
  MemorySource source{data, size};
  int error = 0;
  GifFile gif(DGifOpen(&source, ReadFromMemory, &error));
  out.status = Aggplus::GenericError;
  if (!gif || gif->SWidth <= 0 || gif->SHeight <= 0) return false;
  if (!out.Allocate(uint64_t(gif->SWidth), uint64_t(gif->SHeight))) return false;
  int transparent = kNoTransparency;
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  bool read = false;
  while (!read && DGifGetRecordType(gif.get(), &record) != GIF_ERROR) {
    if (record == EXTENSION_RECORD_TYPE) {
      if (!ReadExtension(gif.get(), transparent)) break;
    } else if (record == IMAGE_DESC_RECORD_TYPE) {
      if (!ReadFrame(gif.get(), transparent, out)) break;
      read = true;
    } else {
      break;  // the end before any frame, or an unknown record
    }
  }
  out.status = read ? Aggplus::Ok : Aggplus::GenericError;
  if (!read) out.pixels.reset();
  return read;
}

}  // namespace NSPictorDecode
