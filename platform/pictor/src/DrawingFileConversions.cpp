// The drawing documents' base conversions: a page through the raster renderer into pixels
// or a picture file.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "pictor/BgraFrame.h"
#include "pictor/GrObjectPtr.h"
#include "pictor/IDovoviDrawingFile.h"
#include "pictor/PagePixels.h"
#include "pictor/PictorRenderer.h"

namespace {

using NSPictor::IPictorRenderer;

bool RasterAllowed(int width, int height) {
  return width > 0 && height > 0 && width <= IPictorRenderer::kMaxPageSide &&
         height <= IPictorRenderer::kMaxPageSide &&
         uint64_t(width) * uint64_t(height) <= IPictorRenderer::kMaxPixels;
}

struct Band {
  int left, top, width, height;
};

// The page drawn over the background into one band of the page's pixels (page size in
// millimetres); false when the raster renderer cannot take it.
bool DrawBand(IDovoviDrawingFile* file, int page, double widthMm, double heightMm, uint8_t* pixels,
              int width, int height, const Band& band, int backgroundColour, bool withAlpha) {
  CBgraFrame frame;
  frame.AttachPixels(pixels + (size_t(band.top) * size_t(width) + size_t(band.left)) * 4,
                     band.width, band.height);
  frame.put_Stride(4 * width);
  const NSPictor::GrObjectPtr<IPictorRenderer> renderer(NSPictor::Create());
  renderer->put_Width(widthMm);
  renderer->put_Height(heightMm);
  bool drawn = renderer->CreateFromBgraBand(&frame, width, height, band.left, band.top);
  if (drawn) {
    renderer->Clear(backgroundColour & 0xFFFFFF, withAlpha ? 0 : 255);
    file->DrawPageOnRenderer(renderer.get(), page, nullptr);
    renderer->Finish();
  }
  frame.DetachData();  // the pixels stay the caller's
  return drawn;
}

}  // namespace

bool NSPictor::DrawPagePixels(IDovoviDrawingFile* file, int page, uint8_t* pixels, int width,
                              int height, int backgroundColour, bool withAlpha,
                              double dotsPerInch) {
  if (!pixels || !RasterAllowed(width, height)) return false;
  // A page that does not exist leaves the size alone (the readers' contract), so the page
  // count, which a long document may have to make, is not needed.
  double pageWidth = 0, pageHeight = 0, dpiX = 72, dpiY = 72;
  file->GetPageInfo(page, &pageWidth, &pageHeight, &dpiX, &dpiY);
  if (!(pageWidth > 0) || !(pageHeight > 0) || !(dpiX > 0) || !(dpiY > 0)) return false;
  double widthMm = pageWidth / dpiX * 25.4, heightMm = pageHeight / dpiY * 25.4;
  // The raster's extent at the resolution asked: the page, drawn at its own size in
  // millimetres, lies at that scale from the top left.
  if (dotsPerInch > 0 && std::isfinite(dotsPerInch)) {
    widthMm = width / dotsPerInch * 25.4;
    heightMm = height / dotsPerInch * 25.4;
  }
  // A raster wider or taller than a frame may be is drawn in bands of 2^14 pixels a side,
  // the whole page each time.
  const int side =
      width <= IPictorRenderer::kMaxFrameSide && height <= IPictorRenderer::kMaxFrameSide
          ? std::max(width, height)
          : 1 << 14;
  for (int top = 0; top < height; top += side)
    for (int left = 0; left < width; left += side) {
      const Band band{left, top, std::min(side, width - left), std::min(side, height - top)};
      if (!DrawBand(file, page, widthMm, heightMm, pixels, width, height, band, backgroundColour,
                    withAlpha))
        return false;
    }
  return true;
}

namespace {

// The page drawn into new pixels (see DrawPagePixels), turned upside down when asked; the
// caller frees them with delete[].
unsigned char* PagePixels(IDovoviDrawingFile* file, int page, int width, int height, bool flip,
                          int backgroundColour, bool withAlpha, double dotsPerInch) {
  if (!RasterAllowed(width, height)) return nullptr;
  const size_t bytes = size_t(width) * size_t(height) * 4;
  std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[bytes]);
  if (!pixels || !NSPictor::DrawPagePixels(file, page, pixels.get(), width, height,
                                           backgroundColour, withAlpha, dotsPerInch))
    return nullptr;
  if (flip) {
    const size_t stride = size_t(width) * 4;
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(pixels.get() + size_t(top) * stride, pixels.get() + size_t(top + 1) * stride,
                       pixels.get() + size_t(bottom) * stride);
  }
  return pixels.release();
}

}  // namespace

unsigned char* DovoviConvertToPixels(IDovoviDrawingFile* file, int page, int width, int height,
                                     bool flip, int backgroundColour, bool withAlpha) {
  return PagePixels(file, page, width, height, flip, backgroundColour, withAlpha, 0);
}

void DovoviConvertToRaster(IDovoviDrawingFile* file, int page, const std::wstring& path, int format,
                           int width, int height, bool flip, int backgroundColour, bool withAlpha) {
  double pageWidth = 0, pageHeight = 0, dpiX = 72, dpiY = 72;
  file->GetPageInfo(page, &pageWidth, &pageHeight, &dpiX, &dpiY);
  if (!(pageWidth > 0) || !(pageHeight > 0)) return;  // no such page
  // The page's own size: whole pixels, the page at its own scale in them (the rest of a last
  // row or column it covers in part is left to the background).
  const double dotsPerInch = width <= 0 && height <= 0 && dpiX == dpiY ? dpiX : 0;
  if (width <= 0) width = int(std::min(std::ceil(pageWidth - 0.01), double(INT_MAX)));
  if (height <= 0) height = int(std::min(std::ceil(pageHeight - 0.01), double(INT_MAX)));
  unsigned char* pixels =
      PagePixels(file, page, width, height, flip, backgroundColour, withAlpha, dotsPerInch);
  if (!pixels) return;
  CBgraFrame frame;
  frame.AttachPixels(pixels, width, height);
  frame.SaveFile(path, uint32_t(format));
}
