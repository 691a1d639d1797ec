#include "content/ImageOutputDev.h"

#include <tessel/FileReplace.h>
#include <tessel/LocaleFreeText.h>
#include <tessel/StringExt.h>

#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/GfxState.h"
#include "content/colour/GfxColorSpace.h"
#include "content/colour/ImageColorMap.h"
#include "core/ErrorReport.h"
#include "core/FileHelpers.h"
#include "core/GString.h"
#include "core/ImageSampleReader.h"

namespace {

constexpr int kBlock = 4096;

// Closes the file when it goes.
struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;


bool isEncodedKind(StreamKind kind) {
  switch (kind) {
    case streamKindLZW:
    case streamKindRunLength:
    case streamKindCCITTFax:
    case streamKindDCT:
    case streamKindFlate:
    case streamKindJBIG2:
    case streamKindJPX:
      return true;
    default:
      return false;
  }
}

// The colour-space kind an image is judged by: an Indexed space's base.
GfxColorSpaceMode judgedMode(const ImageColorMap* colorMap) {
  const GfxColorSpace* space = colorMap->getColorSpace();
  if (space->getMode() == csIndexed) {
    return static_cast<const GfxIndexedColorSpace*>(space)->getBase()->getMode();
  }
  return space->getMode();
}

unsigned char toByte(int32_t v) { return static_cast<unsigned char>(((v * 255) + 0x8000) >> 16); }

}  // namespace

ImageOutputDev::ImageOutputDev(const char* root, bool dumpJPEG, bool dumpRaw, bool list)
    : root_(root), dumpJPEG_(dumpJPEG), dumpRaw_(dumpRaw), list_(list) {}

ImageOutputDev::~ImageOutputDev() = default;

const char* ImageOutputDev::rawExtension(StreamKind kind) {
  switch (kind) {
    case streamKindLZW:
      return "lzw";
    case streamKindRunLength:
      return "rle";
    case streamKindCCITTFax:
      return "fax";
    case streamKindDCT:
      return "jpg";
    case streamKindFlate:
      return "flate";
    case streamKindJBIG2:
      return "jb2";
    case streamKindJPX:
      return "jpx";
    default:
      return "unknown";
  }
}

void ImageOutputDev::startPage(int pageNum, GfxState*) { pageNum_ = pageNum; }

std::string ImageOutputDev::nextFileName(const char* extension) {
  char number[16];
  snprintf(number, sizeof number, "%04d", imageNum_++);
  return root_ + "-" + number + "." + extension;
}

// The file is written beside its name and renamed over it once whole, so a full disk or a
// failed write never leaves half an image, nor cuts an old file of that name.
class ImageOutputDev::ImageFile {
 public:
  explicit ImageFile(const std::string& name)
      : replacement_(NSStringExt::Utf8ToWide(name)) {
    const std::wstring& temporary = replacement_.TemporaryPath();
    if (!temporary.empty())
      file_.reset(openFileUtf8(NSStringExt::WideToUtf8(temporary).c_str(), "w+b"));
  }
  FILE* get() const { return file_.get(); }
  void fail() { replacement_.Fail(); }
  // Every write checked, the file flushed and renamed over its name.
  bool commit() {
    FILE* f = file_.release();
    const bool written = f && !ferror(f);
    if (!f || fclose(f) != 0 || !written) replacement_.Fail();
    return replacement_.Commit() == NSFile::EFileReplace::Done;
  }

 private:
  NSFile::CFileReplacement replacement_;
  File file_;
};

std::unique_ptr<ImageOutputDev::ImageFile> ImageOutputDev::openImageFile(
    const std::string& name) {
  auto file = std::make_unique<ImageFile>(name);
  if (!file->get()) {
    GString quoted(name.c_str());
    reportError(errIO, -1, "Couldn't open image file '{0:t}'", &quoted);
    ok_ = false;
    return nullptr;
  }
  return file;
}

std::string ImageOutputDev::finishImageFile(ImageFile& file, const std::string& name) {
  if (file.commit()) return name;
  GString quoted(name.c_str());
  reportError(errIO, -1, "Couldn't write image file '{0:t}'", &quoted);
  ok_ = false;
  return "";
}

