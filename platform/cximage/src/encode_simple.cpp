// The small uncompressed or run-length formats: TGA, PCX, PNM and PGX.
#include "encoders_p.h"

#include <string>

namespace cximage {

// Uncompressed true colour, rows top first (descriptor bit 5), 8 alpha bits when present.
bool EncodeTga(const CxRaster& r, FILE* out, std::string& error) {
  const bool withAlpha = !r.alpha.empty();
  std::vector<uint8_t> file{0, 0, 2, 0, 0, 0, 0, 0};
  PutLe16(file, 0);
  PutLe16(file, 0);
  PutLe16(file, r.width);
  PutLe16(file, r.height);
  file.push_back(withAlpha ? 32 : 24);
  file.push_back(uint8_t(0x20 | (withAlpha ? 8 : 0)));
  for (size_t i = 0; i < size_t(r.width) * r.height; ++i) {
    file.push_back(r.rgb[i * 3 + 2]);
    file.push_back(r.rgb[i * 3 + 1]);
    file.push_back(r.rgb[i * 3]);
    if (withAlpha) file.push_back(r.alpha[i]);
  }
  return WriteAll(out, file, error);
}

namespace {

// PCX run-length: runs of up to 63 equal bytes; bytes of 0xC0 and above always as a run.
void AppendPcxRun(std::vector<uint8_t>& out, const std::vector<uint8_t>& line) {
  for (size_t i = 0; i < line.size();) {
    size_t run = 1;
    while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
    if (run > 1 || line[i] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
    out.push_back(line[i]);
    i += run;
  }
}

}  // namespace

// Version 5, 8 bits, three colour planes (alpha is not kept).
bool EncodePcx(const CxRaster& r, FILE* out, std::string& error) {
  const uint32_t planeBytes = (r.width + 1) & ~1u;
  std::vector<uint8_t> file{0x0A, 5, 1, 8};
  PutLe16(file, 0);
  PutLe16(file, 0);
  PutLe16(file, r.width - 1);
  PutLe16(file, r.height - 1);
  PutLe16(file, 72);
  PutLe16(file, 72);
  file.resize(file.size() + 48, 0);
  file.push_back(0);
  file.push_back(3);
  PutLe16(file, planeBytes);
  PutLe16(file, 1);
  file.resize(128, 0);
  std::vector<uint8_t> line;
  for (uint32_t y = 0; y < r.height; ++y) {
    line.clear();
    for (int plane = 0; plane < 3; ++plane) {
      for (uint32_t x = 0; x < planeBytes; ++x)
        line.push_back(x < r.width ? r.rgb[(size_t(y) * r.width + x) * 3 + plane] : 0);
    }
    AppendPcxRun(file, line);
  }
  return WriteAll(out, file, error);
}

namespace {

std::vector<uint8_t> TextHeader(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

// Binary PPM (P6), or PGM (P5) for a grey picture; alpha is not kept.
bool EncodePnm(const CxRaster& r, FILE* out, std::string& error) {
  std::vector<uint8_t> file = TextHeader(std::string(r.grey ? "P5\n" : "P6\n") +
                                         std::to_string(r.width) + " " +
                                         std::to_string(r.height) + "\n255\n");
  if (r.grey) {
    for (size_t i = 0; i < size_t(r.width) * r.height; ++i) file.push_back(r.rgb[i * 3]);
  } else {
    file.insert(file.end(), r.rgb.begin(), r.rgb.end());
  }
  return WriteAll(out, file, error);
}

// PGX holds one grey component; a colour picture is refused.
bool EncodePgx(const CxRaster& r, FILE* out, std::string& error) {
  if (!r.grey) {
    error = "PGX holds grey pictures only";
    return false;
  }
  std::vector<uint8_t> file = TextHeader("PG ML + 8 " + std::to_string(r.width) + " " +
                                         std::to_string(r.height) + "\n");
  for (size_t i = 0; i < size_t(r.width) * r.height; ++i) file.push_back(r.rgb[i * 3]);
  return WriteAll(out, file, error);
}

}  // namespace cximage
