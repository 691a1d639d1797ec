/*
 * Tests whether the fills of a page use only solid or texture brushes, without drawing anything.
 * The player's gradient calls arrive as put_BrushType, which keeps the type, and a later DrawPath
 * that fills compares it and throws.
 */
#include "QRendererChecker.h"

#include <panebridge/QRenderer.h>

namespace NSQRenderer {

long CQRendererChecker::get_Type(long* type) {
  if (!type) return 1;
  *type = c_nQRenderer;
  return 0;
}

long CQRendererChecker::put_BrushType(const long& value) {
  // The type stays until the next call, so after one gradient each fill throws until another brush
  // type is set.
  m_nBrushType = value;
  return 0;
}

long CQRendererChecker::DrawPath(const long& flags) {
  // With no fill bits set the path is at most stroked, and the brush does not matter.
  if ((flags & 0xFF00) == 0) return 0;
  if (m_nBrushType == c_BrushTypeSolid || m_nBrushType == c_BrushTypeTexture) return 0;
  // The caller's way of learning that the page must be printed as a raster.
  throw kUnsupportedFill;
}

CQRenderterCorrector::CQRenderterCorrector(CQRendererChecker* checker)
    : IMetafileToRenderter(checker),
      m_checker(NSEditorApi::CKelRef<CQRendererChecker>::Adopt(checker)) {}

CQRenderterCorrector::~CQRenderterCorrector() = default;

std::wstring CQRenderterCorrector::GetImagePath(const std::wstring&) {
  return std::wstring();
}

void CQRenderterCorrector::SetLinearGradiant(const double&, const double&, const double&,
                                             const double&) {
  // The coordinates are dropped, since the type alone decides the outcome.
  m_pRenderer->put_BrushType(kLinearGradientBrush);
}

void CQRenderterCorrector::SetRadialGradiant(const double&, const double&, const double&,
                                             const double&, const double&, const double&) {
  m_pRenderer->put_BrushType(kRadialGradientBrush);
}

void CQRenderterCorrector::InitPicker(NSFonts::IApplicationFonts*) {}

void CQRenderterCorrector::InitPicker(const std::wstring&) {}

IMetafileToRenderter* CQRenderer::GetChecker() {
  return new CQRenderterCorrector(new CQRendererChecker());
}

}  // namespace NSQRenderer
