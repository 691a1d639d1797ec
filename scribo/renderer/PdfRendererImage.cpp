// CPdfRenderer: pictures as image XObjects (JPEG, or Flate when small or of few colours,
// with a soft mask of their alpha; JPEG and JPEG 2000 files as they stand, 1-bit pictures
// through JBIG2), metafile pictures (WMF and EMF drawn as their records, or rastered; SVG
// rastered), their placement, and pictures fetched from addresses when the caller allows it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/Document.h"
#include "document/Image.h"
#include "document/Pages.h"
#include "objects/HeldFile.h"
#include "netreach/FileDownloader.h"
#include "pictor/BgraFrame.h"
#include "pictor/GrObjectPtr.h"
#include "pictor/Image.h"
#include "pictor/ImageFileFormatChecker.h"
#include "pictor/Jbig2.h"
#include "pictor/MetaFile.h"
#include "pictor/PictureInfo.h"
#include "renderer/PathCommands_p.h"
#include "scribo/PdfRenderer.h"
#include "tessel/File.h"
#include "renderer/Guarded_p.h"

using ScriboRenderer::kPointsPerMm;

namespace {

// Below this alpha a pixel is white in PDF/A mode, which has no soft masks.
constexpr uint8_t kPdfAOpaqueFrom = 32;
// Pictures of at most this many pixels, or of at most kLosslessColours colours, are kept
// losslessly (Flate): JPEG's blocks and halved colour resolution smear small and
// flat-coloured pictures and save little on them.
constexpr uint64_t kLosslessPixels = 64 * 64;
constexpr size_t kLosslessColours = 256;
// Metafile pictures that are not drawn as their records are rastered at this resolution of
// their drawn width (at least 10 mm or 10 points wide), in at most kMetafileRasterPixels.
constexpr double kMetafileDpi = 300;
constexpr double kMetafileRasterPixels = double(1 << 24);

using MetafilePtr = NSPictor::GrObjectPtr<MetaFile::IMetaFile>;
using ImagePtr = NSPictor::GrObjectPtr<Aggplus::CImage>;

MetafilePtr OpenMetafile(const std::wstring& path, NSFonts::IApplicationFonts* fonts) {
  MetafilePtr meta(MetaFile::Create(fonts));
  if (!meta->LoadFromFile(path.c_str())) return MetafilePtr(nullptr);
  return meta;
}

// The metafile rastered onto transparency, `inches` wide at kMetafileDpi (fewer pixels when
// the raster would be too large); null when it cannot be made.
ImagePtr RasterMetafile(MetaFile::IMetaFile* meta, double inches) {
  double x = 0, y = 0, w = 0, h = 0;
  meta->GetBounds(&x, &y, &w, &h);
  if (!(w > 0) || !(h > 0)) return ImagePtr(nullptr);
  double width = std::floor(inches * kMetafileDpi);
  const double height = width * h / w;
  if (width * height > kMetafileRasterPixels) width = std::floor(std::sqrt(kMetafileRasterPixels * w / h));
  width = std::clamp(width, 1.0, double(1 << 16));
  return ImagePtr(meta->ConvertToImage(int(width), -1));
}

bool IsIdentity(const CPdfRenderer::CTransform& t) {
  return std::fabs(t.m11 - 1) < 1e-9 && std::fabs(t.m12) < 1e-9 && std::fabs(t.m21) < 1e-9 &&
         std::fabs(t.m22 - 1) < 1e-9 && std::fabs(t.dx) < 1e-9 && std::fabs(t.dy) < 1e-9;
}

// A tight copy of the picture's rows in their stored order, with the matte applied: white
// for every pixel whose alpha is below `whiteBelow`.
std::vector<uint8_t> MattedCopy(const Aggplus::CImage& image, uint32_t width, uint32_t height,
                                unsigned whiteBelow, bool* transparent) {
  const int64_t stride = image.GetStride();
  const size_t row = size_t(4) * width;
  std::vector<uint8_t> pixels(row * height);
  *transparent = false;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* source = image.GetData() + (stride < 0 ? -stride : stride) * int64_t(y);
    uint8_t* target = pixels.data() + row * y;
    std::memcpy(target, source, row);
    for (size_t x = 0; x < row; x += 4) {
      if (target[x + 3] < 255) *transparent = true;
      if (target[x + 3] < whiteBelow) std::memset(target + x, 255, 3);
    }
  }
  return pixels;
}

