#include "document/TextLine.h"

#include <cmath>

#include "document/Pages.h"
#include "objects/Utils.h"

namespace Scribo {

namespace {

// Larger shifts (thousandths of the size) start a new line with its own position instead:
// readers hold TJ numbers as single-precision floats, which lose the fraction beyond this.
constexpr double kLargestShift = 100000;

}  // namespace

CTextLine::CTextLine(double tolerance)
    : m_dTolerance(std::isfinite(tolerance) && tolerance > 0 ? tolerance : 0.001) {}

bool CTextLine::Add(const uint8_t* codes, size_t length, double x, double y, double advance,
                    double fontSize) {
  if (!codes || length != 2) return false;
  if (m_vWords.empty()) {
    m_dX = m_dPenX = x;
    m_dY = y;
    m_vWords.emplace_back();
  } else {
    if (!(std::fabs(y - m_dY) <= m_dTolerance)) return false;
    const double gap = m_dPenX - x;
    if (!(std::fabs(gap) <= m_dTolerance)) {
      // The pen moves by the shift as written, not as computed, so that its rounding does
      // not add up from word to word.
      const double shift = fontSize != 0 ? UtilsRealAsWritten(gap * 1000 / fontSize) : 0;
      if (shift == 0 || !(std::fabs(shift) <= kLargestShift)) return false;
      m_vShifts.push_back(shift);
      m_dPenX -= shift * fontSize / 1000;
      m_vWords.emplace_back();
    }
  }
  CTextWord& word = m_vWords.back();
  if (word.m_vCodes.empty()) {
    word.m_dStartX = x;
    word.m_dBaseY = y;
  }
  word.m_vCodes.insert(word.m_vCodes.end(), codes, codes + 2);
  m_dPenX += advance;
  return true;
}

void CTextLine::Flush(CPage* page) {
  if (page) page->DrawTextLine(*this);
  Clear();
}

void CTextLine::Clear() {
  m_vWords.clear();
  m_vShifts.clear();
}

}  // namespace Scribo
