/*
 * Lets the core print through Qt, either on a printer owned here or on a paint device handed in by
 * the host. Painting runs between BeginPaint and EndPaint on one shared painter, which the native
 * renderer made here also draws with. Ready page rasters take another way, through BitBlt, which
 * works inside such a session or opens a short one of its own. Device sizes and margins are read
 * afresh from the chosen device on each call.
 */
#include <panebridge/QKelPrinterContext.h>

#include <panebridge/QRenderer.h>

#include "QuarterTurn.h"

#include <pictor/Fonts.h>
#include <pictor/MetafileToRenderer.h>

#include <QImage>
#include <QPageLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Rows of a raster drawn at once: a page raster is drawn band by band, so that the
// printer's engine never holds a whole page image twice.
constexpr int kBandRows = 100;

// Where a band lands: stretched by (sx, sy) about (x0, y0), edges on whole pixels.
struct BandPlacement {
  int x0, y0;
  double sx, sy;
  int MapX(int v) const { return int(std::lround(x0 + (v - x0) * sx)); }
  int MapY(int v) const { return int(std::lround(y0 + (v - y0) * sy)); }
  // QRect takes its second corner as inclusive, hence the -1. With y0 = 10 and sy = 1.5, rows 10
  // to 110 land on 10..159 and the next band starts at MapY(110) = 160, so neighbours neither
  // overlap nor leave a gap.
  QRect Map(int x, int y, int w, int h) const {
    return QRect(QPoint(MapX(x), MapY(y)), QPoint(MapX(x + w) - 1, MapY(y + h) - 1));
  }
};

// The void pointer must have been made from an IRenderer*, as GetNativeRenderer does; a pointer
// converted straight from the derived class could be misread here. A renderer of another kind
// gives null.
NSQRenderer::CQRenderer* QRendererOf(void* renderer) {
  return dynamic_cast<NSQRenderer::CQRenderer*>(static_cast<IRenderer*>(renderer));
}

}  // namespace

QKelPrinterContext::QKelPrinterContext(const QPrinterInfo& printerInfo,
                                       QPrinter::PrinterMode mode)
    : m_printer(std::make_unique<QPrinter>(printerInfo, mode)),
      m_painter(std::make_unique<QPainter>()) {
  UsePrinterDefaults(printerInfo);
}

QKelPrinterContext::QKelPrinterContext(QPrinter::PrinterMode mode)
    : m_printer(std::make_unique<QPrinter>(mode)), m_painter(std::make_unique<QPainter>()) {
  UsePrinterDefaults(QPrinterInfo::defaultPrinter());
}

// A QPrinter is created even when a device is handed in, because BitBlt asks it for the output
// file name in either case. The device is only pointed to, and must outlive any open painting,
// since the destructor still ends the painter on it.
QKelPrinterContext::QKelPrinterContext(QPagedPaintDevice* device)
    : m_printer(std::make_unique<QPrinter>(QPrinter::PrinterResolution)),
      m_painter(std::make_unique<QPainter>()),
      m_pDevice(device),
      m_kind(kPagedDevice) {}

QKelPrinterContext::QKelPrinterContext(QPaintDevice* device)
    : m_printer(std::make_unique<QPrinter>(QPrinter::PrinterResolution)),
      m_painter(std::make_unique<QPainter>()),
      m_pDevice(device),
      m_kind(kPaintDevice) {}

QKelPrinterContext::~QKelPrinterContext() {
  EndPaint();
}

void QKelPrinterContext::UsePrinterDefaults(const QPrinterInfo& info) {
  // Without a printer (none installed) Qt's defaults stand.
  if (info.isNull()) return;
  m_printer->setDuplex(info.defaultDuplexMode());
  m_printer->setPageSize(info.defaultPageSize());
}

QPaintDevice* QKelPrinterContext::Device() {
  return m_pDevice ? m_pDevice : m_printer.get();
}

// Calling it again during a session succeeds without a second begin. On failure m_bPainting stays
// false, so EndPaint, SaveState and RestoreState do nothing afterwards.
bool QKelPrinterContext::BeginPaint() {
  if (m_bPainting) return true;
  if (m_pDevice) {
    if (!m_painter->begin(m_pDevice)) return false;
    if (m_kind == kPaintDevice)
      m_painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  } else {
    m_printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (!m_painter->begin(m_printer.get())) return false;
  }
  m_bPainting = true;
  return true;
}

void QKelPrinterContext::EndPaint() {
  if (!m_bPainting) return;
  m_painter->end();
  m_bPainting = false;
}

void QKelPrinterContext::GetLogicalDPI(int* dpiX, int* dpiY) {
  QPaintDevice* device = Device();
  if (dpiX) *dpiX = device->logicalDpiX();
  if (dpiY) *dpiY = device->logicalDpiY();
}

// For a printer the result mixes two rectangles: the origin is that of the printable area, the
// size that of the whole paper. A handed-in device has no margins, so its origin is 0, 0. Any
// output pointer may be null.
void QKelPrinterContext::GetPhysicalRect(int* left, int* top, int* width, int* height) {
  QRect rect;
  if (m_pDevice) {
    rect = QRect(0, 0, m_pDevice->width(), m_pDevice->height());
  } else {
    const QRectF page = m_printer->pageRect(QPrinter::DevicePixel);
    const QRectF paper = m_printer->paperRect(QPrinter::DevicePixel);
    rect = QRect(int(page.x()), int(page.y()), int(paper.width()), int(paper.height()));
  }
  if (left) *left = rect.x();
  if (top) *top = rect.y();
  if (width) *width = rect.width();
  if (height) *height = rect.height();
}

