// For tests of the printer context: a paint device that draws nothing and records each
// image drawn on it (target and source rectangles, and the painter's transform then).
#pragma once

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <vector>

struct DrawnImage {
  QRectF target;
  QRectF source;
  QTransform transform;
};

class RecordingPaintEngine : public QPaintEngine {
 public:
  // Every feature, so that the painter hands over untransformed rectangles.
  RecordingPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  std::vector<DrawnImage> images;

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF& target, const QImage&, const QRectF& source,
                 Qt::ImageConversionFlags) override {
    images.push_back({target, source, painter()->combinedTransform()});
  }
  Type type() const override { return QPaintEngine::User; }
};

class RecordingPaintDevice : public QPaintDevice {
 public:
  RecordingPaintDevice(int width, int height, int dpi = 300)
      : m_width(width), m_height(height), m_dpi(dpi) {}
  QPaintEngine* paintEngine() const override { return &m_engine; }
  std::vector<DrawnImage>& images() { return m_engine.images; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return m_width;
      case PdmHeight: return m_height;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return m_dpi;
      case PdmWidthMM: return int(m_width * 25.4 / m_dpi);
      case PdmHeightMM: return int(m_height * 25.4 / m_dpi);
      case PdmDepth: return 32;
      case PdmNumColors: return 0x7FFFFFFF;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  int m_width, m_height, m_dpi;
  mutable RecordingPaintEngine m_engine;
};
