// CPdfRenderer: the transform, paths, painting and clipping.
#include <algorithm>
#include <cmath>

#include "document/Document.h"
#include "document/GraphicsState.h"
#include "document/Pages.h"
#include "document/Shading.h"
#include "renderer/PathCommands_p.h"
#include "renderer/TextCommands_p.h"
#include "scribo/PdfRenderer.h"
#include "renderer/Guarded_p.h"

using namespace ScriboRenderer;

namespace {

// The miter limit PDF readers take when a file sets none.
constexpr double kPdfMiterLimit = 10;

// Grows the box to hold the point and never shrinks it, so the caller must start from a box that
// is empty or already meaningful.
void Widen(double x, double y, double& l, double& b, double& r, double& t) {
  l = std::min(l, x);
  b = std::min(b, y);
  r = std::max(r, x);
  t = std::max(t, y);
}

}  // namespace

namespace ScriboRenderer {

// The bounds are in points and before any matrix, as the commands store them.
template <CPathCommandBase::EType kType>
void CPathPointCommand<kType>::UpdateBounds(double& l, double& b, double& r, double& t) const {
  Widen(m_dX, m_dY, l, b, r, t);
}

// The template member is defined in this source file, so both kinds in use are instantiated here
// for other files to link against.
template class CPathPointCommand<CPathCommandBase::MoveTo>;
template class CPathPointCommand<CPathCommandBase::LineTo>;

// Takes the two control points and the end point. A Bezier curve stays inside the hull of its
// points, so the box holds the curve but may be larger than it.
void CPathCurveTo::UpdateBounds(double& l, double& b, double& r, double& t) const {
  for (int i = 0; i < 6; i += 2) Widen(m_d[i], m_d[i + 1], l, b, r, t);
}

// Uses the box of the full ellipse whatever the sweep, so a short arc reports more room than it
// covers.
void CPathArcTo::UpdateBounds(double& l, double& b, double& r, double& t) const {
  Widen(m_dX, m_dY, l, b, r, t);
  Widen(m_dX + m_dW, m_dY + m_dH, l, b, r, t);
}

// The arc is kept as a box and turned into centre and radii here. For a partial turn the angles
// are subtracted from 360: a start of 30 with a sweep of 60 goes out as 330 to 270, and the sign
// of the sweep gives the direction.
void CPathArcTo::Draw(Scribo::CPage* page) const {
  const double rx = m_dW / 2;
  const double ry = m_dH / 2;
  const double cx = m_dX + rx;
  const double cy = m_dY + ry;
  // A full turn either way is the whole ellipse.
  if (std::fabs(m_dSweep) >= 359.999) {
    page->Ellipse(cx, cy, rx, ry);
    return;
  }
  // The page's y axis points up: the caller's angles are mirrored.
  page->EllipseArc(cx, cy, rx, ry, 360 - m_dStart, 360 - (m_dStart + m_dSweep), m_dSweep > 0);
}

}  // namespace ScriboRenderer

CPdfRenderer::CPath::~CPath() {
  Clear();
}

// Takes ownership of the command, which Clear deletes. While a stamp is in force the command also
// receives that matrix, so parts of one path can be placed under different transforms.
void CPdfRenderer::CPath::Add(CPathCommandBase* command) {
  if (m_bStamped) command->SetOwnMatrix(m_oStamp);
  m_vCommands.push_back(command);
}

// The stamp is left as it is: commands added after a Clear still receive it until Stamp(nullptr).
void CPdfRenderer::CPath::Clear() {
  for (CPathCommandBase* command : m_vCommands) delete command;
  m_vCommands.clear();
  m_bHasCurrentPoint = false;
}

void CPdfRenderer::CPath::Stamp(const CTransform* matrix) {
  m_bStamped = matrix != nullptr;
  if (matrix) m_oStamp = *matrix;
}

// True as soon as one command carries a matrix; ClipToPath uses this to choose how the whole path
// is mapped.
bool CPdfRenderer::CPath::HasOwnMatrices() const {
  return std::any_of(m_vCommands.begin(), m_vCommands.end(),
                     [](const CPathCommandBase* command) { return command->OwnMatrix(); });
}