// Whether the picture (4-byte pixels, alpha ignored) is small or has few colours.
bool WantsLossless(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height) {
  if (uint64_t(width) * height <= kLosslessPixels) return true;
  std::unordered_set<uint32_t> colours;
  for (size_t at = 0; at + 3 < pixels.size(); at += 4) {
    colours.insert(uint32_t(pixels[at]) | uint32_t(pixels[at + 1]) << 8 | uint32_t(pixels[at + 2]) << 16);
    if (colours.size() > kLosslessColours) return false;
  }
  return true;
}

// Red-green-blue samples, top row first, of 4-byte blue-green-red pixels stored in rows
// from the bottom when `bottomUp`.
std::vector<uint8_t> RgbRows(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, bool bottomUp) {
  std::vector<uint8_t> rgb;
  rgb.reserve(size_t(3) * width * height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels.data() + size_t(4) * width * (bottomUp ? height - 1 - y : y);
    for (uint32_t x = 0; x < width; ++x) {
      rgb.push_back(row[4 * x + 2]);
      rgb.push_back(row[4 * x + 1]);
      rgb.push_back(row[4 * x]);
    }
  }
  return rgb;
}

bool IsAddress(const std::wstring& path) {
  for (const wchar_t* scheme : {L"www.", L"http://", L"ftp://", L"https://"}) {
    const size_t at = path.find(scheme);
    if (at != std::wstring::npos && at <= 2) return true;
  }
  return false;
}

// A file about to be deleted cannot be read when the document is written: its bytes are
// copied now.
void LoadFileInMemory(Scribo::CImageDict* image, const std::wstring& path, int format,
                      const NSImages::CPictureInfo& info) {
  std::vector<uint8_t> bytes;
  if (!NSFile::CFileBinary::ReadAllBytes(path, bytes) || bytes.empty()) return;
  if (format == c_nImageFormatJpeg)
    image->LoadJpeg(bytes.data(), bytes.size(), info.width, info.height, info.grey);
  else
    image->LoadJpx(bytes.data(), bytes.size(), info.width, info.height);
}

}  // namespace

std::wstring CPdfRenderer::GetDownloadFile(const std::wstring& path) {
  if (!m_bDownloadAllowed || !IsAddress(path)) return std::wstring();
  const std::wstring target = GetTempFile();
  if (target.empty()) return std::wstring();
  std::wstring address = path.substr(path.find_first_not_of(L' '));
  if (address.rfind(L"www.", 0) == 0) address = L"http://" + address;
  // A document's picture is a fetch nobody chose: it keeps the bounds of such fetches.
  const NSNetwork::CDownloadOutcome outcome =
      NSNetwork::DownloadFile(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(address), target,
                              NSNetwork::UnchosenDownloadOptions());
  if (outcome.result == NSNetwork::EDownloadResult::Done) return target;
  NSFile::CFileBinary::Remove(target);
  return std::wstring();
}

// The caller's pixels are never written: the matte goes into a copy.
Scribo::CImageDict* CPdfRenderer::LoadImage(Aggplus::CImage* image, unsigned char alpha) {
  if (!image || !image->GetData() || image->GetLastStatus() != Aggplus::Ok) return nullptr;
  const uint32_t width = image->GetWidth(), height = image->GetHeight();
  if (width == 0 || height == 0) return nullptr;
  const bool pdfa = m_pDocument->IsPDFA();
  bool transparent = false;
  std::vector<uint8_t> pixels =
      MattedCopy(*image, width, height, pdfa ? kPdfAOpaqueFrom : 1, &transparent);
  const bool bottomUp = image->GetStride() < 0;

  if (WantsLossless(pixels, width, height)) {
    Scribo::CImageDict* dict = m_pDocument->CreateImage();
    if (!dict) return nullptr;
    if (transparent || alpha != 255)
      dict->LoadSMaskFromBGRA(pixels.data(), int(width), int(height), alpha, bottomUp);
    const std::vector<uint8_t> rgb = RgbRows(pixels, width, height, bottomUp);
    dict->LoadRaw(rgb.data(), rgb.size(), int(width), int(height));
    return dict->IsIndirect() ? dict : nullptr;
  }

  CBgraFrame frame;
  auto* copy = new uint8_t[pixels.size()];
  std::memcpy(copy, pixels.data(), pixels.size());
  frame.put_Data(copy);
  frame.put_Width(int32_t(width));
  frame.put_Height(int32_t(height));
  frame.put_Stride(bottomUp ? -int32_t(4 * width) : int32_t(4 * width));
  frame.SetJpegQuality(85);
  uint8_t* jpeg = nullptr;
  int size = 0;
  if (!frame.Encode(jpeg, size, c_nImageFormatJpeg)) return nullptr;
  std::unique_ptr<uint8_t[]> owned(jpeg);

  Scribo::CImageDict* dict = m_pDocument->CreateImage();
  if (!dict) return nullptr;
  if (transparent || alpha != 255)
    dict->LoadSMaskFromBGRA(pixels.data(), int(width), int(height), alpha, bottomUp);
  dict->LoadJpeg(jpeg, size_t(size), int(width), int(height), false);
  return dict->IsIndirect() ? dict : nullptr;
}

