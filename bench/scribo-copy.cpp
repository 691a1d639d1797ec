// scribo-copy: pages of a PDF drawn by the reader onto Scribo's renderer and saved as a new
// PDF, the way the suite copies a page to PDF. bench/pagegen/copy_pages.py judges the copies with
// mutool and ghostscript against the pages themselves.
//
//   scribo-copy IN.pdf OUT.pdf [FIRST[-LAST]]
//
// Pages are counted from 1 (all pages by default). Exit status 0 when the copy was saved,
// 1 when the input could not be read or the copy not saved, 2 for a wrong command line.
// Run by hand or by copy_pages.py; not a test.
#include <lectio/Lectio.h>
#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>
#include <scribo/PdfRenderer.h>
#include <tessel/StringExt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr double kMmPerPoint = 25.4 / 72;

bool ParseRange(const std::string& text, int* first, int* last) {
  const size_t dash = text.find('-');
  *first = std::atoi(text.substr(0, dash).c_str());
  *last = dash == std::string::npos ? *first : std::atoi(text.substr(dash + 1).c_str());
  return *first >= 1 && *last >= *first;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1, last = 0;
  if ((argc != 3 && argc != 4) || (argc == 4 && !ParseRange(argv[3], &first, &last))) {
    fprintf(stderr, "usage: %s IN.pdf OUT.pdf [FIRST[-LAST]]\n", argv[0]);
    return 2;
  }
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  Lectio::CLectio reader(fonts.get());
  if (!reader.LoadFromFile(NSStringExt::Utf8ToWide(argv[1]))) {
    fprintf(stderr, "cannot read %s (error %d)\n", argv[1], reader.GetError());
    return 1;
  }
  const int count = reader.GetPagesCount();
  if (last == 0 || last > count) last = count;
  const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(fonts.get()));
  for (int page = first; page <= last; ++page) {
    double width = 0, height = 0, dpiX = 0, dpiY = 0;
    reader.GetPageInfo(page - 1, &width, &height, &dpiX, &dpiY);
    renderer->NewPage();
    renderer->put_Width(width * kMmPerPoint);
    renderer->put_Height(height * kMmPerPoint);
    renderer->BeginCommand(c_nPageType);
    reader.DrawPageOnRenderer(renderer.get(), page - 1, nullptr);
    renderer->EndCommand(c_nPageType);
    const std::string cut = reader.GetPageCutShort();
    if (!cut.empty()) fprintf(stderr, "page %d drawn in part: %s\n", page, cut.c_str());
  }
  if (renderer->SaveToFile(NSStringExt::Utf8ToWide(argv[2])) != 0) {
    fprintf(stderr, "cannot save %s\n", argv[2]);
    return 1;
  }
  return 0;
}
