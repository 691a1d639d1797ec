// An output device that draws nothing and writes every image the interpreter
// meets to a file of its own, named root-NNNN.ext: stencil masks as PBM, grey
// images as PGM, colour images as PPM; with dump-JPEG, DCT images of one or
// three components as their JPEG bytes; with dump-raw, the encoded data of
// every image XObject as it stands. Images inside tiling patterns and Type 3
// glyphs are not extracted. The image number runs on across pages.
//
// Ownership: the caller owns the device and the files it writes. Thread: the
// document's. Failure: each file is written beside its name and renamed over it
// once whole, so a file that cannot be created or written (a full disk) leaves
// no part of itself and an old file of that name as it was; it is reported as an
// I/O error, its image skipped and isOk turns false. A short stream gives the
// whole rows it holds, and the file's header names that height (padded to the
// declared height's width), whatever Width and Height the image declares.
#ifndef LECTIO_CONTENT_IMAGEOUTPUTDEV_H
#define LECTIO_CONTENT_IMAGEOUTPUTDEV_H

#include <cstdio>
#include <memory>
#include <string>

#include "content/OutputDev.h"
#include "core/Stream.h"

class ImageOutputDev : public OutputDev {
 public:
  // root: the file-name root (UTF-8); list: print one line per file written.
  ImageOutputDev(const char* root, bool dumpJPEG, bool dumpRaw, bool list);
  ~ImageOutputDev() override;

  // The raw-data extension of a stream kind: "lzw", "rle", "fax", "jpg",
  // "flate", "jb2", "jpx", else "unknown".
  static const char* rawExtension(StreamKind kind);

  bool isUpsideDown() override { return true; }
  bool usesDrawChar() override { return false; }
  bool usesTilingPatternFill() override { return true; }
  bool usesDrawForm() override { return false; }
  bool interpretsType3Chars() override { return false; }
  bool needsNonText() override { return true; }
  bool needsCharCount() override { return false; }
  void startPage(int pageNum, GfxState* state) override;

  void drawImageMask(GfxState* state, PdfObject* ref, Stream* str, int width, int height,
                     bool invert, bool inlineImg, bool interpolate) override;
  void drawImage(GfxState* state, PdfObject* ref, Stream* str, int width, int height,
                 ImageColorMap* colorMap, const int* maskColors, bool inlineImg,
                 bool interpolate) override;
  void drawMaskedImage(GfxState* state, PdfObject* ref, Stream* str, int width, int height,
                       ImageColorMap* colorMap, PdfObject* maskRef, Stream* maskStr,
                       int maskWidth, int maskHeight, bool maskInvert,
                       bool interpolate) override;
  void drawSoftMaskedImage(GfxState* state, PdfObject* ref, Stream* str, int width, int height,
                           ImageColorMap* colorMap, PdfObject* maskRef, Stream* maskStr,
                           int maskWidth, int maskHeight, ImageColorMap* maskColorMap,
                           const double* matte, bool interpolate) override;

  virtual bool isOk() { return ok_; }

 private:
  // The next file name with extension; the number is used up whatever follows.
  std::string nextFileName(const char* extension);
  class ImageFile;
  // Opened for writing, or null after the I/O error.
  std::unique_ptr<ImageFile> openImageFile(const std::string& name);
  // Puts the written file in its name's place: the name, or "" after the I/O error.
  std::string finishImageFile(ImageFile& file, const std::string& name);
  // Each writes one file and answers its name, or "" when it could not be made.
  std::string writeEncoded(Stream* str, const char* extension, bool raw);
  std::string writeBitmap(Stream* str, int width, int height, bool invert);
  std::string writeSamples(Stream* str, int width, int height, ImageColorMap* colorMap);
  void listImage(const std::string& name, GfxState* state, int width, int height,
                 ImageColorMap* colorMap, int bits);

  std::string root_;
  bool dumpJPEG_, dumpRaw_, list_;
  int imageNum_ = 0;
  int pageNum_ = 0;
  bool ok_ = true;
};

#endif  // LECTIO_CONTENT_IMAGEOUTPUTDEV_H