// The data below the outermost decoder (for raw data, only of the encoded
// kinds), copied as read.
std::string ImageOutputDev::writeEncoded(Stream* str, const char* extension, bool raw) {
  const std::string name = nextFileName(extension);
  const std::unique_ptr<ImageFile> f = openImageFile(name);
  if (!f) return "";
  Stream* source = str;
  if (!raw || isEncodedKind(str->getKind())) {
    if (Stream* below = str->getNextStream()) source = below;
  }
  source->reset();
  char block[kBlock];
  for (int n; (n = source->readBlock(block, kBlock)) > 0;) {
    fwrite(block, 1, static_cast<size_t>(n), f->get());
  }
  source->close();
  return finishImageFile(*f, name);
}

namespace {

// The PBM, PGM or PPM header; the height takes at least heightField characters, so that
// a shorter height can later take the place of a longer one.
void writeHeader(FILE* f, const char* magic, int width, int height, int heightField,
                 bool maxValue) {
  fseek(f, 0, SEEK_SET);
  fprintf(f, "%s\n%d %*d\n%s", magic, width, heightField, height, maxValue ? "255\n" : "");
}

int digits(int value) { return static_cast<int>(std::to_string(value).size()); }

}  // namespace

// A 1-bit image as PBM: rows as they come, each byte inverted when asked. A short stream
// gives the rows it holds whole, and the header says so.
std::string ImageOutputDev::writeBitmap(Stream* str, int width, int height, bool invert) {
  const std::string name = nextFileName("pbm");
  const std::unique_ptr<ImageFile> f = openImageFile(name);
  if (!f) return "";
  writeHeader(f->get(), "P4", width, height, 0, false);
  const long header = ftell(f->get());
  const long long rowBytes = (static_cast<long long>(width) + 7) / 8;
  long long left = rowBytes * height, written = 0;
  str->reset();
  char block[kBlock];
  while (left > 0) {
    const int want = static_cast<int>(left < kBlock ? left : kBlock);
    const int n = str->readBlock(block, want);
    if (n <= 0) break;
    if (invert) {
      for (int i = 0; i < n; ++i) block[i] = static_cast<char>(~block[i]);
    }
    fwrite(block, 1, static_cast<size_t>(n), f->get());
    written += n;
    if (n < want) break;
    left -= n;
  }
  str->close();
  const long long rows = rowBytes > 0 ? written / rowBytes : 0;
  if (rows < height) {
    writeHeader(f->get(), "P4", width, static_cast<int>(rows), digits(height), false);
    // Only whole rows stay: the header now says how many.
    if (fflush(f->get()) != 0 ||
        ftruncate(fileno(f->get()), static_cast<off_t>(header + rows * rowBytes)) != 0)
      f->fail();
  }
  return finishImageFile(*f, name);
}

// PPM, or PGM for one grey component: every row through the colour map. A short stream
// gives the rows it holds, and the header says so: nothing is written, and no row buffer
// is sized, for rows the data does not hold.
std::string ImageOutputDev::writeSamples(Stream* str, int width, int height,
                                         ImageColorMap* colorMap) {
  const GfxColorSpaceMode mode = judgedMode(colorMap);
  const bool grey = colorMap->getNumPixelComps() == 1 &&
                    (mode == csDeviceGray || mode == csCalGray);
  const char* magic = grey ? "P5" : "P6";
  const std::string name = nextFileName(grey ? "pgm" : "ppm");
  const std::unique_ptr<ImageFile> f = openImageFile(name);
  if (!f) return "";
  writeHeader(f->get(), magic, width, height, 0, true);
  const int components = colorMap->getNumPixelComps();
  ImageSampleReader reader(str, width, components, colorMap->getBits());
  reader.reset();
  std::vector<unsigned char> row;
  int y = 0;
  for (; y < height; ++y) {
    const unsigned char* samples = reader.nextLine();
    if (!samples) break;
    row.resize(static_cast<size_t>(width) * (grey ? 1 : 3));
    if (grey) {
      for (int x = 0; x < width; ++x) {
        GrayValue g;
        colorMap->getGray(samples + static_cast<size_t>(x) * components, &g);
        row[static_cast<size_t>(x)] = toByte(g);
      }
    } else {
      for (int x = 0; x < width; ++x) {
        RGBValue rgb;
        colorMap->getRGB(samples + static_cast<size_t>(x) * components, &rgb);
        unsigned char* out = &row[static_cast<size_t>(x) * 3];
        out[0] = toByte(rgb.r);
        out[1] = toByte(rgb.g);
        out[2] = toByte(rgb.b);
      }
    }
    fwrite(row.data(), 1, row.size(), f->get());
  }
  reader.close();
  if (y < height) writeHeader(f->get(), magic, width, y, digits(height), true);
  return finishImageFile(*f, name);
}

