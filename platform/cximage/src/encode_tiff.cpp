// TIFF through libtiff: JPEG-compressed strips at the kit's quality, the alpha plane as a
// fourth (unassociated) sample. libtiff writes into memory; the bytes then go to the stream.
#include "encoders_p.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace cximage {
namespace {

// The whole output file in memory: bytes.size() is its length and position is where the next write
// lands. The position may stand before the end, when libtiff goes back to patch an earlier offset,
// or beyond it.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  size_t position = 0;
};

MemoryFile* File(thandle_t handle) { return static_cast<MemoryFile*>(handle); }

tmsize_t ReadNothing(thandle_t, void*, tmsize_t) { return 0; }

// libtiff calls it through C frames, which no exception may cross: bytes memory cannot
// hold are a failed write, which libtiff answers as an error of its own.
tmsize_t WriteMemory(thandle_t handle, void* data, tmsize_t size) {
  MemoryFile* f = File(handle);
  if (size < 0) return -1;
  try {
    // Grows only when the write passes the end. With 100 bytes held, 4 bytes written at position 8
    // overwrite in place and the length stays 100.
    if (f->position + size_t(size) > f->bytes.size()) f->bytes.resize(f->position + size_t(size));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  std::memcpy(f->bytes.data() + f->position, data, size_t(size));
  f->position += size_t(size);
  return size;
}

// Any whence other than SEEK_CUR and SEEK_END counts from the start. Moving past the end changes
// no length; the next write fills the gap with zeros through resize.
toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
  MemoryFile* f = File(handle);
  const size_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->bytes.size() : 0;
  f->position = base + size_t(offset);
  return toff_t(f->position);
}

// Nothing to release, as the MemoryFile belongs to EncodeTiff and is read after the close.
int CloseMemory(thandle_t) { return 0; }
toff_t SizeMemory(thandle_t handle) { return toff_t(File(handle)->bytes.size()); }
// Zero tells libtiff that the file cannot be mapped.
int MapNothing(thandle_t, void**, toff_t*) { return 0; }
void UnmapNothing(thandle_t, void*, toff_t) {}

void IgnoreTiffMessage(const char*, const char*, va_list) {}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

}  // namespace

bool EncodeTiff(const CxRaster& r, FILE* out, int quality, std::string& error) {
  TIFFSetErrorHandler(IgnoreTiffMessage);
  TIFFSetWarningHandler(IgnoreTiffMessage);
  // Declared before the TIFF handle so that it is destroyed after it: TIFFClose can still write
  // through these callbacks, on an early exit too.
  MemoryFile memory;
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpen("picture", "w", &memory, ReadNothing,
                                                        WriteMemory, SeekMemory, CloseMemory,
                                                        SizeMemory, MapNothing, UnmapNothing));
  if (!tiff) {
    error = "TIFF encoder error";
    return false;
  }
  const bool withAlpha = !r.alpha.empty();
  // Grey with alpha is written as four samples, its level repeated in red, green and blue; only
  // grey without alpha becomes a single sample.
  const uint16_t samples = r.grey && !withAlpha ? 1 : withAlpha ? 4 : 3;
  TIFF* t = tiff.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, r.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, r.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  if (withAlpha) {
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  // The compression comes before the quality, because libtiff knows the JPEG quality tag only once
  // the JPEG codec is chosen.
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
  TIFFSetField(t, TIFFTAG_JPEGQUALITY, quality);
  // JPEG strips must be a multiple of 8 rows high, except the last: 40 rows give strips of 16, 16
  // and 8.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
  std::vector<uint8_t> row(size_t(r.width) * samples);
  bool ok = true;
  for (uint32_t y = 0; ok && y < r.height; ++y) {
    for (uint32_t x = 0; x < r.width; ++x) {
      const size_t i = size_t(y) * r.width + x;
      uint8_t* dst = &row[size_t(x) * samples];
      if (samples == 1) {
        dst[0] = r.rgb[i * 3];
        continue;
      }
      std::copy_n(&r.rgb[i * 3], 3, dst);
      if (withAlpha) dst[3] = r.alpha[i];
    }
    ok = TIFFWriteScanline(t, row.data(), y, 0) == 1;
  }
  ok = ok && TIFFWriteDirectory(t) == 1;
  // Closing flushes what libtiff still holds and frees it, so it comes before memory.bytes is used
  // and on the failed path as well.
  tiff.reset();
  if (!ok) {
    error = "TIFF encoder error";
    return false;
  }
  return WriteAll(out, memory.bytes, error);
}

}  // namespace cximage
