// The whole-process side of lectio-dct_bench: decodes a JPEG file with Lectio's DCT decoder
// (through readBlock) and writes the pixels as a binary PPM or PGM, as `djpeg` does, so
// that its start, reading and writing are timed as djpeg's are.
//
//   lectio-dct-decode IN.jpg OUT.pnm     exit 0 when the whole image was decoded
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/MemStream.h"
#include "core/PdfObject.h"
#include "core/filter-dct.h"

namespace {

// Width, height and components of the first frame header; false without one.
bool frameSize(const std::string& jpeg, int* width, int* height, int* comps) {
  for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
    const unsigned char marker = static_cast<unsigned char>(jpeg[i + 1]);
    if (static_cast<unsigned char>(jpeg[i]) != 0xff || marker < 0xc0 || marker > 0xc2) continue;
    auto byte = [&jpeg](size_t at) { return static_cast<unsigned char>(jpeg[at]); };
    *height = byte(i + 5) << 8 | byte(i + 6);
    *width = byte(i + 7) << 8 | byte(i + 8);
    *comps = byte(i + 9);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lectio-dct-decode IN.jpg OUT.pnm\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  int width = 0, height = 0, comps = 0;
  if (!frameSize(jpeg, &width, &height, &comps) || (comps != 1 && comps != 3)) return 1;
  PdfObject dict;
  dict.initNull();
  DCTStream stream(new MemStream(jpeg.data(), 0, static_cast<unsigned>(jpeg.size()), &dict), -1);
  stream.reset();
  const size_t rowBytes = static_cast<size_t>(width) * comps;
  std::vector<char> row(rowBytes);
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(argv[2], "wb"), std::fclose);
  if (!out) return 1;
  std::fprintf(out.get(), "P%c\n%d %d\n255\n", comps == 1 ? '5' : '6', width, height);
  for (int y = 0; y < height; ++y) {
    if (stream.readBlock(row.data(), static_cast<int>(rowBytes)) != static_cast<int>(rowBytes))
      return 1;
    std::fwrite(row.data(), 1, rowBytes, out.get());
  }
  return 0;
}