// Writes the construction operators but paints nothing. The result tells the caller whether there
// is a path to paint or clip with, since a path holding text alone gives false.
bool CPdfRenderer::CPath::DrawOutline(Scribo::CPage* page, const CTransform* matrix) const {
  bool drawn = false;
  for (const CPathCommandBase* command : m_vCommands) {
    if (command->GetType() == CPathCommandBase::TextOnPath) continue;
    // A command's own matrix wins over the one passed in; with neither, its points go out
    // unmapped.
    const CTransform* m = command->OwnMatrix() ? command->OwnMatrix() : matrix;
    const double points[6] = {m ? m->m11 : 1, m ? m->m12 : 0, m ? m->m21 : 0,
                              m ? m->m22 : 1, m ? m->dx : 0,  m ? m->dy : 0};
    page->SetPointMatrix(m ? points : nullptr);
    command->Draw(page);
    drawn = true;
  }
  // The point matrix stays set on the page, so it is removed before anything else is drawn there.
  page->SetPointMatrix(nullptr);
  return drawn;
}

// Text in a path is shown apart from the outline: a text object inside a path's
// construction is no PDF.
bool CPdfRenderer::CPath::ShowText(Scribo::CPage* page, int mode, const CTransform* matrix) const {
  bool shown = false;
  for (const CPathCommandBase* command : m_vCommands) {
    if (command->GetType() != CPathCommandBase::TextOnPath) continue;
    // The text object is opened at the first text command, so a path without text writes no empty
    // BT and ET pair.
    if (!shown) {
      page->BeginText();
      page->SetTextRenderingMode(mode);
      shown = true;
    }
    const CTransform* m = command->OwnMatrix() ? command->OwnMatrix() : matrix;
    static_cast<const ScriboRenderer::CPathText*>(command)->Show(page, m);
  }
  if (shown) page->EndText();
  return shown;
}

// Closes are passed over; after one, the point is the start of the closed subpath. Text on
// the path does not move the point.
bool CPdfRenderer::CPath::GetCurrentPoint(double* x, double* y) const {
  bool closed = false;
  for (auto it = m_vCommands.rbegin(); it != m_vCommands.rend(); ++it) {
    const CPathCommandBase::EType type = (*it)->GetType();
    if (type == CPathCommandBase::TextOnPath) continue;
    if (type == CPathCommandBase::Close) {
      closed = true;
      continue;
    }
    // For move A, line B, close, the walk from the end passes the close, skips B and stops at A.
    // With a further line to C after the close, it stops at C at once.
    if (closed && type != CPathCommandBase::MoveTo) continue;
    (*it)->GetLastPoint(*x, *y);
    return true;
  }
  return false;
}

