// Pending text of one baseline: glyph runs (two code bytes a glyph) that the renderer
// collects and writes as one Tj or TJ line, with the shifts between runs in thousandths of
// the font size. The line follows the pen as a reader moves it through the written numbers
// (widths, spacing, shifts), so that each glyph lands within the tolerance of the x its
// caller gave, however long the run. Owned by its caller; one thread.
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
};

class CTextLine {
 public:
  // `tolerance`: how far (in the line's units) a glyph may land from where its caller put
  // it, and off its baseline; a larger difference gets a shift, or a new line. Not finite or
  // not positive: 0.001.
  explicit CTextLine(double tolerance = 0.001);

  // Adds one glyph at (x, y) that moves the pen by `advance` (width and character spacing
  // as written, scaled by the horizontal scaling); `fontSize` is the written size times that
  // scaling. False for anything but one two-byte code, or for a glyph that no written shift
  // can bring to its x or that lies off this line's baseline (the caller then flushes the
  // line and starts a new one).
  bool Add(const uint8_t* codes, size_t length, double x, double y, double advance,
           double fontSize);
  // Writes the line on the page and empties it.
  void Flush(CPage* page);
  void Clear();
  bool IsEmpty() const { return m_vWords.empty(); }

  const std::vector<CTextWord>& GetWords() const { return m_vWords; }
  // The shift written before each word but the first, as it is written.
  const std::vector<double>& GetShifts() const { return m_vShifts; }
  double GetX() const { return m_dX; }
  double GetY() const { return m_dY; }

 private:
  double m_dTolerance;
  std::vector<CTextWord> m_vWords;
  std::vector<double> m_vShifts;
  double m_dX = 0;
  double m_dY = 0;
  double m_dPenX = 0;  // where the next glyph lands without a shift
};

}  // namespace Scribo
