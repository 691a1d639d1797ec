// MetaFile::IMetaFile: a reader and player of Windows metafiles, WMF (with or without the
// placeable header) and EMF, that draws their records onto any IRenderer or into a picture
// file through the raster renderer.
//
// Records played: pens, brushes (hatches and pattern brushes as solid colours), fonts,
// lines, polylines, polygons, poly-polygons, rectangles, rounded rectangles, ellipses, arcs,
// chords and pies, text, DIB pictures, clip rectangles (intersected and excluded), the
// window, viewport and (EMF) world transforms, and saving and restoring the device context.
// Other records are skipped. Every record's size and every count is checked against the
// record before it is read; a damaged record ends the picture where it stands.
//
// Owner: counted (IGrObject); Create's object starts with one reference. Thread: one at a
// time. Failure: LoadFromFile/LoadFromBuffer answer false (GetType then answers 0) for a file
// that is no metafile or whose header is damaged; drawing never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pictor/IGrObject.h"

class IRenderer;
namespace NSFonts {
class IApplicationFonts;
}

namespace MetaFile {

constexpr int c_lMetaWmf = 1;
constexpr int c_lMetaEmf = 2;

class IMetaFile : public IGrObject {
 public:
  virtual bool LoadFromFile(const wchar_t* path) = 0;
  virtual bool LoadFromBuffer(const uint8_t* data, size_t size) = 0;
  // c_lMetaWmf, c_lMetaEmf, or 0 when nothing is loaded.
  virtual int GetType() = 0;
  // The picture's frame in its own units (WMF logical units, EMF device pixels).
  virtual void GetBounds(double* x, double* y, double* w, double* h) = 0;
  // Plays the picture onto the renderer so that its frame fills (x, y, w, h) in the
  // renderer's millimetres. False when nothing is loaded.
  virtual bool DrawOnRenderer(IRenderer* renderer, double x, double y, double w, double h) = 0;
  // Rasters the picture, on white, into a picture file of the raster frame's `type`
  // (4 is PNG), `width` pixels wide and `height` high (-1: following the frame's aspect).
  virtual void ConvertToRaster(const wchar_t* path, unsigned int type, int width,
                               int height = -1) = 0;
  virtual void Close() = 0;
};

// A reader over the fonts (may be null: text then uses the installed faces by name).
IMetaFile* Create(NSFonts::IApplicationFonts* fonts);

}  // namespace MetaFile
