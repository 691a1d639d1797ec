// MetaFile::IMetaFile: a reader and player of Windows metafiles, WMF (with or without the
// placeable header) and EMF, that draws their records onto any IRenderer or into a picture
// file through the raster renderer; and of SVG pictures, which librsvg draws (onto a
// renderer as one picture, at the raster resolution).
//
// Records played: pens, brushes (hatches and pattern brushes as solid colours), fonts,
// lines, polylines, polygons, poly-polygons, rectangles, rounded rectangles, ellipses, arcs,
// chords and pies, text, DIB pictures, clip rectangles (intersected and excluded), the
// window, viewport and (EMF) world transforms, and saving and restoring the device context;
// for EMF also paths, Bezier curves and poly-draw figures, clip paths, regions (filled,
// framed, painted, inverted and clipped to) and logical palettes.
// Other records are skipped. Every record's size and every count is checked against the
// record before it is read; a damaged record ends the picture where it stands.
//
// Owner: counted (IGrObject); Create's object starts with one reference. Thread: one at a
// time. Failure: LoadFromFile/LoadFromBuffer answer false (GetType then answers 0) for a file
// that is no metafile (SVM included: it is not read) or whose header is damaged; drawing
// never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pictor/IGrObject.h"

class IRenderer;
namespace Aggplus {
class CImage;
}
namespace NSFonts {
class IApplicationFonts;
}

namespace MetaFile {

constexpr int c_lMetaWmf = 1;
constexpr int c_lMetaEmf = 2;
constexpr int c_lMetaSvg = 3;

// Dots an inch of the raster an SVG picture reaches a renderer as, unless set.
constexpr double kDefaultRasterResolution = 300;

class IMetaFile : public IGrObject {
 public:
  virtual bool LoadFromFile(const wchar_t* path) = 0;
  virtual bool LoadFromBuffer(const uint8_t* data, size_t size) = 0;
  // c_lMetaWmf, c_lMetaEmf, c_lMetaSvg, or 0 when nothing is loaded.
  virtual int GetType() = 0;
  // The picture's frame in its own units (WMF logical units, EMF device pixels, SVG CSS
  // pixels at 96 an inch).
  virtual void GetBounds(double* x, double* y, double* w, double* h) = 0;
  // Draws the picture onto the renderer so that its frame fills (x, y, w, h) in the
  // renderer's millimetres: WMF and EMF as the renderer calls of their records (paths, text,
  // pictures, clips inside brackets), SVG as one picture (DrawImage) rastered at the raster
  // resolution. False when nothing is loaded or the raster cannot be made.
  virtual bool DrawOnRenderer(IRenderer* renderer, double x, double y, double w, double h) = 0;
  // Dots an inch for SVG pictures drawn onto a renderer (kDefaultRasterResolution unless set;
  // values below 1 are ignored). Such rasters hold at most 2^24 pixels: a larger one is made
  // at the largest resolution that fits.
  virtual void SetRasterResolution(double dpi) = 0;
  // Rasters the picture, on white, into a picture file of the raster frame's `type`
  // (4 is PNG), `width` pixels wide and `height` high (-1: following the frame's aspect);
  // nothing is written for a size ConvertToImage refuses.
  virtual void ConvertToRaster(const wchar_t* path, unsigned int type, int width,
                               int height = -1) = 0;
  // The picture rastered onto transparency as a new image (one reference, the caller's)
  // `width` pixels wide and `height` high (-1: following the frame's aspect); null when
  // nothing is loaded or the size is refused (beyond IPictorRenderer's frame bounds,
  // kMaxFrameSide a side and kMaxPixels).
  virtual Aggplus::CImage* ConvertToImage(int width, int height = -1) = 0;
  virtual void Close() = 0;
};

// A reader over the fonts (may be null): text names its faces through them, so a face only
// they hold draws in that face on any renderer; without them the renderer picks by name.
// SVG text is librsvg's, in installed faces only.
IMetaFile* Create(NSFonts::IApplicationFonts* fonts);

}  // namespace MetaFile