Scribo::CImageDict* CPdfRenderer::LoadTexture(const std::wstring& path, int* width, int* height,
                                              bool temporary, double metafileWidth) {
  CImageFileFormatChecker checker;
  const int format = checker.isImageFile(path) ? checker.eFileType : c_nImageFormatUnknown;
  if (format == c_nImageFormatJpeg || format == c_nImageFormatJp2) {
    // Held before its size is read, and checked after, so that the size and the bytes saved
    // come from one file.
    std::shared_ptr<Scribo::CHeldFile> held =
        temporary ? nullptr : m_pDocument->PinPicture(path);
    if (!temporary && !held) return nullptr;
    NSImages::CPictureInfo info;
    if (!NSImages::ReadPictureInfo(path, &info)) return nullptr;
    Scribo::CImageDict* image = m_pDocument->CreateImage();
    if (!image) return nullptr;
    if (temporary)
      LoadFileInMemory(image, path, format, info);
    else if (format == c_nImageFormatJpeg)
      image->LoadJpeg(path, info.width, info.height, info.grey);
    else
      image->LoadJpx(path, info.width, info.height);
    if (held && !held->IsAt(path)) return nullptr;  // changed while it was being read
    *width = info.width;
    *height = info.height;
    return image->IsIndirect() ? image : nullptr;
  }
  if (CImageFileFormatChecker::IsMetafile(format)) {
    MetafilePtr meta = OpenMetafile(path, m_pAppFonts);
    ImagePtr picture = meta ? RasterMetafile(meta.get(), std::max(metafileWidth, 10.0) / 72)
                            : ImagePtr(nullptr);
    if (!picture) return nullptr;
    // The size of the drawn width at 96 dpi, so that a tile is as wide as what it fills.
    *width = int(std::max(metafileWidth, 10.0) * 96 / 72);
    *height = int(double(*width) * picture->GetHeight() / picture->GetWidth());
    return LoadImage(picture.get(), 255);
  }
  Aggplus::CImage picture(path);
  *width = int(picture.GetWidth());
  *height = int(picture.GetHeight());
  return LoadImage(&picture, 255);
}

void CPdfRenderer::PlaceImage(Scribo::CImageDict* image, double x, double y, double w,
                              double h) {
  m_pPage->GrSave();
  UpdateTransform();
  m_pPage->DrawImage(image, MmToPt(x), (m_dPageHeight - y - h) * kPointsPerMm, MmToPt(w),
                     MmToPt(h));
  m_pPage->GrRestore();
}

long CPdfRenderer::DrawImageWithAlpha(Aggplus::CImage* image, double x, double y, double w,
                                      double h, unsigned char alpha) {
  Scribo::CImageDict* dict = LoadImage(image, alpha);
  if (!dict) return 1;
  PlaceImage(dict, x, y, w, h);
  return 0;
}

