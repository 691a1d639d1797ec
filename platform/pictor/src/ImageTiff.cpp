// TIFF files through libtiff: the first directory, read as 8-bit RGBA by libtiff's RGBA
// interface (every photometric kind it knows). libtiff reads from the bytes in memory, its
// messages go nowhere, and no single allocation of its own may pass 256 MiB.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ImageDecoders_p.h"

namespace NSPictorDecode {
namespace {

// Decodes a TIFF held in memory by giving libtiff a set of file callbacks over a MemorySource.
// DecodeTiff opens it, checks the size and kind, lets libtiff paint the whole picture into a
// temporary buffer, and StoreStraight then copies that into the Raster. The MemorySource carries
// the read position between callbacks and must outlive the TIFF handle that points to it.
constexpr tmsize_t kLargestLibraryAllocation = tmsize_t(256) << 20;

struct MemorySource {
  const uint8_t* data;
  uint64_t size;
  uint64_t at = 0;
};

MemorySource& SourceOf(thandle_t handle) { return *static_cast<MemorySource*>(handle); }

tmsize_t ReadFromMemory(thandle_t handle, void* buffer, tmsize_t wanted) {
  MemorySource& source = SourceOf(handle);
  // A seek may have left the position past the end; stopping here keeps the subtraction below from
  // wrapping.
  if (wanted <= 0 || source.at >= source.size) return 0;
  const uint64_t count = std::min<uint64_t>(uint64_t(wanted), source.size - source.at);
  std::memcpy(buffer, source.data + source.at, count);
  source.at += count;
  return tmsize_t(count);
}

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekInMemory(thandle_t handle, toff_t offset, int whence) {
  MemorySource& source = SourceOf(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = source.at;
  if (whence == SEEK_END) base = source.size;
  // Past the end is allowed (reads there answer nothing); wrapping around is not.
  if (offset > UINT64_MAX - base) return toff_t(-1);
  source.at = base + offset;
  return source.at;
}

int CloseNothing(thandle_t) { return 0; }
toff_t SizeOfMemory(thandle_t handle) { return SourceOf(handle).size; }
// Answering 0 says that no mapping is available, so libtiff goes through the read callback.
int MapNothing(thandle_t, void**, toff_t*) { return 0; }
void UnmapNothing(thandle_t, void*, toff_t) {}

// Returning 1 marks the message as handled, which keeps libtiff from passing it on to its global
// handlers.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct OptionsFree {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TiffClose {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

std::unique_ptr<TIFF, TiffClose> OpenInMemory(MemorySource& source) {
  // The options are needed only during the open call and are freed on return.
  std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kLargestLibraryAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
  return std::unique_ptr<TIFF, TiffClose>(TIFFClientOpenExt(
      "memory", "rm", &source, ReadFromMemory, RefuseWrite, SeekInMemory, CloseNothing,
      SizeOfMemory, MapNothing, UnmapNothing, options.get()));
}

// libtiff hands alpha premultiplied; pictures here carry it straight.
void StoreStraight(const std::vector<uint32_t>& rgba, Raster& out) {
  uint8_t* to = out.pixels.get();
  for (uint32_t pixel : rgba) {
    const uint32_t alpha = TIFFGetA(pixel);
    const uint32_t rgb[3] = {TIFFGetB(pixel), TIFFGetG(pixel), TIFFGetR(pixel)};
    // Undoes the premultiplication with rounding: 64 at alpha 128 gives (64 * 255 + 64) / 128 =
    // 128. Alpha 0 is handled apart to avoid dividing by zero, and a colour greater than its
    // alpha, such as 200 over 100, is held at 255.
    for (int i = 0; i < 3; ++i)
      to[i] = alpha == 255 ? uint8_t(rgb[i])
              : alpha == 0 ? 0
                           : uint8_t(std::min<uint32_t>(255, (rgb[i] * 255 + alpha / 2) / alpha));
    to[3] = uint8_t(alpha);
    to += 4;
  }
}

}  // namespace

bool DecodeTiff(const uint8_t* data, size_t size, Raster& out) {
  out.status = Aggplus::GenericError;
  // Declared before tiff so that it is destroyed after it; closing may still use the callbacks.
  MemorySource source{data, size};
  auto tiff = OpenInMemory(source);
  uint32_t width = 0, height = 0;
  if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0)
    return false;
  char message[1024] = {};
  // libtiff asks for a buffer of 1024 characters for its reason; only the yes or no is used.
  if (!TIFFRGBAImageOK(tiff.get(), message)) {
    out.status = Aggplus::UnknownImageFormat;
    return false;
  }
  // Checked before the temporary buffer is made, because that buffer alone takes 4 bytes a pixel
  // and the Raster as many again.
  if (uint64_t(width) * height > Aggplus::CImage::kMaxPixels) {
    out.status = Aggplus::OutOfMemory;
    return false;
  }
  std::vector<uint32_t> rgba;
  try {
    rgba.resize(size_t(width) * height);
  } catch (const std::bad_alloc&) {
    out.status = Aggplus::OutOfMemory;
    return false;
  }
  // The top-left orientation gives rows in the order Raster wants, and the final 1 makes libtiff
  // stop at the first error instead of returning a partly read picture.
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, rgba.data(), ORIENTATION_TOPLEFT, 1))
    return false;
  if (!out.Allocate(width, height)) return false;
  StoreStraight(rgba, out);
  out.status = Aggplus::Ok;
  return true;
}

}  // namespace NSPictorDecode