long CPdfRenderer::PathCommandMoveTo(const double& x, const double& y) try {
  m_oPath.Add(new CPathMoveTo(MmToPt(x), YToPt(y)));
  m_oPath.m_bHasCurrentPoint = true;
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

// Without a current point the line's own end becomes the start, so the path never begins with a
// line operator.
long CPdfRenderer::PathCommandLineTo(const double& x, const double& y) try {
  if (!m_oPath.m_bHasCurrentPoint) PathCommandMoveTo(x, y);
  m_oPath.Add(new CPathLineTo(MmToPt(x), YToPt(y)));
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

// The count is of numbers, not points, and fewer than two points do nothing. The first point
// serves as a start only when there is no current point. With a count of 6 lines go to the second
// and third points; an odd last number is dropped.
long CPdfRenderer::PathCommandLinesTo(double* points, const int& count) try {
  if (!points || count < 4) return 0;
  if (!m_oPath.m_bHasCurrentPoint) PathCommandMoveTo(points[0], points[1]);
  for (int i = 1; i < count / 2; ++i) PathCommandLineTo(points[2 * i], points[2 * i + 1]);
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::PathCommandCurveTo(const double& x1, const double& y1, const double& x2,
                                      const double& y2, const double& x3, const double& y3) try {
  // A curve with no start begins at its first control point.
  if (!m_oPath.m_bHasCurrentPoint) PathCommandMoveTo(x1, y1);
  m_oPath.Add(
      new CPathCurveTo(MmToPt(x1), YToPt(y1), MmToPt(x2), YToPt(y2), MmToPt(x3), YToPt(y3)));
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::PathCommandCurvesTo(double* points, const int& count) try {
  if (!points || count < 8) return 0;
  if (!m_oPath.m_bHasCurrentPoint) PathCommandMoveTo(points[0], points[1]);
  // The array is a start point followed by six numbers for each curve: 14 numbers give (14 - 2) /
  // 6 = 2 curves, and a remainder short of six is ignored.
  const int curves = (count - 2) / 6;
  for (int i = 0; i < curves; ++i) {
    const double* p = points + 2 + 6 * i;
    PathCommandCurveTo(p[0], p[1], p[2], p[3], p[4], p[5]);
  }
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::PathCommandArcTo(const double& x, const double& y, const double& w,
                                    const double& h, const double& startAngle,
                                    const double& sweepAngle) try {
  const double left = MmToPt(x);
  // The caller's y is the top of the box, measured downwards; the stored corner is the lower one
  // on the upward axis, hence both y and h are taken from the page height.
  const double bottom = (m_dPageHeight - y - h) * kPointsPerMm;
  if (!m_oPath.m_bHasCurrentPoint) {
    m_oPath.Add(new CPathMoveTo(left, bottom));
    m_oPath.m_bHasCurrentPoint = true;
  }
  m_oPath.Add(new CPathArcTo(left, bottom, MmToPt(w), MmToPt(h), startAngle, sweepAngle));
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::PathCommandClose() try {
  // Without a current point there is nothing to close, and readers refuse an "h" before a move.
  if (m_oPath.m_bHasCurrentPoint) m_oPath.Add(new CPathClose());
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::PathCommandEnd() try {
  m_oPath.Clear();
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

// Drops whatever the last path left, including the current point, so the next line or curve opens
// its own subpath.
long CPdfRenderer::PathCommandStart() try {
  m_oPath.Clear();
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

// Undoes the conversion to points and the flip of y. A command's own matrix is not applied, so the
// result is in the coordinates the caller passed. An empty path gives 0, 0.
long CPdfRenderer::PathCommandGetCurrentPoint(double* x, double* y) try {
  double px = 0, py = 0;
  if (!m_oPath.GetCurrentPoint(&px, &py)) {
    *x = *y = 0;
    return 0;
  }
  *x = px / kPointsPerMm;
  *y = m_dPageHeight - py / kPointsPerMm;
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::SetTransform(const double& m11, const double& m12, const double& m21,
                                const double& m22, const double& dx, const double& dy) try {
  // Queued text was placed under the old transform and has to be written before that changes.
  FlushCommands();
  m_oTransform = CTransform{m11, m12, m21, m22, dx, dy};
  // During conversion the stamp must follow the transform: commands added from here on get the new
  // matrix.
  if (IsConvertingCoordsToIdentity()) StampPath();
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::GetTransform(double* m11, double* m12, double* m21, double* m22, double* dx,
                                double* dy) try {
  *m11 = m_oTransform.m11;
  *m12 = m_oTransform.m12;
  *m21 = m_oTransform.m21;
  *m22 = m_oTransform.m22;
  *dx = m_oTransform.dx;
  *dy = m_oTransform.dy;
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::ResetTransform() try {
  FlushCommands();
  m_oTransform = CTransform();
  if (IsConvertingCoordsToIdentity()) StampPath();
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

// The stamp is the page form of the transform, because path commands already hold points on the
// y-up page.
void CPdfRenderer::StampPath() {
  const CTransform page = PageTransform();
  m_oPath.Stamp(&page);
}

long CPdfRenderer::StartConvertCoordsToIdentity() {
  IRenderer::StartConvertCoordsToIdentity();
  StampPath();
  return 0;
}

long CPdfRenderer::EndConvertCoordsToIdentity() {
  IRenderer::EndConvertCoordsToIdentity();
  // Later commands are added without a matrix; those already in the path are not touched.
  m_oPath.Stamp(nullptr);
  return 0;
}

long CPdfRenderer::get_ClipMode(long* value) {
  *value = m_lClipMode;
  return 0;
}

// Read when a clip command ends, so it has to be set before EndCommand receives c_nClipType.
long CPdfRenderer::put_ClipMode(const long& value) {
  m_lClipMode = value;
  return 0;
}

// The y-down millimetre transform expressed on the y-up point page.
void CPdfRenderer::UpdateTransform() {
  const CTransform t = PageTransform();
  m_pPage->SetTransform(t.m11, t.m12, t.m21, t.m22, t.dx, t.dy);
}

void CPdfRenderer::UpdatePen() {
  const CPenState& pen = m_oPen;
  m_pPage->SetStrokeColor(pen.m_oColor.r, pen.m_oColor.g, pen.m_oColor.b);
  m_pPage->SetStrokeAlpha(pen.m_nAlpha);
  m_pPage->SetLineWidth(MmToPt(pen.m_dSize));
  // With no custom pattern no dash is written, and the line keeps the one in the graphics state.
  // Lengths, offset and phase are all millimetres, and the last two are added.
  if (pen.m_nDashStyle == c_DashStyleCustom && !pen.m_vDashPattern.empty()) {
    std::vector<double> dash;
    for (double length : pen.m_vDashPattern) dash.push_back(MmToPt(length));
    m_pPage->SetDash(dash.data(), dash.size(), MmToPt(pen.m_dDashOffset + pen.m_dDashPhase));
  }
  // The interface's caps are flat, square, round; PDF's butt, round, square.
  static const int kCaps[] = {0, 2, 1};
  // PDF has a single cap for both ends, so the start cap decides; values from 3 up become butt.
  m_pPage->SetLineCap(pen.m_nStartCap < 3 ? kCaps[pen.m_nStartCap] : 0);
  if (pen.m_nJoin == 0) {
    m_pPage->SetLineJoin(0);
    // A ratio of lengths, as every renderer takes it (not a length in millimetres); one
    // nobody set (below 1, which PDF cannot hold) is PDF's own default.
    m_pPage->SetMiterLimit(pen.m_dMiter >= 1 ? pen.m_dMiter : kPdfMiterLimit);
  } else {
    // The interface's 1 is PDF's bevel, 2; other non-zero values become round, 1.
    m_pPage->SetLineJoin(pen.m_nJoin == 1 ? 2 : 1);
  }
}

// The gradient fills the path through a clip, with its soft mask when it has one.
void CPdfRenderer::PaintShading(bool evenOdd) {
  // The clip lives inside this save, so a stroke drawn after the gradient is not cut to the fill
  // area.
  m_pPage->GrSave();
  if (m_oPath.DrawOutline(m_pPage, nullptr)) {
    if (evenOdd)
      m_pPage->Eoclip();
    else
      m_pPage->Clip();
    m_pPage->EndPath();
  }
  // Mode 7 adds the glyphs to the clip, which takes effect when the text object ends; the shading
  // must therefore come after it.
  m_oPath.ShowText(m_pPage, 7, nullptr);
  if (m_pShadingExtGrState) m_pPage->SetExtGrState(m_pShadingExtGrState);
  m_pPage->DrawShading(m_pShading);
  m_pPage->GrRestore();
}

// The caller saves the graphics state first, since a PDF clip can be undone only by a restore.
void CPdfRenderer::ClipToPath(bool evenOdd) {
  const CTransform* matrix = nullptr;
  CTransform page;
  if (m_oPath.HasOwnMatrices()) {
    // Points that carry their own matrix are already mapped to the page, so the page matrix is
    // left at identity; otherwise they would be transformed twice. Commands without a matrix get
    // the current page transform point by point instead.
    m_pPage->SetTransform(1, 0, 0, 1, 0, 0);
    page = PageTransform();
    matrix = &page;
  } else {
    UpdateTransform();
  }
  const bool outline = m_oPath.DrawOutline(m_pPage, matrix);
  const auto& commands = m_oPath.m_vCommands;
  const bool text = std::any_of(commands.begin(), commands.end(), [](const CPathCommandBase* c) {
    return c->GetType() == CPathCommandBase::TextOnPath;
  });
  // Three cases: an outline clips as usual; an empty path clips everything away through a lone
  // move; text alone skips this block, as an empty clip here would hide what the glyphs let
  // through.
  if (outline || !text) {
    // Nothing to clip to is a clip to nothing.
    if (!outline) m_pPage->MoveTo(0, 0);
    if (evenOdd)
      m_pPage->Eoclip();
    else
      m_pPage->Clip();
    m_pPage->EndPath();
  }
  m_oPath.ShowText(m_pPage, 7, matrix);
}

// Brings the page state up to date, then paints the path without clearing it, so a path can be
// drawn again. Queued text goes out first to keep the painting order.
long CPdfRenderer::DrawPath(const long& flags) try {
  if (!IsPageValid()) return 1;
  FlushCommands();
  const bool stroke = (flags & c_nStroke) != 0;
  const bool winding = (flags & c_nWindingFillMode) != 0;
  const bool evenOdd = (flags & c_nEvenOddFillMode) != 0;
  m_pPage->GrSave();
  UpdateTransform();
  if (stroke) UpdatePen();
  if (winding || evenOdd) UpdateBrush();
  if (m_pShading && (winding || evenOdd)) {
    // When both fill flags are set, winding wins, here and in the order of the tests below.
    PaintShading(evenOdd && !winding);
    if (stroke) {
      // The gradient used up the outline as a clip, so it is constructed again for the stroke.
      if (m_oPath.DrawOutline(m_pPage, nullptr)) m_pPage->Stroke();
      m_oPath.ShowText(m_pPage, 1, nullptr);
    }
    m_pPage->GrRestore();
    return 0;
  }
  // Painting operators only after an outline: "S" or "f" with no path is no PDF.
  if (!m_oPath.DrawOutline(m_pPage, nullptr)) {
  } else if (stroke && winding) {
    m_pPage->FillStroke();
  } else if (stroke && evenOdd) {
    m_pPage->EoFillStroke();
  } else if (stroke) {
    m_pPage->Stroke();
  } else if (winding) {
    m_pPage->Fill();
  } else if (evenOdd) {
    m_pPage->EoFill();
  } else {
    // With no flag set, the path under construction still has to be ended before other operators
    // follow.
    m_pPage->EndPath();
  }
  if (stroke || winding || evenOdd) m_oPath.ShowText(m_pPage, 1, nullptr);
  m_pPage->GrRestore();
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::BeginCommand(const unsigned long&) try {
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}

long CPdfRenderer::EndCommand(const unsigned long& type) try {
  if (!IsPageValid()) return 1;
  // Text queued so far belongs under the clip in force when it was drawn, so it is written before
  // the clip changes.
  if (type == c_nClipType || type == c_nResetClipType) FlushCommands();
  if (type == c_nClipType) {
    m_pPage->GrSave();
    // Each clip adds one save, and successive clips narrow one another. A reset unwinds exactly
    // this many: after three clips it restores three times and leaves the depth at 0.
    ++m_nClipDepth;
    ClipToPath((m_lClipMode & c_nClipRegionTypeEvenOdd) != 0);
  } else if (type == c_nResetClipType) {
    for (; m_nClipDepth > 0; --m_nClipDepth) m_pPage->GrRestore();
  } else if (type == c_nPageType) {
    // By the end of a page, links made earlier to that page can have a target; those to later
    // pages stay in the list.
    if (!WritePendingLinks()) return 1;
  }
  return 0;
} catch (...) {
  return ScriboRenderer::EnterErrorState(m_bValid, 1L);
}