long CPdfRenderer::DrawImage(IGrObject* image, const double& x, const double& y, const double& w,
                             const double& h) try {
  FlushCommands();
  if (!IsPageValid() || !image) return 0;
  auto* picture = dynamic_cast<Aggplus::CImage*>(image);
  if (!picture) return 1;
  return DrawImageWithAlpha(picture, x, y, w, h, 255);
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::DrawImageFromFile(const std::wstring& path, const double& x, const double& y,
                                     const double& w, const double& h,
                                     const unsigned char& alpha) try {
  FlushCommands();
  if (!IsPageValid()) return 0;
  const std::wstring downloaded = GetDownloadFile(path);
  const std::wstring& file = downloaded.empty() ? path : downloaded;
  CImageFileFormatChecker checker;
  const int format = checker.isImageFile(file) ? checker.eFileType : c_nImageFormatUnknown;
  long answer = 1;
  if (format == c_nImageFormatJpeg || format == c_nImageFormatJp2) {
    // Compressed pictures go in as they stand, as textures do; JPEG 2000 could not be
    // decoded here anyway. A downloaded file is read before it is deleted below.
    int width = 0, height = 0;
    Scribo::CImageDict* image = LoadTexture(file, &width, &height, !downloaded.empty());
    if (image) {
      if (alpha != 255) image->AddTransparency(alpha);
      PlaceImage(image, x, y, w, h);
      answer = 0;
    }
  } else if (CImageFileFormatChecker::IsMetafile(format)) {
    answer = DrawMetafile(file, x, y, w, h, alpha);
  } else {
    Aggplus::CImage picture(file);
    answer = DrawImageWithAlpha(&picture, x, y, w, h, alpha);
  }
  if (!downloaded.empty()) NSFile::CFileBinary::Remove(downloaded);
  return answer;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

// WMF and EMF pictures drawn opaque under no transform are played as their records, so that
// they stay sharp; others, and SVG pictures, are rastered at 300 dpi of the drawn width.
long CPdfRenderer::DrawMetafile(const std::wstring& path, double x, double y, double w, double h,
                                unsigned char alpha) {
  MetafilePtr meta = OpenMetafile(path, m_pAppFonts);
  if (!meta) return 1;
  if (alpha == 255 && meta->GetType() != MetaFile::c_lMetaSvg && IsIdentity(m_oTransform)) {
    PlayMetafile(meta.get(), x, y, w, h);
    return 0;
  }
  ImagePtr picture = RasterMetafile(meta.get(), std::max(w, 10.0) / 25.4);
  return picture ? DrawImageWithAlpha(picture.get(), x, y, w, h, alpha) : 1;
}

// The records set pens, brushes, fonts, transforms and clips of their own: the caller's are
// put back afterwards, and the picture's clips (even a reset) never reach the caller's.
void CPdfRenderer::PlayMetafile(MetaFile::IMetaFile* meta, double x, double y, double w,
                                double h) {
  const CPenState pen = m_oPen;
  const CBrushState brush = m_oBrush;
  const CFontState font = m_oFont;
  const long clipMode = m_lClipMode;
  const int clipDepth = m_nClipDepth;
  m_pPage->GrSave();
  m_nClipDepth = 0;
  meta->DrawOnRenderer(this, x, y, w, h);
  FlushCommands();
  for (; m_nClipDepth > 0; --m_nClipDepth) m_pPage->GrRestore();
  m_pPage->GrRestore();
  m_nClipDepth = clipDepth;
  m_oPen = pen;
  m_oBrush = brush;
  m_oFont = font;
  m_bNeedUpdateTextFont = true;
  m_lClipMode = clipMode;
  m_oTransform = CTransform();
  m_oPath.Clear();
}

long CPdfRenderer::DrawImage1bpp(NSImages::CPixJbig2* pix, const unsigned int& width,
                                 const unsigned int& height, const double& x, const double& y,
                                 const double& w, const double& h) try {
  FlushCommands();
  if (!IsPageValid() || !pix || pix->GetWidth() != width || pix->GetHeight() != height) return 0;
  Scribo::CImageDict* image = m_pDocument->CreateImage();
  if (!image) return 0;
  image->LoadBW(pix, int(width), int(height));
  if (image->IsIndirect()) PlaceImage(image, x, y, w, h);
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::DrawImageWith1bppMask(IGrObject* image, NSImages::CPixJbig2* pix,
                                         const unsigned int& width, const unsigned int& height,
                                         const double& x, const double& y, const double& w,
                                         const double& h) try {
  FlushCommands();
  if (!IsPageValid() || !pix || !image || pix->GetWidth() != width || pix->GetHeight() != height)
    return 0;
  Scribo::CImageDict* dict = LoadImage(dynamic_cast<Aggplus::CImage*>(image), 255);
  if (!dict) return 0;
  dict->LoadMask(pix, int(width), int(height));
  PlaceImage(dict, x, y, w, h);
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