void QKelPrinterContext::GetPrintAreaSize(int* width, int* height) {
  QSize size;
  if (m_pDevice)
    size = QSize(m_pDevice->width(), m_pDevice->height());
  else
    size = m_printer->pageRect(QPrinter::DevicePixel).size().toSize();
  if (width) *width = size.width();
  if (height) *height = size.height();
}

void QKelPrinterContext::BitBlt(unsigned char* pixels, const int&, const int&,
                                const int& sourceWidth, const int& sourceHeight,
                                const double& x, const double& y, const double& width,
                                const double& height, const double& angle) {
  // The limit on the width keeps the row length w * 4 below from overflowing int.
  const int w = sourceWidth, h = sourceHeight;
  if (!pixels || w <= 0 || h <= 0 || w > INT_MAX / 4) return;
  // Places beyond any device (or not numbers at all) draw nothing rather than overflow.
  constexpr double kFarthest = 1 << 24;
  // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
  for (double v : {x, y, width, height})
    if (!(std::fabs(v) <= kFarthest)) return;
  int px = 0, py = 0, pw = 0, ph = 0;
  GetPhysicalRect(&px, &py, &pw, &ph);

  // Outside painting a painter of its own, on the device the context paints on: a raster
  // for a device handed in never goes to a printer nobody chose.
  QPainter temporary;
  QPainter* painter = m_painter.get();
  if (!m_bPainting) {
    if (!temporary.begin(Device())) return;
    painter = &temporary;
  }
  painter->save();
  const bool toFile = !m_printer->outputFileName().isEmpty();
  painter->setClipping(false);

  // The image wraps the caller's pixels without copying them, so the buffer has to stay valid
  // until the drawing is over.
  const QImage image(pixels, w, h, w * 4, QImage::Format_ARGB32);
  int left = px, top = py;
  if (NSQRenderer::IsQuarterTurn(angle)) {
    painter->setTransform(NSQRenderer::QuarterTurnAbout(x, y, width, height), true);
    int areaWidth = 0, areaHeight = 0;
    GetPrintAreaSize(&areaWidth, &areaHeight);
    // After the turn the skipped margins change sides: the raster's left takes the page's top
    // margin, and its top takes the paper beyond the printable area's right edge. Paper 5000 wide
    // with origin 100 and area 4800 gives 5000 - 100 - 4800 = 100.
    left = py;
    top = pw - px - areaWidth;
  }
  if (toFile) left = top = 0;
  // A raster made smaller than its place (the core bounds its size) is stretched over it.
  // Each band's edges are rounded to whole device pixels from the stretched edges, so the
  // bands meet without a seam; unsmoothed edges keep a band from blending into the paper.
  const bool stretched =
      width > 0 && height > 0 && (std::fabs(width - w) > 1 || std::fabs(height - h) > 1);
  const BandPlacement place{int(x), int(y), stretched ? width / w : 1.0,
                            stretched ? height / h : 1.0};
  painter->setRenderHint(QPainter::Antialiasing, false);
  // The first left columns and top rows are skipped in both source and target, so the rest stays
  // where the whole raster would have put it. Both rectangles count raster pixels; only place.Map
  // stretches them. With 250 rows the bands are 100, 100 and 50, and a margin larger than the
  // raster leaves none.
  const QRect target(int(x) + left, int(y) + top, w - left, h - top);
  const QRect source(left, top, target.width(), target.height());
  for (int start = 0; start < target.height(); start += kBandRows) {
    const int rows = std::min(kBandRows, target.height() - start);
    painter->drawImage(place.Map(target.x(), target.y() + start, target.width(), rows), image,
                       QRect(source.x(), source.y() + start, source.width(), rows));
  }
  painter->restore();
}

void* QKelPrinterContext::GetNativeRenderer() {
  // Converted to IRenderer* before it becomes void*, to match the cast in QRendererOf. The context
  // keeps no pointer to the new renderer, so its lifetime is the receiver's concern.
  IRenderer* renderer = new NSQRenderer::CQRenderer(this);
  return renderer;
}

void* QKelPrinterContext::GetNativeRendererUnsupportChecker() {
  return NSQRenderer::CQRenderer::GetChecker();
}

void QKelPrinterContext::NewPage() {
  // The downcast holds because kPagedDevice is set only by the constructor that takes a
  // QPagedPaintDevice.
  if (m_kind == kPagedDevice) static_cast<QPagedPaintDevice*>(m_pDevice)->newPage();
}

void QKelPrinterContext::InitRenderer(void* renderer, void* fontManager) {
  if (!renderer || !fontManager) return;
  if (NSQRenderer::CQRenderer* qRenderer = QRendererOf(renderer))
    qRenderer->SetFontsManager(static_cast<NSFonts::IFontManager*>(fontManager));
}

void QKelPrinterContext::PrepareBitBlt(void* renderer, const int& sourceX, const int& sourceY,
                                       const int& sourceWidth, const int& sourceHeight,
                                       const double& x, const double& y, const double& width,
                                       const double& height, const double& angle) {
  if (NSQRenderer::CQRenderer* qRenderer = renderer ? QRendererOf(renderer) : nullptr)
    qRenderer->PrepareBitBlt(sourceX, sourceY, sourceWidth, sourceHeight, x, y, width, height,
                             angle);
}

void QKelPrinterContext::SetPageOrientation(int) {}

// Save and restore must be paired within one painting session: a call made outside it is dropped,
// which would leave its partner unmatched.
void QKelPrinterContext::SaveState() {
  if (m_bPainting) m_painter->save();
}

void QKelPrinterContext::RestoreState() {
  if (m_bPainting) m_painter->restore();
}
