/*
 * Gathers drawn text as positioned glyphs and turns them into lines of page text on request. The
 * drawing commands all end in AddText, which applies the transform and font size in force at that
 * moment, so both must be set before the text is drawn. GetLastPageInfo rebuilds the text from the
 * stored glyphs, and has to be called before the next NewPage discards them.
 */
#include "markpaint/Markpaint.h"

#include <tessel/File.h>

#include <algorithm>
#include <cmath>

namespace NSMarkpaint {

void CKELMarkpaint3::CreateDovoviFile(const std::wstring& file, const std::wstring&) {
  m_sFile = file;
}

void CKELMarkpaint3::SetAdditionalParam(const std::string&, const std::wstring&) {}

void CKELMarkpaint3::GetLastPageInfo(int* characters, int* lines, int* reserved1, int* reserved2,
                                     std::string& text) {
  // Building works on a copy of the glyphs, so this may be called repeatedly or in the middle of a
  // page.
  BuildPageText();
  *characters = m_nCharacters;
  *lines = m_nLines;
  *reserved1 = 0;
  *reserved2 = 0;
  text = m_sText;
}

long CKELMarkpaint3::NewPage() {
  // Font size and transform are not reset and carry over to the new page.
  m_glyphs.clear();
  m_sText.clear();
  m_nCharacters = m_nLines = 0;
  return 0;
}

long CKELMarkpaint3::get_FontSize(double* value) {
  *value = m_dFontSize;
  return 0;
}

long CKELMarkpaint3::put_FontSize(const double& value) {
  m_dFontSize = value;
  return 0;
}

long CKELMarkpaint3::SetTransform(const double& m11, const double& m12, const double& m21,
                                  const double& m22, const double& dx, const double& dy) {
  const double m[6] = {m11, m12, m21, m22, dx, dy};
  std::copy(m, m + 6, m_transform);
  return 0;
}

long CKELMarkpaint3::CommandDrawTextCHAR(const long& code, const double& x, const double& y,
                                         const double& w, const double&) {
  AddText(std::wstring(1, static_cast<wchar_t>(code)), x, y, w);
  return 0;
}

long CKELMarkpaint3::CommandDrawText(const std::wstring& text, const double& x, const double& y,
                                     const double& w, const double&) {
  AddText(text, x, y, w);
  return 0;
}

long CKELMarkpaint3::CommandDrawTextExCHAR(const long& unicode, const long&, const double& x,
                                           const double& y, const double& w, const double&) {
  AddText(std::wstring(1, static_cast<wchar_t>(unicode)), x, y, w);
  return 0;
}

long CKELMarkpaint3::CommandDrawTextEx(const std::wstring& text, const uint32_t*, uint32_t,
                                       const double& x, const double& y, const double& w,
                                       const double&) {
  AddText(text, x, y, w);
  return 0;
}

// The glyph's origin in page millimetres, through the current transform.
void CKELMarkpaint3::AddText(const std::wstring& text, double x, double y, double w) {
  // A NaN coordinate would break the ordering the sorts rely on.
  if (text.empty() || !std::isfinite(x) || !std::isfinite(y)) return;
  const double* m = m_transform;
  const double px = m[0] * x + m[2] * y + m[4];
  const double py = m[1] * x + m[3] * y + m[5];
  // The length of the transformed x unit keeps advances right under rotation: m11 = 0 and m12 = 2
  // give a scale of 2.
  const double scale = std::hypot(m[0], m[1]);
  // Points become millimetres, so 10 pt is about 3.53. A zero size becomes 1 to keep the line and
  // gap tolerances above zero.
  const double size = std::fabs(m_dFontSize) * 25.4 / 72;
  m_glyphs.push_back({px, py, std::fabs(w * scale), size > 0 ? size : 1, text});
}

// Lines by baseline (within half the font size), top to bottom; glyphs left to right.
void CKELMarkpaint3::BuildPageText() {
  std::vector<Glyph> glyphs = m_glyphs;
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const Glyph& a, const Glyph& b) { return a.y < b.y; });
  std::vector<std::vector<Glyph>> lines;
  for (const Glyph& g : glyphs) {
    // The distance is taken from the line's first glyph, not the previous one, so small steps
    // cannot add up. With size 4 the tolerance is 2: after a first glyph at y 10, one at 11.5
    // joins the line and one at 12.5 opens a new one.
    if (lines.empty() || std::fabs(g.y - lines.back().front().y) > g.size / 2)
      lines.emplace_back();
    lines.back().push_back(g);
  }
  std::wstring text;
  m_nCharacters = 0;
  for (std::vector<Glyph>& line : lines) {
    std::stable_sort(line.begin(), line.end(),
                     [](const Glyph& a, const Glyph& b) { return a.x < b.x; });
    if (!text.empty()) text += L'\n';
    for (size_t i = 0; i < line.size(); ++i) {
      if (i > 0) {
        const Glyph& prev = line[i - 1];
        // With size 4 the limit is 1: after a glyph at x 20 with advance 5, the next at 26.5 gets
        // a space and one at 25.5 does not.
        const bool gap = line[i].x - (prev.x + prev.advance) > line[i].size / 4;
        if (gap && prev.text != L" " && line[i].text != L" ") text += L' ';
      }
      text += line[i].text;
      // Counts wchar_t units of drawn text; the spaces and line breaks inserted here are left out.
      m_nCharacters += static_cast<int>(line[i].text.size());
    }
  }
  m_nLines = static_cast<int>(lines.size());
  m_sText = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

}  // namespace NSMarkpaint
