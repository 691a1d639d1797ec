#include "document/TextLine.h"

#include <cmath>

#include "document/Pages.h"

namespace Scribo {

bool CTextLine::Add(const uint8_t* codes, size_t length, double x, double y, double advance,
                    double fontSize) {
  if (!codes || length != 2) return false;
  if (m_vWords.empty()) {
    m_dX = x;
    m_dY = y;
    m_vWords.emplace_back();
  } else {
    if (std::fabs(y - m_dY) > 0.001) return false;
    const double endX = m_vWords.back().m_dEndX;
    if (std::fabs(x - endX) > 0.01) {
      // A zero size would make the shift infinite; such a run starts without one.
      m_vShifts.push_back(fontSize != 0 ? (endX - x) * 1000 / fontSize : 0);
      m_vWords.emplace_back();
    }
  }
  CTextWord& word = m_vWords.back();
  if (word.m_vCodes.empty()) {
    word.m_dStartX = x;
    word.m_dBaseY = y;
  }
  word.m_vCodes.insert(word.m_vCodes.end(), codes, codes + 2);
  word.m_dEndX = x + advance;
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
