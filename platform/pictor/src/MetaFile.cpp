// The metafile object: holds the file's bytes, tells WMF from EMF, and plays the records
// onto a renderer or into a raster.
#include "pictor/MetaFile.h"

#include <cmath>
#include <memory>
#include <new>

#include "MetafileRecords_p.h"
#include "pictor/BgraFrame.h"
#include "pictor/Fonts.h"
#include "pictor/GrObjectPtr.h"
#include "pictor/ImageFileFormatChecker.h"
#include "pictor/PictorRenderer.h"
#include "tessel/File.h"

namespace MetaFile {
namespace {

// Metafiles larger than this are not read.
constexpr size_t kLargestFile = size_t(256) << 20;

class CMetaFile final : public IMetaFile {
 public:
  explicit CMetaFile(NSFonts::IApplicationFonts* fonts) : fonts_(fonts) {
    if (fonts_) fonts_->AddRef();
  }
  ~CMetaFile() override {
    if (fonts_) fonts_->Release();
  }

  bool LoadFromFile(const wchar_t* path) override {
    Close();
    std::vector<uint8_t> bytes;
    if (!path || !NSFile::CFileBinary::ReadAllBytes(path, bytes, kLargestFile))
      return false;
    return Load(std::move(bytes));
  }
  bool LoadFromBuffer(const uint8_t* data, size_t size) override {
    Close();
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
    NSPictorMeta::Painter painter(renderer, frame_, x, y, w, h);
    if (type_ == c_lMetaWmf) NSPictorMeta::PlayWmf(bytes_.data(), bytes_.size(), frame_, painter);
    else NSPictorMeta::PlayEmf(bytes_.data(), bytes_.size(), frame_, painter);
    painter.EndPlayback();
    return true;
  }
  void ConvertToRaster(const wchar_t* path, unsigned int type, int width, int height) override;
  void Close() override {
    bytes_.clear();
    type_ = 0;
    frame_ = {};
  }

 private:
  bool Load(std::vector<uint8_t> bytes) {
    const int format = CImageFileFormatChecker::FormatOfBuffer(bytes.data(), bytes.size());
    NSPictorMeta::Rect frame;
    if (format == c_nImageFormatWmf && NSPictorMeta::ReadWmfFrame(bytes.data(), bytes.size(), frame))
      type_ = c_lMetaWmf;
    else if (format == c_nImageFormatEmf && NSPictorMeta::ReadEmfFrame(bytes.data(), bytes.size(), frame))
      type_ = c_lMetaEmf;
    else
      return false;
    frame_ = frame;
    bytes_ = std::move(bytes);
    return true;
  }

  NSFonts::IApplicationFonts* fonts_;
  std::vector<uint8_t> bytes_;
  int type_ = 0;
  NSPictorMeta::Rect frame_;
};

void CMetaFile::ConvertToRaster(const wchar_t* path, unsigned int type, int width, int height) {
  if (!path || type_ == 0 || width <= 0 || frame_.Width() <= 0 || frame_.Height() <= 0) return;
  if (height <= 0) height = int(std::lround(double(width) * frame_.Height() / frame_.Width()));
  if (height <= 0 || uint64_t(width) * uint64_t(height) > NSPictor::IPictorRenderer::kMaxPixels) return;
  const size_t bytes = size_t(width) * size_t(height) * 4;
  auto* pixels = new (std::nothrow) uint8_t[bytes];
  if (!pixels) return;
  CBgraFrame frame;
  frame.AttachPixels(pixels, width, height);
  NSPictor::GrObjectPtr<NSPictor::IPictorRenderer> renderer(NSPictor::Create());
  const double widthMm = width * 25.4 / 96, heightMm = height * 25.4 / 96;
  renderer->put_Width(widthMm);
  renderer->put_Height(heightMm);
  if (!renderer->CreateFromBgraFrame(&frame)) return;
  renderer->Clear(0xFFFFFF, 255);
  DrawOnRenderer(renderer.get(), 0, 0, widthMm, heightMm);
  renderer->Finish();
  frame.SaveFile(path, type);
}

}  // namespace

IMetaFile* Create(NSFonts::IApplicationFonts* fonts) { return new CMetaFile(fonts); }

}  // namespace MetaFile
