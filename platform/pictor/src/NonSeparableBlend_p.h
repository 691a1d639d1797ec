// Not part of the interface. The blend modes that mix hue, saturation and luminosity (Hue,
// Saturation, Color, Luminosity) composited in software: pixman's operators for them lose the
// source over transparent or partly transparent pixels wherever a mask (an anti-aliased
// edge, a group's opacity, a soft mask) is involved.
//
// Thread: any. Failure: none (surfaces of another kind or format are left as they are and
// the call answers false).
#pragma once

#include <cairo.h>

#include <cstdint>

namespace NSPictor {

enum class NonSeparableMode { kHue, kSaturation, kColor, kLuminosity };

// The mode cairo's operator stands for; false for every other operator.
bool NonSeparableModeOf(cairo_operator_t op, NonSeparableMode* mode);

// The image that holds a surface's pixels, flushed for reading: the surface itself, or a
// tee's first surface (a blended group's layers draw onto a tee of their colour and
// coverage); null when that is no image of `format` with pixels.
cairo_surface_t* Pixels(cairo_surface_t* surface, cairo_format_t format);

// Composites a row of premultiplied words (0xAARRGGBB) onto another: where the destination is
// transparent the source shows unblended, elsewhere the blend is weighted by the
// destination's alpha and the source's alpha decides how much of it replaces the
// destination.
void BlendNonSeparableRow(const uint32_t* src, uint32_t* dst, int count, NonSeparableMode mode);

// Composites `layer` (ARGB32 image, placed by its device offset) onto `target` (ARGB32
// image, likewise) where they overlap. Either may be a tee whose first surface is such an
// image (placed by the tee's offset); a target tee's further A8 surfaces gain the layer's
// alpha.
bool BlendNonSeparableLayer(cairo_surface_t* layer, cairo_surface_t* target,
                            NonSeparableMode mode);

}  // namespace NSPictor
