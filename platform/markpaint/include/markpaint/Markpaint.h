// CKELMarkpaint3: a renderer that draws nothing and collects the text of each page it is
// given, in reading order: glyphs are grouped into lines by their baselines, lines run
// top to bottom, glyphs left to right, with a space where a gap of more than a quarter
// of the font size separates two glyphs.
//
// Owner: counted (IGrObject); the native viewer holds one per open document.
// Thread: its user's. Failure: nothing fails; a page without text gives an empty text.
#pragma once

#include <pictor/NullRenderer.h>

#include <string>
#include <vector>

namespace NSMarkpaint {

class CKELMarkpaint3 : public CNullRenderer {
 public:
  // Only text is ever collected; kept for the callers that ask for it.
  void SetOnlyTextMode(bool on) { m_bOnlyText = on; }
  // Names the document the pages belong to; nothing is written.
  void CreateDovoviFile(const std::wstring& file, const std::wstring& fontsFolder);
  // Accepted for the callers' sake ("DisablePageEnd"); changes nothing here.
  void SetAdditionalParam(const std::string& name, const std::wstring& value);
  // The last page's counts (characters, lines, 0, 0) and its text in UTF-8.
  void GetLastPageInfo(int* characters, int* lines, int* reserved1, int* reserved2,
                       std::string& text);

  long NewPage() override;
  long get_FontSize(double* value) override;
  long put_FontSize(const double& value) override;
  long SetTransform(const double& m11, const double& m12, const double& m21, const double& m22,
                    const double& dx, const double& dy) override;
  long CommandDrawTextCHAR(const long& code, const double& x, const double& y, const double& w,
                           const double& h) override;
  long CommandDrawText(const std::wstring& text, const double& x, const double& y,
                       const double& w, const double& h) override;
  long CommandDrawTextExCHAR(const long& unicode, const long& gid, const double& x,
                             const double& y, const double& w, const double& h) override;
  long CommandDrawTextEx(const std::wstring& text, const uint32_t* gids, uint32_t count,
                         const double& x, const double& y, const double& w,
                         const double& h) override;

 private:
  struct Glyph {
    double x, y, advance, size;
    std::wstring text;
  };
  void AddText(const std::wstring& text, double x, double y, double w);
  void BuildPageText();

  bool m_bOnlyText = true;
  std::wstring m_sFile;
  double m_dFontSize = 10;
  double m_transform[6] = {1, 0, 0, 1, 0, 0};
  std::vector<Glyph> m_glyphs;
  std::string m_sText;
  int m_nCharacters = 0;
  int m_nLines = 0;
};

}  // namespace NSMarkpaint
