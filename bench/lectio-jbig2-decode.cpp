// The Lectio side of lectio-jbig2-process_bench: decodes one embedded JBIG2 page (with its
// optional globals) as a PDF reader does, the size coming from the image dictionary, and
// writes it as a binary PBM, as `jbig2dec -e -t pbm -o OUT [GLOBALS] PAGE` does. It sets up
// no reader settings, which decoding does not need; damage is reported on standard error.
//
// Run: lectio-jbig2-decode OUT WIDTH HEIGHT PAGE [GLOBALS]; exits 1 when a file cannot be
// read or written, or the page has another size.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/MemStream.h"
#include "core/PdfObject.h"
#include "core/filter-jbig2.h"

namespace {

bool readFile(const char* path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

// Decodes the page and writes its rows to out a block at a time, as a reader takes them,
// black as 1 as in a PBM. False unless exactly `size` bytes came.
bool decodePage(const std::string& page, const std::string& globalBytes, size_t size, std::FILE* out) {
  PdfObject dict, globals, none;
  dict.initNull();
  none.initNull();
  if (globalBytes.empty())
    globals.initNull();
  else
    globals.initStream(new MemStream(globalBytes.data(), 0, static_cast<unsigned>(globalBytes.size()), &none));
  JBIG2Stream stream(new MemStream(page.data(), 0, static_cast<unsigned>(page.size()), &dict), &globals);
  globals.free();
  stream.reset();
  static char block[1 << 16];
  size_t done = 0;
  int n;
  bool written = true;
  while ((n = stream.readBlock(block, sizeof block)) > 0) {
    for (int i = 0; i < n; ++i) block[i] = static_cast<char>(~block[i]);
    written &= std::fwrite(block, 1, static_cast<size_t>(n), out) == static_cast<size_t>(n);
    done += static_cast<size_t>(n);
  }
  stream.close();
  return written && done == size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s OUT WIDTH HEIGHT PAGE [GLOBALS]\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  std::string page, globals;
  if (width <= 0 || height <= 0 || !readFile(argv[4], &page) || (argc == 6 && !readFile(argv[5], &globals)))
    return 1;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  std::fprintf(out, "P4\n%d %d\n", width, height);
  const bool written =
      decodePage(page, globals, static_cast<size_t>((width + 7) / 8) * static_cast<size_t>(height), out);
  return std::fclose(out) == 0 && written ? 0 : 1;
}
