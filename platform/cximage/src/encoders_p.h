// Not part of the interface: one function per file format. Each writes the raster onto the
// stream and answers false with a short text in `error` when it cannot.
#pragma once

#include <cximage/ximage.h>

#include <string>
#include <vector>

namespace cximage {

bool EncodeBmp(const CxRaster& r, FILE* out, std::string& error);
bool EncodeGif(const CxRaster& r, FILE* out, std::string& error);
bool EncodeJpeg(const CxRaster& r, FILE* out, int quality, std::string& error);
// An 8-bit image's indices and colour table (indices beyond the table are black). A raster
// whose rgb is empty keeps its colours here alone (EncodePng for speed reads them).
struct CxIndexed {
  // `count` of them, width x height for a picture; for a colour picture without colours of
  // its own (rgb empty, not grey), its red-green-blue rows instead, three bytes a pixel.
  const uint8_t* indices;
  size_t count;
  const std::vector<CxRgbQuad>* entries;
};
// forSpeed: one row filter and zlib's fastest level, matching runs alone unless a sample of
// the rows packs much smaller with hashed matching, for pictures written to be read soon;
// an opaque image of colours with a colour table (`indexed`, may be null) is then written
// as a palette PNG, a third of the samples to pack.
bool EncodePng(const CxRaster& r, FILE* out, bool forSpeed, std::string& error,
               const CxIndexed* indexed = nullptr);
bool EncodeIco(const CxRaster& r, FILE* out, std::string& error);
bool EncodeTiff(const CxRaster& r, FILE* out, int quality, std::string& error);
bool EncodeTga(const CxRaster& r, FILE* out, std::string& error);
bool EncodePcx(const CxRaster& r, FILE* out, std::string& error);
// `codestream`: a bare JPEG 2000 codestream (JPC) instead of the JP2 file.
bool EncodeJpeg2000(const CxRaster& r, FILE* out, bool codestream, int quality, std::string& error);
bool EncodePgx(const CxRaster& r, FILE* out, std::string& error);
bool EncodePnm(const CxRaster& r, FILE* out, std::string& error);
bool EncodeMng(const CxRaster& r, FILE* out, std::string& error);

// PNG into memory (the MNG and large-ICO writers embed it).
bool EncodePngToMemory(const CxRaster& r, std::vector<uint8_t>& png, std::string& error);

// Little-endian and big-endian byte appenders for the hand-written formats.
void PutLe16(std::vector<uint8_t>& out, uint32_t value);
void PutLe32(std::vector<uint8_t>& out, uint32_t value);
void PutBe32(std::vector<uint8_t>& out, uint32_t value);
bool WriteAll(FILE* out, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace cximage
