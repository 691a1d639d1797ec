// The metafile object: holds the file's bytes, tells WMF from EMF and SVG, and plays the
// records onto a renderer or into a raster (SVG through librsvg).
#include "pictor/MetaFile.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "MetafileRecords_p.h"
#include "SvgPicture_p.h"
#include "pictor/BgraFrame.h"
#include "pictor/Image.h"
#include "pictor/Fonts.h"
#include "pictor/GrObjectPtr.h"
#include "pictor/ImageFileFormatChecker.h"
#include "pictor/PictorRenderer.h"
#include "tessel/File.h"

namespace MetaFile {
namespace {

// Metafiles larger than this are not read.
constexpr size_t kLargestFile = size_t(256) << 20;
// The most pixels of a picture rastered for a renderer (a whole A4 page at 300 dpi fits).
constexpr double kLargestDrawnRaster = double(1 << 24);

// One object serves one file at a time. type_ is 0 while nothing is loaded, and drawing and
// rastering refuse to work then; otherwise it says which of bytes_ and svg_ the picture is played
// from. WMF and EMF records are played through a Painter, while an SVG is rastered first and drawn
// as an image.
class CMetaFile final : public IMetaFile {
 public:
  explicit CMetaFile(NSFonts::IApplicationFonts* fonts)
      : fonts_(NSPictor::GrObjectShare(fonts)) {}

  // Closing first means that a failed load leaves the object empty rather than holding the
  // previous picture.
  bool LoadFromFile(const wchar_t* path) override {
    Close();
    std::vector<uint8_t> bytes;
    if (!path || !NSFile::CFileBinary::ReadAllBytes(path, bytes, kLargestFile))
      return false;
    return Load(std::move(bytes));
  }
  bool LoadFromBuffer(const uint8_t* data, size_t size) override {
    Close();
    // The size is checked before the copy is made. Since the bytes are copied, the caller's buffer
    // need not outlive this call.
    if (!data || size > kLargestFile) return false;
    return Load(std::vector<uint8_t>(data, data + size));
  }
  int GetType() override { return type_; }
  void GetBounds(double* x, double* y, double* w, double* h) override {
    if (x) *x = frame_.left;
    if (y) *y = frame_.top;
    if (w) *w = frame_.Width();
    if (h) *h = frame_.Height();
  }
  bool DrawOnRenderer(IRenderer* renderer, double x, double y, double w, double h) override {
    if (!renderer || type_ == 0) return false;
    if (type_ == c_lMetaSvg) return DrawRasterOnRenderer(renderer, x, y, w, h);
    // The font manager is made once and outlives Close, so later files loaded into this object
    // reuse it.
    if (fonts_ && !fontManager_) fontManager_.reset(fonts_->GenerateFontManager());
    NSPictorMeta::Painter painter(renderer, frame_, x, y, w, h, fontManager_.get());
    if (type_ == c_lMetaWmf) NSPictorMeta::PlayWmf(bytes_.data(), bytes_.size(), frame_, painter);
    else NSPictorMeta::PlayEmf(bytes_.data(), bytes_.size(), frame_, painter);
    // Lifts the clips the records left behind, so they don't cut what the caller draws next.
    painter.EndPlayback();
    return true;
  }
  // Values below 1, and NaN, keep the earlier resolution. It matters only to DrawRasterOnRenderer;
  // the Convert methods get their size in pixels.
  void SetRasterResolution(double dpi) override {
    if (dpi >= 1) dpi_ = dpi;
  }
  void ConvertToRaster(const wchar_t* path, unsigned int type, int width, int height) override;
  Aggplus::CImage* ConvertToImage(int width, int height) override;
  void Close() override {
    bytes_.clear();
    svg_.reset();
    type_ = 0;
    frame_ = {};
  }

 private:
  // The format check alone is not enough: the matching reader must also yield a frame. The members
  // are set only after that, and the bytes are moved last because the readers work on them.
  bool Load(std::vector<uint8_t> bytes) {
    const int format = CImageFileFormatChecker::FormatOfBuffer(bytes.data(), bytes.size());
    NSPictorMeta::Rect frame;
    if (format == c_nImageFormatWmf && NSPictorMeta::ReadWmfFrame(bytes.data(), bytes.size(), frame))
      type_ = c_lMetaWmf;
    else if (format == c_nImageFormatEmf && NSPictorMeta::ReadEmfFrame(bytes.data(), bytes.size(), frame))
      type_ = c_lMetaEmf;
    else if (format == c_nImageFormatSvg && LoadSvg(bytes, frame))
      type_ = c_lMetaSvg;
    else
      return false;
    frame_ = frame;
    bytes_ = std::move(bytes);
    return true;
  }
  // The picture reaches svg_ only once it has parsed. Its frame starts at (0, 0) and has the SVG's
  // own size.
  bool LoadSvg(const std::vector<uint8_t>& bytes, NSPictorMeta::Rect& frame) {
    auto svg = std::make_unique<NSPictorSvg::SvgPicture>();
    if (!svg->Load(bytes.data(), bytes.size())) return false;
    frame = {0, 0, svg->Width(), svg->Height()};
    svg_ = std::move(svg);
    return true;
  }
  // The height for `width` (from the frame's aspect when not positive); false for a size
  // beyond the raster renderer's bounds.
  bool RasterSize(int width, int* height) const;
  // A new[] raster of the picture, width x height 32-bit pixels, on white or transparency;
  // null when it cannot be made.
  uint8_t* Rasterize(int width, int height, bool onWhite);
  bool DrawRasterOnRenderer(IRenderer* renderer, double x, double y, double w, double h);

  NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts_;
  NSPictor::GrObjectPtr<NSFonts::IFontManager> fontManager_;  // made from fonts_ when first drawn
  std::vector<uint8_t> bytes_;
  std::unique_ptr<NSPictorSvg::SvgPicture> svg_;
  int type_ = 0;
  NSPictorMeta::Rect frame_;
  double dpi_ = kDefaultRasterResolution;
};

bool CMetaFile::RasterSize(int width, int* height) const {
  if (type_ == 0 || width <= 0 || frame_.Width() <= 0 || frame_.Height() <= 0) return false;
  // A 400 x 300 frame at width 800 gets height 600. A very flat frame can round to 0, as 1000 x 1
  // does at width 100, and the test below then refuses it.
  if (*height <= 0) *height = int(std::lround(double(width) * frame_.Height() / frame_.Width()));
  const int32_t side = NSPictor::IPictorRenderer::kMaxFrameSide;
  return *height > 0 && width <= side && *height <= side &&
         uint64_t(width) * uint64_t(*height) <= NSPictor::IPictorRenderer::kMaxPixels;
}

// The size must already have passed RasterSize, which keeps this product bounded. The caller takes
// over the returned array.
uint8_t* CMetaFile::Rasterize(int width, int height, bool onWhite) {
  auto* pixels = new (std::nothrow) uint8_t[size_t(width) * size_t(height) * 4];
  if (!pixels) return nullptr;
  if (type_ == c_lMetaSvg) {
    if (svg_->Render(pixels, width, height, 4 * width, onWhite)) return pixels;
    delete[] pixels;
    return nullptr;
  }
  CBgraFrame frame;
  frame.AttachPixels(pixels, width, height);
  NSPictor::GrObjectPtr<NSPictor::IPictorRenderer> renderer(NSPictor::Create());
  // At 96 pixels to 25.4 mm, 960 pixels become 254 mm, so a drawing of this size in millimetres
  // fills the frame exactly.
  const double widthMm = width * 25.4 / 96, heightMm = height * 25.4 / 96;
  renderer->put_Width(widthMm);
  renderer->put_Height(heightMm);
  if (!renderer->CreateFromBgraFrame(&frame)) return nullptr;
  renderer->Clear(0xFFFFFF, onWhite ? 255 : 0);
  // Only WMF and EMF get here. An SVG has returned above, which keeps DrawRasterOnRenderer, itself
  // a caller of this method through ConvertToImage, from recursing.
  DrawOnRenderer(renderer.get(), 0, 0, widthMm, heightMm);
  renderer->Finish();
  // Detaching hands the pixels on to the caller instead of letting them go with the local frame.
  return frame.DetachData();
}

// The raster is on white. A height that is not positive is filled in from the aspect by
// RasterSize, and a failure on the way here ends the call without a file.
void CMetaFile::ConvertToRaster(const wchar_t* path, unsigned int type, int width, int height) {
  if (!path || !RasterSize(width, &height)) return;
  uint8_t* pixels = Rasterize(width, height, true);
  if (!pixels) return;
  CBgraFrame frame;
  frame.AttachPixels(pixels, width, height);
  frame.SaveFile(path, type);
}

// Unlike ConvertToRaster, this keeps the background transparent, so the image can be laid over
// other drawing.
Aggplus::CImage* CMetaFile::ConvertToImage(int width, int height) {
  if (!RasterSize(width, &height)) return nullptr;
  uint8_t* pixels = Rasterize(width, height, false);
  if (!pixels) return nullptr;
  auto* image = new Aggplus::CImage();
  image->Create(pixels, uint32_t(width), uint32_t(height), 4 * width);
  return image;
}

bool CMetaFile::DrawRasterOnRenderer(IRenderer* renderer, double x, double y, double w, double h) {
  // Pixels of the drawn size at the resolution, fewer when the raster would be too large.
  double columns = std::max(1.0, std::fabs(w) / 25.4 * dpi_);
  double rows = std::max(1.0, std::fabs(h) / 25.4 * dpi_);
  if (columns * rows > kLargestDrawnRaster) {
    // Both sides shrink by the same factor, which keeps the aspect: 508 mm square at 300 dpi is
    // 6000 x 6000 pixels, and the factor of about 0.683 brings it to about 4096 x 4096.
    const double shrink = std::sqrt(kLargestDrawnRaster / (columns * rows));
    columns *= shrink;
    rows *= shrink;
  }
  const double side = NSPictor::IPictorRenderer::kMaxFrameSide;
  // Clamping happens in double, before the conversion to int, so a huge size cannot overflow. A
  // very thin picture still gets one pixel.
  int width = int(std::max(1.0, std::min(std::floor(columns), side)));
  int height = int(std::max(1.0, std::min(std::floor(rows), side)));
  const NSPictor::GrObjectPtr<Aggplus::CImage> image(ConvertToImage(width, height));
  if (!image) return false;
  // The image is stretched over the requested box, so a reduced raster costs sharpness but not
  // size.
  renderer->DrawImage(image.get(), x, y, w, h);
  return true;
}

}  // namespace

IMetaFile* Create(NSFonts::IApplicationFonts* fonts) { return new CMetaFile(fonts); }

}  // namespace MetaFile
