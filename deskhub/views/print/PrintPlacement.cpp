// Where a printed page goes on the paper: paper from the context and the settings, then
// one rule per fit mode.
#include "print/PrintData_p.h"

#include <deskhub/MenuEvents.h>

#include <algorithm>
#include <cmath>

namespace {

// Pi / 2, as placement angles are in radians.
constexpr double kQuarterTurn = 1.5707963267948966;
// 200 inches of 25.4 mm. UsableSize cuts longer sides down to this.
constexpr double kLargestPageMm = 5080;

// The sheet the page goes on, in device pixels, with its offsets on the physical sheet.
struct Paper {
  int dpiX = 96, dpiY = 96;
  int width = 0, height = 0;
  int offsetX = 0, offsetY = 0;
};

Paper PaperOf(NSEditorApi::CKelPrinterContextBase* context, const CPrintSettings& settings) {
  Paper paper;
  // 210 mm * 96 / 25.4 = 793.7 and 297 mm * 96 / 25.4 = 1122.5, rounded to whole pixels.
  if (!context) {  // a context that tells nothing: A4 portrait at 96 dpi
    paper.width = 794;
    paper.height = 1123;
    return paper;
  }
  int left = 0, top = 0, sheetWidth = 0, sheetHeight = 0, areaWidth = 0, areaHeight = 0;
  context->GetLogicalDPI(&paper.dpiX, &paper.dpiY);
  context->GetPhysicalRect(&left, &top, &sheetWidth, &sheetHeight);
  context->GetPrintAreaSize(&areaWidth, &areaHeight);
  // -1 in either field means the settings name no paper and the context's sizes stand. A named
  // paper replaces the sheet and the printable area alike, in device pixels.
  if (settings.PaperWidth != -1 && settings.PaperHeight != -1) {
    sheetWidth = areaWidth = settings.PaperWidth;
    sheetHeight = areaHeight = settings.PaperHeight;
  }
  // For the printable area the offsets stay 0. For the whole sheet they are kept, and PlacePage
  // subtracts them at the end.
  if (settings.PrintableArea) {
    paper.width = areaWidth;
    paper.height = areaHeight;
  } else {
    paper.width = sheetWidth;
    paper.height = sheetHeight;
    paper.offsetX = left;
    paper.offsetY = top;
  }
  return paper;
}

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

// The page fitted into the paper (millimetres, single precision), centred along the side
// it does not fill.
Rect Fit(float pageWidth, float pageHeight, float paperWidth, float paperHeight) {
  Rect fit;
  // Compares the two width-to-height ratios by cross-multiplying. A page of 297 x 210 on paper of
  // 210 x 297 gives 88209 > 44100, so the width is filled: 210 wide, 210 * 210 / 297 = 148.5 high,
  // with y = 74.3.
  if (pageWidth * paperHeight > pageHeight * paperWidth) {
    fit.width = paperWidth;
    fit.height = pageHeight * paperWidth / pageWidth;
    fit.y = (paperHeight - float(fit.height)) / 2;
  } else {
    fit.height = paperHeight;
    fit.width = pageWidth * paperHeight / pageHeight;
    fit.x = (paperWidth - float(fit.width)) / 2;
  }
  return fit;
}

Rect ToPixels(const Rect& mm, const Paper& paper) {
  const double sx = paper.dpiX / 25.4, sy = paper.dpiY / 25.4;
  return {mm.x * sx, mm.y * sy, mm.width * sx, mm.height * sy};
}

// The rules of the four placements; W, H the page at actual size in pixels.
struct Placing {
  // Held by reference, so the Paper must live as long as the Placing; in PlacePage both are locals
  // of the same call.
  const Paper& paper;
  double pageWidthMm, pageHeightMm, paperWidthMm, paperHeightMm;
  double W, H;
  bool rotate, orientationsDiffer;

  void Unturned(const Rect& r, CPrintPagePlacement* out) const {
    out->X = r.x, out->Y = r.y, out->Width = r.width, out->Height = r.height;
  }
  // The turn is taken about the rectangle's centre, which this X puts at PW - H / 2. The turned
  // page is H wide and so ends at the paper's right edge: with PW 1000, W 800 and H 600, X is 300,
  // the centre 700, and the page covers 400 to 1000. The caller's y settles the vertical position.
  void TurnedAtActualSize(double y, CPrintPagePlacement* out) const {
    const int PW = paper.width;
    out->X = PW - (W + H) / 2, out->Y = y, out->Width = W, out->Height = H;
    out->Angle = kQuarterTurn;
  }
  // A fit into the turned paper, turned and centred on the paper.
  void TurnedCentred(const Rect& r, CPrintPagePlacement* out) const {
    out->Width = r.width, out->Height = r.height;
    out->X = paper.width / 2 - r.width / 2;
    out->Y = paper.height / 2 - r.height / 2;
    out->Angle = kQuarterTurn;
  }
  Rect FitUnturned() const {
    return ToPixels(Fit(float(pageWidthMm), float(pageHeightMm), float(paperWidthMm),
                        float(paperHeightMm)), paper);
  }
  Rect FitTurned() const {
    return ToPixels(Fit(float(pageWidthMm), float(pageHeightMm), float(paperHeightMm),
                        float(paperWidthMm)), paper);
  }

