// lectio-render FILE.pdf PAGE DPI OUT.png: draws one page (counted from 1) at DPI dots per
// inch through the reader and the raster renderer into a PNG file. Exit status 0 only when
// the page was drawn and written; otherwise 1 with the reason on standard error (2 for a
// wrong command line).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <lectio/Lectio.h>
#include <pictor/Fonts.h>
#include <tessel/File.h>

namespace {

bool ParseNumber(const char* text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text, &end);
  return end != text && *end == 0 && std::isfinite(*value);
}

std::wstring Wide(const char* text) { return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(text); }

}  // namespace

int main(int argc, char** argv) {
  double page = 0, dpi = 0;
  if (argc != 5 || !ParseNumber(argv[2], &page) || !ParseNumber(argv[3], &dpi) || page < 1 ||
      page != std::floor(page) || !(dpi > 0) || dpi > 10000) {
    std::fprintf(stderr, "usage: lectio-render FILE.pdf PAGE DPI OUT.png (PAGE from 1)\n");
    return 2;
  }
  NSFonts::IApplicationFonts* fonts = NSFonts::NSApplicationFontsWorker::Create();
  int status = 1;
  {
    Lectio::CLectio reader(fonts);
    const std::wstring out = Wide(argv[4]);
    if (!reader.LoadFromFile(Wide(argv[1]))) {
      std::fprintf(stderr, "lectio-render: cannot open %s (error %d)\n", argv[1], reader.GetError());
    } else if (page > reader.GetPagesCount()) {
      std::fprintf(stderr, "lectio-render: %s has %d pages\n", argv[1], reader.GetPagesCount());
    } else {
      const int index = int(page) - 1;
      double width = 0, height = 0, dpiX = 72, dpiY = 72;
      reader.GetPageInfo(index, &width, &height, &dpiX, &dpiY);
      const double w = std::ceil(width / dpiX * dpi - 0.01), h = std::ceil(height / dpiY * dpi - 0.01);
      NSFile::CFileBinary::Remove(out);
      if (!(w >= 1 && h >= 1 && w < 1e6 && h < 1e6)) {
        std::fprintf(stderr, "lectio-render: page %d has no area\n", index + 1);
      } else {
        reader.ConvertToRaster(index, out, 4, int(w), int(h));
        if (NSFile::CFileBinary::Exists(out))
          status = 0;
        else
          std::fprintf(stderr, "lectio-render: page %d (%.0f x %.0f pixels) was not drawn\n",
                       index + 1, w, h);
      }
    }
  }
  fonts->Release();
  return status;
}