void ImageOutputDev::drawImageMask(GfxState* state, PdfObject*, Stream* str, int width,
                                   int height, bool, bool inlineImg, bool) {
  std::string name;
  if (dumpRaw_ && !inlineImg) {
    name = writeEncoded(str, rawExtension(str->getKind()), true);
  } else if (dumpJPEG_ && str->getKind() == streamKindDCT && !inlineImg) {
    name = writeEncoded(str, "jpg", false);
  } else {
    // A mask's bits go out as they are, whatever its decode array says.
    name = writeBitmap(str, width, height, false);
  }
  if (list_ && !name.empty()) listImage(name, state, width, height, nullptr, 1);
}

void ImageOutputDev::drawImage(GfxState* state, PdfObject*, Stream* str, int width, int height,
                               ImageColorMap* colorMap, const int*, bool inlineImg, bool) {
  const int components = colorMap->getNumPixelComps();
  std::string name;
  if (dumpRaw_ && !inlineImg) {
    name = writeEncoded(str, rawExtension(str->getKind()), true);
  } else if (dumpJPEG_ && str->getKind() == streamKindDCT && !inlineImg &&
             (components == 1 || components == 3)) {
    name = writeEncoded(str, "jpg", false);
  } else if (components == 1 && colorMap->getBits() == 1) {
    name = writeBitmap(str, width, height, true);
  } else {
    name = writeSamples(str, width, height, colorMap);
  }
  if (list_ && !name.empty()) listImage(name, state, width, height, colorMap, colorMap->getBits());
}

void ImageOutputDev::drawMaskedImage(GfxState* state, PdfObject* ref, Stream* str, int width,
                                     int height, ImageColorMap* colorMap, PdfObject* maskRef,
                                     Stream* maskStr, int maskWidth, int maskHeight,
                                     bool maskInvert, bool interpolate) {
  drawImage(state, ref, str, width, height, colorMap, nullptr, false, interpolate);
  drawImageMask(state, maskRef, maskStr, maskWidth, maskHeight, maskInvert, false, interpolate);
}

void ImageOutputDev::drawSoftMaskedImage(GfxState* state, PdfObject* ref, Stream* str, int width,
                                         int height, ImageColorMap* colorMap, PdfObject* maskRef,
                                         Stream* maskStr, int maskWidth, int maskHeight,
                                         ImageColorMap* maskColorMap, const double*,
                                         bool interpolate) {
  drawImage(state, ref, str, width, height, colorMap, nullptr, false, interpolate);
  drawImage(state, maskRef, maskStr, maskWidth, maskHeight, maskColorMap, nullptr, false,
            interpolate);
}

// One line per file: name, page, size, resolution from the CTM, colour space
// (or "mask") and bits.
void ImageOutputDev::listImage(const std::string& name, GfxState* state, int width, int height,
                               ImageColorMap* colorMap, int bits) {
  double hdpi = 0, vdpi = 0;
  if (state) {
    const double* c = state->getCTM();
    if (std::fabs(c[0]) > std::fabs(c[1])) {
      hdpi = width * 72 / std::fabs(c[0]);
      vdpi = height * 72 / std::fabs(c[3]);
    } else {
      hdpi = height * 72 / std::fabs(c[2]);
      vdpi = width * 72 / std::fabs(c[1]);
    }
  }
  const char* kind = colorMap ? "colorspace=" : "mask";
  const char* space =
      colorMap ? GfxColorSpace::getModeName(colorMap->getColorSpace()->getMode()) : "";
  printf("%s: page=%d width=%d height=%d hdpi=%s vdpi=%s %s%s bpc=%d\n", name.c_str(), pageNum_,
         width, height, NSLocaleFree::FormatFixed(hdpi, 2).c_str(),
         NSLocaleFree::FormatFixed(vdpi, 2).c_str(), kind, space, bits);
}
