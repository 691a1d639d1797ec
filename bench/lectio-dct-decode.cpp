// The whole-process side of lectio-dct_bench: decodes a JPEG file with Lectio's DCT decoder
// (through readBlock, the file read in the decoder's blocks as it goes) and writes the
// pixels as a binary PPM or PGM, as `djpeg` does, so that its start, reading and writing are
// timed as djpeg's are.
//
//   lectio-dct-decode IN.jpg OUT.pnm     exit 0 when the whole image was decoded
#include <cstdio>
#include <memory>
#include <vector>

#include "core/FileStream.h"
#include "core/PdfObject.h"
#include "core/filter-dct.h"

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

int byteAt(FILE* file) { return std::fgetc(file); }

// Width, height and components of the first frame header, walking the segments from the
// start of the file (only their headers are read); false without one. Leaves the file at
// its start.
bool frameSize(FILE* file, int* width, int* height, int* comps) {
  bool found = false;
  if (byteAt(file) == 0xff && byteAt(file) == 0xd8) {
    for (;;) {
      int c = byteAt(file);
      if (c != 0xff) break;
      while (c == 0xff) c = byteAt(file);
      if (c == EOF || c == 0xd9 || c == 0xda) break;
      const int hi = byteAt(file), lo = byteAt(file);
      if (hi == EOF || lo == EOF) break;
      const int length = hi << 8 | lo;
      if (c >= 0xc0 && c <= 0xc2) {
        unsigned char frame[6];
        if (std::fread(frame, 1, sizeof frame, file) != sizeof frame) break;
        *height = frame[1] << 8 | frame[2];
        *width = frame[3] << 8 | frame[4];
        *comps = frame[5];
        found = true;
        break;
      }
      if (length < 2 || std::fseek(file, length - 2, SEEK_CUR) != 0) break;
    }
  }
  std::rewind(file);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lectio-dct-decode IN.jpg OUT.pnm\n");
    return 2;
  }
  // The JPEG is read through the decoder's own input blocks, never held whole.
  File in(std::fopen(argv[1], "rb"), std::fclose);
  if (!in) return 1;
  int width = 0, height = 0, comps = 0;
  if (!frameSize(in.get(), &width, &height, &comps) || (comps != 1 && comps != 3)) return 1;
  PdfObject dict;
  dict.initNull();
  DCTStream stream(new FileStream(in.get(), 0, false, 0, &dict), -1);
  stream.reset();
  const size_t rowBytes = static_cast<size_t>(width) * comps;
  std::vector<char> row(rowBytes);
  File out(std::fopen(argv[2], "wb"), std::fclose);
  if (!out) return 1;
  std::fprintf(out.get(), "P%c\n%d %d\n255\n", comps == 1 ? '5' : '6', width, height);
  for (int y = 0; y < height; ++y) {
    if (stream.readBlock(row.data(), static_cast<int>(rowBytes)) != static_cast<int>(rowBytes))
      return 1;
    std::fwrite(row.data(), 1, rowBytes, out.get());
  }
  return 0;
}
