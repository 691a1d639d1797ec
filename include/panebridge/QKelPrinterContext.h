// The printer context a Qt host hands the core with each page it prints: the core draws the
// page through this context's QPainter renderer (NSQRenderer::CQRenderer) or, when the
// renderer's probe finds a fill QPainter cannot draw, hands the page over as a raster
// (BitBlt), which is drawn in bands of at most 100 rows.
//
// The context paints on a QPrinter of its own or on a paint device the host hands in (not
// owned; it must outlive the context). Owner: counted (the base's AddRef and Release); the
// host holds the first reference. Threads: the host's GUI thread, which also delivers the
// print events to the core. Failure: BeginPaint answers false when painting cannot start;
// the other operations report nothing and draw nothing they cannot. A raster handed over
// while painting is not active is drawn by a painter of its own on the same device.
#pragma once

#include <panebridge/PanebridgeExport.h>

#include <deskhub/MenuEvents.h>

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

class PANEBRIDGE_EXPORT QKelPrinterContext : public NSEditorApi::CKelPrinterContextBase {
 public:
  // Its own printer for that printer in that mode, with the printer's default duplex mode
  // and page size.
  QKelPrinterContext(const QPrinterInfo& printerInfo,
                     QPrinter::PrinterMode mode = QPrinter::HighResolution);
  // Its own printer for the default printer in that mode, with its defaults.
  explicit QKelPrinterContext(QPrinter::PrinterMode mode = QPrinter::HighResolution);
  // Paints on `device`; NewPage starts its next page.
  explicit QKelPrinterContext(QPagedPaintDevice* device);
  // Paints on `device`, antialiased.
  explicit QKelPrinterContext(QPaintDevice* device);
  ~QKelPrinterContext() override;

  // Starts painting (on the own printer with all margins 0); false when the device cannot be
  // painted on.
  bool BeginPaint();
  void EndPaint();
  QPainter* GetPainter() { return m_painter.get(); }
  QPrinter* getPrinter() { return m_printer.get(); }

  void GetLogicalDPI(int* dpiX, int* dpiY) override;
  // A device handed in: 0, 0 and its size. The own printer: the page rectangle's offset and
  // the paper's size, in device pixels.
  void GetPhysicalRect(int* left, int* top, int* width, int* height) override;
  void GetPrintAreaSize(int* width, int* height) override;
  // `sourceX` and `sourceY` are not used. The raster goes over the placement (x, y, width,
  // height), stretched when its size differs from the placement's, and turned by a quarter
  // about the placement's centre when `angle` is within a degree of 90 or 270.
  void BitBlt(unsigned char* pixels, const int& sourceX, const int& sourceY,
              const int& sourceWidth, const int& sourceHeight, const double& x, const double& y,
              const double& width, const double& height, const double& angle) override;
  // A new NSQRenderer::CQRenderer over this context (one reference, the caller's).
  void* GetNativeRenderer() override;
  // A new probe (IMetafileToRenderter*); the caller deletes it.
  void* GetNativeRendererUnsupportChecker() override;
  // The next page of a paged device handed in; nothing otherwise (a host painting on the
  // own printer starts its pages itself).
  void NewPage() override;
  // Hands the font manager (NSFonts::IFontManager*) to the renderer when both are given.
  void InitRenderer(void* renderer, void* fontManager) override;
  // Places the renderer's page as BitBlt would place a raster.
  void PrepareBitBlt(void* renderer, const int& sourceX, const int& sourceY,
                     const int& sourceWidth, const int& sourceHeight, const double& x,
                     const double& y, const double& width, const double& height,
                     const double& angle) override;
  void SetPageOrientation(int orientation) override;
  // The painter's save and restore while painting; nothing otherwise.
  void SaveState() override;
  void RestoreState() override;

  // What the painter draws on: the device handed in, else the own printer.
  QPaintDevice* Device();

 private:
  enum DeviceKind { kOwnPrinter = 0, kPaintDevice = 1, kPagedDevice = 2 };
  void UsePrinterDefaults(const QPrinterInfo& info);

  std::unique_ptr<QPrinter> m_printer;
  std::unique_ptr<QPainter> m_painter;
  bool m_bPainting = false;
  QPaintDevice* m_pDevice = nullptr;
  DeviceKind m_kind = kOwnPrinter;
};
