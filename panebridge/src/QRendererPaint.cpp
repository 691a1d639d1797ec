// The Qt printing renderer: fills, strokes and pictures.
#include <panebridge/QRenderer.h>

#include <panebridge/QKelPrinterContext.h>

#include <pictor/Image.h>
#include <pictor/PictureFile.h>

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace NSQRenderer {
namespace {

QColor ColorOf(long color, long alpha) {
  return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF),
                int(alpha & 0xFF));
}

// Pixels across a metafile picture is rastered to before it is drawn.
constexpr int kMetafileRasterWidth = 1000;

// A copy of the picture's pixels as a top-down ARGB32 image; null for a picture whose rows
// are shorter than its width.
QImage CopyOf(const Aggplus::CImage& picture) {
  const uint32_t width = picture.GetWidth(), height = picture.GetHeight();
  const int32_t stride = picture.GetStride();
  const uint64_t row = uint64_t(width) * 4;
  if (!picture.GetData() || width == 0 || height == 0 || uint64_t(std::llabs(stride)) < row)
    return QImage();
  QImage copy(int(width), int(height), QImage::Format_ARGB32);
  if (copy.isNull()) return copy;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* from = picture.GetData() + uint64_t(y) * uint64_t(std::llabs(stride));
    const int target = stride > 0 ? int(y) : int(height - 1 - y);
    std::memcpy(copy.scanLine(target), from, row);
  }
  return copy;
}

void FreePicture(void* picture) {
  static_cast<Aggplus::CImage*>(picture)->Release();
}

// Texture tiles a fill draws at most; a fill needing more uses Qt's own texture brush.
constexpr double kMaxTextureTiles = 4096;

// Fills the path with the texture repeated on the grid that `place` maps texels onto. Qt's PDF
// output drops a brush's own transform on texture fills, so the placement always goes into
// the painter's transform, which every paint device keeps: the tiles are drawn as pictures
// clipped to the path, or, for more tiles than that, the path is filled in texel space with
// an untransformed texture brush.
void PaintTiles(QPainter& painter, const QPainterPath& path, const QImage& texture,
                const QTransform& place) {
  const double w = texture.width(), h = texture.height();
  bool invertible = false;
  const QTransform back = place.inverted(&invertible);
  if (!invertible || path.isEmpty() || texture.isNull()) return;
  // The path's bounds in texels, widened to whole tiles.
  const QRectF texels = back.mapRect(path.boundingRect());
  const double left = std::floor(texels.left() / w), top = std::floor(texels.top() / h);
  const double right = std::ceil(texels.right() / w), bottom = std::ceil(texels.bottom() / h);
  if (!std::isfinite(left + top + right + bottom)) return;
  const double columns = std::max(1.0, right - left), rows = std::max(1.0, bottom - top);
  painter.save();
  if (columns * rows > kMaxTextureTiles) {
    painter.setTransform(place, true);
    painter.fillPath(back.map(path), QBrush(texture));
    painter.restore();
    return;
  }
  painter.setClipPath(path, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  painter.setTransform(place, true);
  // Tile edges fall between device pixels; smoothed, each would let the paper show through
  // where two tiles meet. The clip still shapes the fill's outline.
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (double row = top; row < top + rows; ++row)
    for (double column = left; column < left + columns; ++column)
      painter.drawImage(QRectF(column * w, row * h, w, h), texture);
  painter.restore();
}

}  // namespace

void CQRenderer::FillPath() {
  QPainter* painter = m_pContext->GetPainter();
  if (!painter->isActive()) return;
  if (m_brush.type == c_BrushTypeSolid) {
    painter->fillPath(m_path, QBrush(ColorOf(m_brush.color1, m_brush.alpha1)));
  } else if (m_brush.type == c_BrushTypeTexture) {
    FillWithTexture();
  }
  // Gradients and hatches are not drawn here: the probe sends their pages to a raster.
}

