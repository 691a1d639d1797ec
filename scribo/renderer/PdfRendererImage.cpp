// CPdfRenderer: pictures as image XObjects (JPEG with a soft mask of their alpha, JPEG and
// JPEG 2000 files as they stand, 1-bit pictures through JBIG2), their placement, and
// pictures fetched from addresses when the caller allows it.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/Document.h"
#include "document/Image.h"
#include "document/Pages.h"
#include "netreach/FileDownloader.h"
#include "pictor/BgraFrame.h"
#include "pictor/Image.h"
#include "pictor/ImageFileFormatChecker.h"
#include "pictor/Jbig2.h"
#include "pictor/PictureInfo.h"
#include "renderer/PathCommands_p.h"
#include "scribo/PdfRenderer.h"
#include "tessel/File.h"

using ScriboRenderer::kPointsPerMm;

namespace {

// Below this alpha a pixel is white in PDF/A mode, which has no soft masks.
constexpr uint8_t kPdfAOpaqueFrom = 32;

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
  const NSNetwork::CDownloadOutcome outcome = NSNetwork::DownloadFile(
      NSFile::CUtf8Converter::GetUtf8StringFromUnicode(address), target);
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
                                              bool temporary) {
  CImageFileFormatChecker checker;
  const int format = checker.isImageFile(path) ? checker.eFileType : c_nImageFormatUnknown;
  if (format == c_nImageFormatJpeg || format == c_nImageFormatJp2) {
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
    *width = info.width;
    *height = info.height;
    return image->IsIndirect() ? image : nullptr;
  }
  // Metafiles need a metafile reader, which this build does not have.
  if (CImageFileFormatChecker::IsMetafile(format)) return nullptr;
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
                             const double& h) {
  FlushCommands();
  if (!IsPageValid() || !image) return 0;
  auto* picture = dynamic_cast<Aggplus::CImage*>(image);
  if (!picture) return 1;
  return DrawImageWithAlpha(picture, x, y, w, h, 255);
}

long CPdfRenderer::DrawImageFromFile(const std::wstring& path, const double& x, const double& y,
                                     const double& w, const double& h,
                                     const unsigned char& alpha) {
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
  } else if (!CImageFileFormatChecker::IsMetafile(format)) {
    // Metafiles need a metafile reader, which this build does not have.
    Aggplus::CImage picture(file);
    answer = DrawImageWithAlpha(&picture, x, y, w, h, alpha);
  }
  if (!downloaded.empty()) NSFile::CFileBinary::Remove(downloaded);
  return answer;
}

long CPdfRenderer::DrawImage1bpp(NSImages::CPixJbig2* pix, const unsigned int& width,
                                 const unsigned int& height, const double& x, const double& y,
                                 const double& w, const double& h) {
  FlushCommands();
  if (!IsPageValid() || !pix || pix->GetWidth() != width || pix->GetHeight() != height) return 0;
  Scribo::CImageDict* image = m_pDocument->CreateImage();
  if (!image) return 0;
  image->LoadBW(pix, int(width), int(height));
  if (image->IsIndirect()) PlaceImage(image, x, y, w, h);
  return 0;
}

long CPdfRenderer::DrawImageWith1bppMask(IGrObject* image, NSImages::CPixJbig2* pix,
                                         const unsigned int& width, const unsigned int& height,
                                         const double& x, const double& y, const double& w,
                                         const double& h) {
  FlushCommands();
  if (!IsPageValid() || !pix || !image || pix->GetWidth() != width || pix->GetHeight() != height)
    return 0;
  Scribo::CImageDict* dict = LoadImage(dynamic_cast<Aggplus::CImage*>(image), 255);
  if (!dict) return 0;
  dict->LoadMask(pix, int(width), int(height));
  PlaceImage(dict, x, y, w, h);
  return 0;
}
