// CPdfRenderer: the brush turned into fill state: solid colours, gradients with their soft
// masks, hatch patterns and texture patterns.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "document/Document.h"
#include "document/GraphicsState.h"
#include "document/Image.h"
#include "document/Pages.h"
#include "document/Pattern.h"
#include "renderer/GradientStops_p.h"
#include "renderer/PathCommands_p.h"
#include "scribo/PdfRenderer.h"
#include "tessel/File.h"
#include "renderer/Guarded_p.h"

using namespace ScriboRenderer;

// Replaces the whole gradient. The two vectors run in parallel, index i being the same stop in
// both. A call without stops leaves them empty, and UpdateGradientBrush then sets no fill.
long CPdfRenderer::put_BrushGradientColors(long* colors, double* positions, long count) try {
  m_oBrush.m_vGradientColors.clear();
  m_oBrush.m_vGradientPositions.clear();
  for (const TGradientStop& stop : NormaliseGradientStops(colors, positions, count)) {
    TColor color;
    color.Set(stop.color);
    m_oBrush.m_vGradientColors.push_back(color);
    m_oBrush.m_vGradientPositions.push_back(stop.position);
  }
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

// Keeps the axis as given, in millimetres with y down, and makes the brush a gradient.
// UpdateGradientBrush converts it to points later, with the page height of that moment.
long CPdfRenderer::SetLinearGradient(const double& x0, const double& y0, const double& x1,
                                     const double& y1) try {
  m_oBrush.m_lType = c_BrushTypePathGradient1;
  const double geometry[6] = {x0, y0, x1, y1, 0, 0};
  std::copy(geometry, geometry + 6, m_oBrush.m_dGradient);
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::SetRadialGradient(const double& x0, const double& y0, const double& r0,
                                     const double& x1, const double& y1, const double& r1) try {
  m_oBrush.m_lType = c_BrushTypePathGradient2;
  // The slots depend on the type: the third is a radius here but the end point's x in a linear
  // gradient, so type and geometry have to change together.
  const double geometry[6] = {x0, y0, r0, x1, y1, r1};
  std::copy(geometry, geometry + 6, m_oBrush.m_dGradient);
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

void CPdfRenderer::UpdateBrush() {
  // Cleared before the type is looked at, so the shading of an earlier fill cannot carry over to a
  // solid, hatch or texture brush.
  m_pShading = nullptr;
  m_pShadingExtGrState = nullptr;
  const CBrushState& brush = m_oBrush;
  switch (brush.m_lType) {
    case c_BrushTypeTexture:
      UpdateTextureBrush();
      return;
    case c_BrushTypeHatch1: {
      Scribo::CImageTilePattern* pattern = m_pDocument->CreateHatchPattern(
          6, 6, brush.m_oColor1.r, brush.m_oColor1.g, brush.m_oColor1.b, brush.m_nAlpha1,
          brush.m_oColor2.r, brush.m_oColor2.g, brush.m_oColor2.b, brush.m_nAlpha2,
          brush.m_wsTexturePath);
      if (pattern) m_pPage->SetPatternColorSpace(pattern);
      return;
    }
    case c_BrushTypePathGradient1:
    case c_BrushTypePathGradient2:
      UpdateGradientBrush();
      return;
    default:
      // Types without a case of their own also fill solid. The opacity is m_nAlpha1, not the high
      // byte of the packed colour.
      m_pPage->SetFillColor(brush.m_oColor1.r, brush.m_oColor1.g, brush.m_oColor1.b);
      m_pPage->SetFillAlpha(brush.m_nAlpha1);
      return;
  }
}

// No stops: no fill state, so the path fills in the colour already in force.
void CPdfRenderer::UpdateGradientBrush() {
  const CBrushState& brush = m_oBrush;
  const size_t count = brush.m_vGradientColors.size();
  if (count == 0) return;
  std::vector<uint8_t> colors, alphas;
  for (const TColor& color : brush.m_vGradientColors) {
    colors.insert(colors.end(), {color.r, color.g, color.b});
    alphas.push_back(color.a);
  }
  const double* g = brush.m_dGradient;
  const double* positions = brush.m_vGradientPositions.data();
  if (brush.m_lType == c_BrushTypePathGradient1) {
    m_pShading = m_pDocument->CreateLinearGradientShading(
        m_pPage, MmToPt(g[0]), YToPt(g[1]), MmToPt(g[2]), YToPt(g[3]), colors.data(),
        alphas.data(), positions, int(count), &m_pShadingExtGrState);
  } else {
    // Centres are flipped by YToPt, radii are lengths and only scale: on a page 297 mm high a
    // centre at y = 0 lands at about 841.9 points, a radius of 10 becomes about 28.3.
    m_pShading = m_pDocument->CreateRadialGradientShading(
        m_pPage, MmToPt(g[0]), YToPt(g[1]), MmToPt(g[2]), MmToPt(g[3]), YToPt(g[4]),
        MmToPt(g[5]), colors.data(), alphas.data(), positions, int(count),
        &m_pShadingExtGrState);
  }
}

// The box starts as the path's current point and each command widens it. Without a current point
// the four values stay as passed in, which for UpdateTextureBrush means zeros.
bool CPdfRenderer::GetPathBounds(double* left, double* bottom, double* right,
                                 double* top) const {
  double x = 0, y = 0;
  if (!m_oPath.GetCurrentPoint(&x, &y)) return false;
  *left = *right = x;
  *bottom = *top = y;
  for (const CPathCommandBase* command : m_oPath.m_vCommands)
    command->UpdateBounds(*left, *bottom, *right, *top);
  return true;
}

// A texture that cannot be loaded leaves the fill colour as it was.
void CPdfRenderer::UpdateTextureBrush() {
  const CBrushState& brush = m_oBrush;
  double left = 0, bottom = 0, right = 0, top = 0;
  if (brush.m_bRectEnabled) {
    left = MmToPt(brush.m_dRectLeft);
    right = MmToPt(brush.m_dRectLeft + brush.m_dRectWidth);
    top = YToPt(brush.m_dRectTop);
    bottom = YToPt(brush.m_dRectTop + brush.m_dRectHeight);
  } else {
    GetPathBounds(&left, &bottom, &right, &top);
  }
  const std::wstring downloaded = GetDownloadFile(brush.m_wsTexturePath);
  int pixelWidth = 0, pixelHeight = 0;
  Scribo::CImageDict* image =
      LoadTexture(downloaded.empty() ? brush.m_wsTexturePath : downloaded, &pixelWidth,
                  &pixelHeight, !downloaded.empty(), right - left);
  // The downloaded copy goes before the null check, so a picture that failed to load leaves no
  // file behind either.
  if (!downloaded.empty()) NSFile::CFileBinary::Remove(downloaded);
  if (!image) return;
  if (brush.m_nTextureAlpha != 255) image->AddTransparency(brush.m_nTextureAlpha);

  double width = 0, height = 0, stepX = 0, stepY = 0;
  if (brush.m_lTextureMode != 0) {
    // Tiled at the picture's own size, 96 pixels to the inch, in whole points: 128 pixels give 96,
    // 101 give 75. The steps stay 0.
    width = pixelWidth * 72 / 96;
    height = pixelHeight * 72 / 96;
  } else {
    // Stretched: one tile covers the box, with a step of the same size. The floor of 10 points
    // keeps a flat path, such as a horizontal line, from giving a tile without height.
    width = stepX = std::max(right - left, 10.0);
    height = stepY = std::max(top - bottom, 10.0);
  }
  // A PDF pattern is placed in the page's default space, not under the current transform, so that
  // transform is built in here, moved to the box's lower left corner. With a scale of 2 and an
  // offset of 5, a left of 10 gives 10 * 2 + 5 = 25.
  const double* m = m_pPage->GetGrState()->m_dMatrix;
  const double matrix[6] = {m[0], m[1], m[2], m[3], left * m[0] + bottom * m[2] + m[4],
                            left * m[1] + bottom * m[3] + m[5]};
  Scribo::CImageTilePattern* pattern =
      m_pDocument->CreateImageTilePattern(width, height, image, matrix, 0, stepX, stepY);
  if (pattern) m_pPage->SetPatternColorSpace(pattern);
}
