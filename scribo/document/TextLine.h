// Pending text of one baseline: glyph runs (two code bytes a glyph) that the renderer
// collects and writes as one Tj or TJ line, with the shifts between runs in thousandths of
// the font size. Owned by its caller; one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Scribo {

class CPage;

struct CTextWord {
  CTextWord() { m_vCodes.reserve(200); }
  std::vector<uint8_t> m_vCodes;
  double m_dStartX = 0;
  double m_dBaseY = 0;
  double m_dEndX = 0;
};

class CTextLine {
 public:
  // False for anything but one two-byte code, or for a glyph off this line's baseline (the
  // caller then flushes the line and starts a new one).
  bool Add(const uint8_t* codes, size_t length, double x, double y, double advance,
           double fontSize);
  // Writes the line on the page and empties it.
  void Flush(CPage* page);
  void Clear();
  bool IsEmpty() const { return m_vWords.empty(); }

  const std::vector<CTextWord>& GetWords() const { return m_vWords; }
  const std::vector<double>& GetShifts() const { return m_vShifts; }
  double GetX() const { return m_dX; }
  double GetY() const { return m_dY; }

 private:
  std::vector<CTextWord> m_vWords;
  std::vector<double> m_vShifts;
  double m_dX = 0;
  double m_dY = 0;
};

}  // namespace Scribo