void CQRenderer::FillWithTexture() {
  QPainter* painter = m_pContext->GetPainter();
  std::unique_ptr<Aggplus::CImage> picture =
      NSPictor::DecodePictureFile(m_brush.texturePath, m_pFonts.get(), kMetafileRasterWidth);
  if (!picture) return;
  const int width = int(picture->GetWidth()), height = int(picture->GetHeight());
  const int32_t stride = picture->GetStride();
  if (std::llabs(stride) < int64_t(width) * 4 || std::llabs(stride) > INT32_MAX) return;
  // The texture shares the decoded pixels; Qt frees the picture when it lets go of them.
  Aggplus::CImage* shared = picture.release();
  const QImage texture(shared->GetData(), width, height, int(std::llabs(stride)),
                       QImage::Format_ARGB32, FreePicture, shared);
  QTransform flip;
  if (stride < 0) flip = QTransform(1, 0, 0, -1, 0, height);

  const QRectF box = m_path.boundingRect();
  const NSStructures::CBrushRect& r = m_brush.rect;
  bool placed = true;
  double a = 0, d = 0, c = 1, e = 1;
  if (m_brush.textureMode == 0) {
    if (r.enabled) {
      a = r.x, d = r.y, c = float(r.width / width), e = float(r.height / height);
    } else {
      a = box.left(), d = box.top(), c = box.width() / width, e = box.height() / height;
    }
  } else if (m_brush.textureMode == 1 || m_brush.textureMode == 2) {
    // Tiles at the picture's own size, 96 pixels to the inch.
    double dpiX = 96, dpiY = 96;
    get_DpiX(&dpiX);
    get_DpiY(&dpiY);
    c = dpiX / (m_coordTransform.m11() * 96);
    e = dpiY / (m_coordTransform.m22() * 96);
    if (r.enabled) a = r.x, d = r.y;
  } else {
    placed = false;
  }
  QTransform place = flip;
  if (placed) place = flip * QTransform(c, 0, 0, e, a, d);

  const bool translucent = m_brush.textureAlpha != 255;
  if (translucent) painter->setOpacity((m_brush.textureAlpha & 0xFF) / 255.0);
  PaintTiles(*painter, m_path, texture, place);
  if (translucent) painter->setOpacity(1);
}

void CQRenderer::StrokePath() {
  QPainter* painter = m_pContext->GetPainter();
  if (!painter->isActive()) return;
  double width = m_pen.size;
  if (width < 0.000001) {
    // One device pixel.
    const double det = std::fabs(m_coordTransform.determinant());
    width = det > 0 ? 1 / std::sqrt(det) : 0;
  }
  QPen pen(ColorOf(m_pen.color, m_pen.alpha));
  pen.setWidthF(float(width));
  switch (m_pen.dashStyle) {
    case 1: pen.setDashPattern({3, 1}); break;
    case 2: pen.setDashPattern({1, 1}); break;
    case 3: pen.setDashPattern({3, 1, 1, 1}); break;
    case 4: pen.setDashPattern({3, 1, 1, 1, 1, 1}); break;
    case c_DashStyleCustom:
      if (!m_pen.dashPattern.empty())
        pen.setDashPattern(QVector<qreal>(m_pen.dashPattern.begin(), m_pen.dashPattern.end()));
      break;
    default: break;
  }
  pen.setCapStyle(m_pen.startCap == 0   ? Qt::FlatCap
                  : m_pen.startCap == 1 ? Qt::SquareCap
                                        : Qt::RoundCap);
  pen.setJoinStyle(m_pen.join == 0 || m_pen.join == 3 ? Qt::MiterJoin
                   : m_pen.join == 1                  ? Qt::BevelJoin
                                                      : Qt::RoundJoin);
  if (pen.style() == Qt::CustomDashLine) pen.setDashOffset(m_pen.dashOffset);
  pen.setMiterLimit(m_pen.miterLimit);
  painter->strokePath(m_path, pen);
}

void CQRenderer::DrawPicture(const QImage& picture, double x, double y, double w, double h) {
  QPainter* painter = m_pContext->GetPainter();
  if (painter->isActive()) painter->drawImage(QRectF(x, y, w, h), picture);
}

long CQRenderer::DrawImage(IGrObject* image, const double& x, const double& y, const double& w,
                           const double& h) {
  auto* picture = dynamic_cast<Aggplus::CImage*>(image);
  if (!picture || picture->GetLastStatus() != Aggplus::Ok) return 1;
  const QImage copy = CopyOf(*picture);
  if (copy.isNull()) return 1;
  DrawPicture(copy, x, y, w, h);
  return 0;
}

long CQRenderer::DrawImageFromFile(const std::wstring& path, const double& x, const double& y,
                                   const double& w, const double& h,
                                   const unsigned char& alpha) {
  std::unique_ptr<Aggplus::CImage> picture =
      NSPictor::DecodePictureFile(path, m_pFonts.get(), kMetafileRasterWidth);
  if (!picture) return 1;
  const QImage copy = CopyOf(*picture);
  if (copy.isNull()) return 1;
  QPainter* painter = m_pContext->GetPainter();
  const bool translucent = alpha != 255 && painter->isActive();
  if (translucent) painter->setOpacity(alpha / 255.0);
  DrawPicture(copy, x, y, w, h);
  if (translucent) painter->setOpacity(1);
  return 0;
}

}  // namespace NSQRenderer
