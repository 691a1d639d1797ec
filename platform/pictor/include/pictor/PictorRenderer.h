// The raster renderer: an IRenderer that draws into a CBgraFrame over cairo.
//
// Coordinates arrive in millimetres, y downwards, under the renderer's transform; the
// frame's pixels cover put_Width x put_Height millimetres. Glyphs come from the font file
// put_FontPath names (FreeType through cairo), or from the installed face fontconfig
// matches for put_FontName when no path is set.
//
// Owner: the caller, one renderer per thread; it draws into a frame it does not own, which
// must outlive it. Failure: operations answer 0 (S_OK) or 1 and never throw; a frame too
// large for the raster bound or without pixels is refused by CreateFromBgraFrame.
#pragma once

#include <cstdint>

#include "pictor/IRenderer.h"

class CBgraFrame;

namespace NSPictor {

// Blend modes of the renderer, in the order of the PDF blend-mode names.
enum BlendMode {
  kBlendNormal = 0,
  kBlendMultiply,
  kBlendScreen,
  kBlendOverlay,
  kBlendDarken,
  kBlendLighten,
  kBlendColorDodge,
  kBlendColorBurn,
  kBlendHardLight,
  kBlendSoftLight,
  kBlendDifference,
  kBlendExclusion,
  kBlendHue,
  kBlendSaturation,
  kBlendColor,
  kBlendLuminosity,
};

class IPictorRenderer : public IRenderer {
 public:
  // The largest raster accepted: 2^28 pixels (1 GiB of 32-bit samples), each side at most
  // 2^16 pixels.
  static constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
  static constexpr int32_t kMaxSide = 1 << 16;

  // Draws into `frame` from now on (32-bit blue-green-red-alpha rows, top row first; the
  // frame's stride becomes 4 x width). False, with nothing changed, for a frame without
  // pixels or beyond the bounds above.
  virtual bool CreateFromBgraFrame(CBgraFrame* frame) = 0;
  // Fills the whole frame with one colour (R | G << 8 | B << 16) and alpha.
  virtual void Clear(long colour, long alpha) = 0;
  virtual long put_BlendMode(long mode) = 0;
  // Pixels per millimetre of the frame, for callers that sample pictures of their own.
  virtual double GetPixelsPerMillimetre() const = 0;
  // Ends drawing: the frame's samples become straight (not premultiplied) alpha.
  virtual void Finish() = 0;
};

// A new raster renderer (reference count 1; Release frees it).
IPictorRenderer* Create();

}  // namespace NSPictor
