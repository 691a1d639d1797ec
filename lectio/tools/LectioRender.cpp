// lectio-render FILE FIRST[-LAST] DPI OUT: draws pages (counted from 1) at DPI dots per inch
// through the reader and the raster renderer into picture files, all in one process. Exit
// status 0 only when every page was drawn whole and written; 1 with the reason on standard
// error when the file or a page could not be, or a page's work bound left part of it
// undrawn (its picture is still written); 2 for a wrong command line.
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <cximage/ximage.h>
#include <lectio/Lectio.h>
#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>
#include <pictor/PagePixels.h>
#include <pictor/PictorRenderer.h>
#include <tessel/File.h>
#include <tessel/LargeBuffer.h>
#include <tessel/LocaleFreeText.h>

namespace {

constexpr double kMaxDpi = 10000;

const char kUsage[] =
    "usage: lectio-render FILE FIRST[-LAST] DPI OUT\n"
    "Draws pages FIRST to LAST (counted from 1; LAST defaults to FIRST) of the PDF file FILE\n"
    "at DPI dots per inch (above 0, at most 10000) into picture files, in one process;\n"
    "a page may be at most 65,535 pixels a side (65,500 for JPEG) and 2^28 pixels in all.\n"
    "OUT names the picture; a \"%d\" in it is replaced by each page's number, and it is\n"
    "needed when more than one page is drawn. The format follows OUT's ending: .png, .jpg or\n"
    ".jpeg, .bmp, .tif or .tiff; any other ending is refused.\n"
    "Exit status: 0 when every page was written, 1 when the file or a page could not be\n"
    "or a page was drawn only in part (a bound of its work was reached: its picture is\n"
    "written and the reason said), 2 for a wrong command line.\n";

struct Job {
  std::string file;
  int first = 0;
  int last = 0;
  double dpi = 0;
  std::string out;
  uint32_t format = 0;
};

std::wstring Wide(const std::string& text) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(text);
}

bool ParseNumber(const char* text, double* value) {
  size_t used = 0;
  *value = NSLocaleFree::ParseDouble(text, &used);
  return used > 0 && text[used] == 0 && std::isfinite(*value);
}

// A page number: digits only, from 1.
bool ParsePage(const std::string& text, int* page) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *page = std::atoi(text.c_str());
  return *page >= 1;
}

// The picture kit's format number for OUT's ending, or 0.
uint32_t FormatOf(const std::string& out) {
  const std::string ext = NSLocaleFree::AsciiLower(std::filesystem::path(out).extension().string());
  if (ext == ".png") return CXIMAGE_FORMAT_PNG;
  if (ext == ".jpg" || ext == ".jpeg") return CXIMAGE_FORMAT_JPG;
  if (ext == ".bmp") return CXIMAGE_FORMAT_BMP;
  if (ext == ".tif" || ext == ".tiff") return CXIMAGE_FORMAT_TIF;
  return 0;
}