  void ActualSize(CPrintPagePlacement* out) const {
    const int PW = paper.width, PH = paper.height;
    out->Width = W, out->Height = H;
    if (rotate && (W > PW || H > PH)) {
      // The page fits whole once turned; this y centres it vertically.
      if (H <= PW && W <= PH) return TurnedAtActualSize(PH / 2 - H / 2, out);
      // Cut off either way, so the direction that shows more of the page wins, and a tie stays
      // unturned. A 1200 x 900 page on 800 x 1000 paper shows 800 * 900 = 720000 pixels unturned
      // and 800 * 1000 = 800000 turned, so it is turned.
      const double unturned = std::min<double>(PW, W) * std::min<double>(PH, H);
      const double turned = std::min<double>(PW, H) * std::min<double>(PH, W);
      if (unturned >= turned) return;
      // Puts the centre at W / 2, so the turned page, now W tall, begins at the top of the paper.
      return TurnedAtActualSize(W / 2 - H / 2, out);
    }
    if (PW > W) out->X = PW / 2 - W / 2;
  }

  void Stretch(CPrintPagePlacement* out) const {
    const int PW = paper.width, PH = paper.height;
    out->Width = PW, out->Height = PH;
    // The rectangle takes the paper's sides swapped and is centred, so that the turn makes it
    // cover the paper. On 800 x 1000 paper it is 1000 x 800 at (-100, 100), around the centre
    // (400, 500).
    if (rotate && orientationsDiffer) {
      out->Width = PH, out->Height = PW;
      out->X = PW / 2 - PH / 2.0, out->Y = PH / 2 - PW / 2.0;
      out->Angle = kQuarterTurn;
    }
  }

  void FitEnlarging(CPrintPagePlacement* out) const {
    if (rotate && orientationsDiffer) return TurnedCentred(FitTurned(), out);
    Unturned(FitUnturned(), out);
  }

  void FitShrinking(CPrintPagePlacement* out) const {
    const int PW = paper.width, PH = paper.height;
    // A page that already fits keeps its actual size and is not turned, even when the orientations
    // differ.
    if (W <= PW && H <= PH) {
      out->X = PW / 2 - W / 2, out->Width = W, out->Height = H;
      return;
    }
    if (!rotate) return Unturned(FitUnturned(), out);
    // Turning comes before shrinking: if the turned page fits at actual size, nothing is scaled.
    // Otherwise the larger of the two fits is used, unturned when they are equal.
    if (H <= PW && W <= PH) return TurnedAtActualSize(PH / 2 - H / 2, out);
    const Rect unturned = FitUnturned(), turned = FitTurned();
    if (turned.width * turned.height > unturned.width * unturned.height)
      return TurnedCentred(turned, out);
    Unturned(unturned, out);
  }
};

// A size from the page: finite and positive, at most the largest page.
bool UsableSize(double* mm) {
  // Written as a negation so that NaN, for which each comparison is false, is refused along with
  // zero and negative sizes.
  if (!(*mm > 0) || !std::isfinite(*mm)) return false;
  *mm = std::min(*mm, kLargestPageMm);
  return true;
}

}  // namespace

// Measures the paper, converts the page to device pixels and lets one rule of Placing fill in the
// rectangle. Valid is set only at the end, so a bad index, page size or paper returns before it is
// set.
CPrintPagePlacement CPrintData::PlacePage(NSEditorApi::CKelPrinterContextBase* context,
                                          const CPrintSettings& settings, int index) const {
  CPrintPagePlacement place;
  if (index < 0 || index >= static_cast<int>(m_arPages.size())) return place;
  double pageWidth = m_arPages[size_t(index)].Width, pageHeight = m_arPages[size_t(index)].Height;
  const Paper paper = PaperOf(context, settings);
  if (!UsableSize(&pageWidth) || !UsableSize(&pageHeight) || paper.dpiX <= 0 ||
      paper.dpiY <= 0 || paper.width <= 0 || paper.height <= 0)
    return place;
  const double paperWidthMm = paper.width * 25.4 / paper.dpiX;
  const double paperHeightMm = paper.height * 25.4 / paper.dpiY;
  place.PaperWidth = paperWidthMm;
  place.PaperHeight = paperHeightMm;
  place.PageWidth = pageWidth;
  place.PageHeight = pageHeight;

  int mode = settings.Mode;
  bool enlarge = settings.Enlarge;
  if (m_nEditorType == 1) mode = 0, enlarge = true;  // slides always fill the paper
  // The last value is negative only when one of paper and page is wider than tall and the other
  // taller than wide: for 210 x 297 paper and a 297 x 210 page, -0.29 * 0.41. A square gives 0 and
  // never asks for a turn.
  const Placing placing{paper,
                        pageWidth,
                        pageHeight,
                        paperWidthMm,
                        paperHeightMm,
                        pageWidth * paper.dpiX / 25.4,
                        pageHeight * paper.dpiY / 25.4,
                        settings.Rotate,
                        (paperWidthMm / paperHeightMm - 1) * (pageWidth / pageHeight - 1) < 0};
  if (mode == 0)
    enlarge ? placing.FitEnlarging(&place) : placing.FitShrinking(&place);
  else if (mode == 1)
    placing.Stretch(&place);
  else
    placing.ActualSize(&place);
  // The rules count from the paper's corner; this moves the result to the origin the context draws
  // from.
  place.X -= paper.offsetX;
  place.Y -= paper.offsetY;
  place.Valid = true;
  return place;
}