int Refuse(const std::string& why) {
  std::fprintf(stderr, "lectio-render: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// The command line into job; 0 when it is usable, else the exit status to end with.
int ParseCommandLine(int argc, char** argv, Job* job) {
  if (argc != 5) return Refuse("expected four arguments, got " + std::to_string(argc - 1));
  job->file = argv[1];
  const std::string range = argv[2];
  const size_t dash = range.find('-');
  const std::string first = range.substr(0, dash);
  const std::string last = dash == std::string::npos ? first : range.substr(dash + 1);
  if (!ParsePage(first, &job->first) || !ParsePage(last, &job->last))
    return Refuse("the pages \"" + range + "\" are not FIRST or FIRST-LAST with numbers from 1");
  if (job->last < job->first)
    return Refuse("the last page " + last + " comes before the first " + first);
  if (!ParseNumber(argv[3], &job->dpi))
    return Refuse(std::string("the DPI \"") + argv[3] + "\" is not a number");
  if (!(job->dpi > 0) || job->dpi > kMaxDpi)
    return Refuse(std::string("the DPI ") + argv[3] + " is out of range (above 0, at most 10000)");
  job->out = argv[4];
  const size_t mark = job->out.find("%d");
  if (job->last > job->first && mark == std::string::npos)
    return Refuse("OUT needs a \"%d\" for the page number when more than one page is drawn");
  if (mark != std::string::npos && job->out.find("%d", mark + 2) != std::string::npos)
    return Refuse("OUT has more than one \"%d\"");
  job->format = FormatOf(job->out);
  if (!job->format)
    return Refuse("the picture format of \"" + job->out +
                  "\" is not known: end it in .png, .jpg, .jpeg, .bmp, .tif or .tiff");
  return 0;
}

std::string OutputFor(const Job& job, int page) {
  std::string out = job.out;
  const size_t mark = out.find("%d");
  if (mark != std::string::npos) out.replace(mark, 2, std::to_string(page));
  return out;
}

bool StartsLikePdf(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  char head[1024];
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  return std::string(head, got).find("%PDF-") != std::string::npos;
}

// Why the reader could not open the file, in words.
std::string OpenFailure(const std::string& path, int error) {
  std::error_code code;
  if (!std::filesystem::exists(path, code)) return path + ": no such file";
  if (std::filesystem::is_directory(path, code)) return path + ": is a folder, not a PDF file";
  if (error == Lectio::pdfErrorEncrypted)
    return path + ": needs a password (the file is encrypted)";
  if (error == Lectio::pdfErrorOpenFile) return path + ": cannot be read";
  if (!StartsLikePdf(path)) return path + ": is not a PDF file";
  return path + ": the PDF file is damaged and could not be repaired";
}

bool AllGrey(const unsigned char* bgra, size_t count) {
  for (size_t i = 0; i < count; ++i, bgra += 4)
    if (bgra[0] != bgra[1] || bgra[1] != bgra[2]) return false;
  return true;
}

// A page of at most 256 colours (text, paths, flat fills): its colour table and each pixel's
// index into `indices` (`count` bytes); false, with `indices` unfinished, once a 257th
// colour turns up. Kept out of line: inlined into the page's drawing its counters lived on
// the stack.
[[gnu::noinline]] bool IndexedColours(const unsigned char* bgra, size_t count,
                                      unsigned char* indices, std::vector<CxRgbQuad>* table) {
  constexpr int kSlotBits = 10;  // four times the colours a table holds
  constexpr size_t kSlots = size_t(1) << kSlotBits;
  std::vector<uint32_t> keyStore(kSlots, UINT32_MAX);
  std::vector<unsigned char> indexStore(kSlots);
  // Plain pointers: the index bytes written may alias anything, vectors' insides included.
  uint32_t* const keys = keyStore.data();
  unsigned char* const slotIndex = indexStore.data();
  // A pixel's colour bytes as one word (alpha left out), whatever the byte order; never
  // UINT32_MAX, the empty slot.
  const unsigned char colourBytes[4] = {255, 255, 255, 0};
  uint32_t colourMask = 0;
  std::memcpy(&colourMask, colourBytes, 4);
  uint32_t lastKey = UINT32_MAX;
  unsigned char lastIndex = 0;
  for (size_t i = 0; i < count; ++i, bgra += 4) {
    uint32_t key = 0;
    std::memcpy(&key, bgra, 4);
    key &= colourMask;
    if (key != lastKey) {  // most pixels repeat the one before
      size_t slot = (key * 2654435761u) >> (32 - kSlotBits);
      while (keys[slot] != UINT32_MAX && keys[slot] != key) slot = (slot + 1) & (kSlots - 1);
      if (keys[slot] == UINT32_MAX) {
        if (table->size() == 256) return false;
        keys[slot] = key;
        slotIndex[slot] = static_cast<unsigned char>(table->size());
        table->push_back(CxRgbQuad{bgra[0], bgra[1], bgra[2], 0});
      }
      lastKey = key;
      lastIndex = slotIndex[slot];
    }
    indices[i] = lastIndex;
  }
  return true;
}

// The picture written to path; the reason on standard error when it was not.
// The page is drawn over opaque white, so its alpha says nothing. A PNG of a page whose
// pixels are all grey (pages of text) is written with one grey sample a pixel, of a page of
// at most 256 colours as a palette image; anything else is packed in place to three bytes a
// pixel. Less to pack either way.
bool WritePicture(unsigned char* pixels, int width, int height, const std::string& path,
                  uint32_t format) {
  const size_t count = size_t(width) * size_t(height);
  const bool png = format == CXIMAGE_FORMAT_PNG;
  const bool grey = png && AllGrey(pixels, count);
  // Left uninitialised: its pages are touched only as indices are written.
  std::unique_ptr<unsigned char[]> indices(png && !grey ? new unsigned char[count] : nullptr);
  std::vector<CxRgbQuad> table;
  const bool indexed = png && !grey && IndexedColours(pixels, count, indices.get(), &table);
  if (!indexed) table.clear();  // what a page of more colours had gathered
  const uint32_t bytes = grey || indexed ? 1 : 3;
  // The PNG writer takes red, green and blue in that order, the picture kit blue first.
  for (size_t i = 0; i < count && !indexed; ++i) {
    const unsigned char blue = pixels[4 * i], green = pixels[4 * i + 1], red = pixels[4 * i + 2];
    unsigned char* to = pixels + bytes * i;  // never past what it reads: the copy runs forward
    to[0] = png && !grey ? red : blue;
    if (!grey) to[1] = green, to[2] = png ? blue : red;
  }
  // A PNG's rows (grey levels, palette indices, colours) go to its writer as they stand.
  const unsigned char* rows = indexed ? indices.get() : pixels;
  CxImage image;
  if (!png && !image.CreateFromArray(pixels, uint32_t(width), uint32_t(height), 24,
                                     uint32_t(width) * 3, true, true)) {
    std::fprintf(stderr, "lectio-render: %s: the picture could not be made\n", path.c_str());
    return false;
  }
  // The user can draw the page again: a PNG is packed for speed (CxEncodePngRows), and the
  // picture goes straight into its file, without waiting for the disk.
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "lectio-render: %s: cannot be written (%s)\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  std::string failure;
  const bool encoded =
      png ? CxEncodePngRows(file, rows, uint32_t(width), uint32_t(height), bytes, table, &failure)
          : image.Encode(file, format);
  if (!png && !encoded) failure = image.GetLastError();
  const bool closed = std::fclose(file) == 0;
  if (encoded && closed) return true;
  std::fprintf(stderr, "lectio-render: %s: could not be written (%s)\n", path.c_str(),
               encoded ? "the disk refused it" : failure.c_str());
  std::remove(path.c_str());
  return false;
}

bool FolderExists(const std::string& out) {
  std::filesystem::path folder = std::filesystem::path(out).parent_path();
  if (folder.empty()) return true;
  std::error_code code;
  return std::filesystem::is_directory(folder, code);
}

// The longest side a page's picture file may have: what the picture kit writes, and for
// JPEG what its frame header holds in libjpeg (65,500).
struct SideBound {
  int side;
  const char* words;
};
SideBound MaxPictureSide(uint32_t format) {
  static_assert(CxImage::kMaxSide <= uint32_t(NSPictor::IPictorRenderer::kMaxPageSide),
                "a picture file's side is drawn whole");
  if (format == CXIMAGE_FORMAT_JPG) return {65500, "65,500 a side for JPEG"};
  return {int(CxImage::kMaxSide), "65,535 a side"};
}

// `pixels`: the buffer of the page before, kept for the next page of the same size.
bool DrawPage(Lectio::CLectio& reader, const Job& job, int page,
              std::unique_ptr<NSMemory::CLargeBuffer>* pixels) {
  const std::string out = OutputFor(job, page);
  if (!FolderExists(out)) {
    std::fprintf(stderr, "lectio-render: the folder of %s does not exist\n", out.c_str());
    return false;
  }
  NSFile::CFileBinary::Remove(Wide(out));  // no picture of an earlier run stays behind
  double width = 0, height = 0, dpiX = 72, dpiY = 72;
  reader.GetPageInfo(page - 1, &width, &height, &dpiX, &dpiY);
  const double w = std::ceil(width / dpiX * job.dpi - 0.01),
               h = std::ceil(height / dpiY * job.dpi - 0.01);
  if (!(w >= 1 && h >= 1 && w < 1e6 && h < 1e6)) {
    std::fprintf(stderr, "lectio-render: page %d has no area\n", page);
    return false;
  }
  const SideBound bound = MaxPictureSide(job.format);
  if (w > bound.side || h > bound.side ||
      w * h > double(NSPictor::IPictorRenderer::kMaxPixels)) {
    std::fprintf(stderr,
                 "lectio-render: page %d (%.0f x %.0f pixels) is beyond the raster bound of 2^28 "
                 "pixels (%s): draw it at a lower DPI\n",
                 page, w, h, bound.words);
    return false;
  }
  // The page's pixels are written whole right away: memory that large pages can back.
  const size_t bytes = size_t(w) * size_t(h) * 4;
  if (!*pixels || (*pixels)->Size() != bytes) pixels->reset(new NSMemory::CLargeBuffer(bytes));
  // At the scale asked: a page of no whole number of pixels leaves the rest of its last row
  // and column white, as other PDF tools draw it.
  if (!(*pixels)->Data() || !NSPictor::DrawPagePixels(&reader, page - 1, (*pixels)->Data(), int(w),
                                                      int(h), 0xFFFFFF, false, job.dpi)) {
    std::fprintf(stderr, "lectio-render: page %d (%.0f x %.0f pixels) could not be drawn\n", page,
                 w, h);
    return false;
  }
  const std::string cutShort = reader.GetPageCutShort();
  if (!cutShort.empty())
    std::fprintf(stderr, "lectio-render: page %d was drawn in part: %s\n", page, cutShort.c_str());
  return WritePicture((*pixels)->Data(), int(w), int(h), out, job.format) && cutShort.empty();
}

int Render(const Job& job, NSFonts::IApplicationFonts* fonts) {
  Lectio::CLectio reader(fonts);
  if (!reader.LoadFromFile(Wide(job.file))) {
    std::fprintf(stderr, "lectio-render: %s\n", OpenFailure(job.file, reader.GetError()).c_str());
    return 1;
  }
  // The last page's size answers whether the range exists without the page count, which a
  // long document whose count is not trusted has to make by walking every page.
  double lastWidth = 0, lastHeight = 0;
  reader.GetPageInfo(job.last - 1, &lastWidth, &lastHeight, nullptr, nullptr);
  if (!(lastWidth > 0 && lastHeight > 0) && job.last > reader.GetPagesCount()) {
    const int count = reader.GetPagesCount();
    const std::string pages = job.first == job.last ? "page " + std::to_string(job.first)
                                                    : "pages " + std::to_string(job.first) + "-" +
                                                          std::to_string(job.last);
    std::fprintf(stderr, "lectio-render: %s out of range: %s has %d page%s\n", pages.c_str(),
                 job.file.c_str(), count, count == 1 ? "" : "s");
    return 1;
  }
  int status = 0;
  std::unique_ptr<NSMemory::CLargeBuffer> pixels;
  for (int page = job.first; page <= job.last; ++page)
    if (!DrawPage(reader, job, page, &pixels)) status = 1;
  return status;
}

// Pages drawn one after another free and take again blocks of the same sizes (stream
// buffers, rows, rasters): freed memory at the heap's top is kept rather than handed back and
// faulted in again (a quarter of a run of thumbnails went to the kernel), and blocks under
// 4 MiB come from the heap, not from mappings of their own (cairo takes and frees masks of
// a few MiB for each run of large glyphs). The peak moves by under 1 MB.
void KeepFreedMemory() {
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemory();
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Job job;
  if (const int status = ParseCommandLine(argc, argv, &job)) return status;
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  return Render(job, fonts.get());
}
