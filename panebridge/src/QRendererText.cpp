// The Qt printing renderer: fonts and text, drawn as filled glyph outlines.
#include <panebridge/QRenderer.h>

#include <pictor/Fonts.h>

namespace NSQRenderer {

// Takes the manager's application fonts only while none are held, so fonts given earlier through
// InitFonts stay in use. The font manager itself is replaced on each call.
void CQRenderer::SetFontsManager(NSFonts::IFontManager* manager) {
  // Metafile textures and pictures then read their text over the same fonts as the page.
  if (!m_pFonts && manager)
    m_pFonts = NSEditorApi::CKelRef<NSFonts::IApplicationFonts>::Share(manager->GetApplicationFonts());
  m_pFontManager = NSEditorApi::CKelRef<NSFonts::IFontManager>::Share(manager);
  m_selectedFont.size = -1;  // a new manager has no font selected
}

void CQRenderer::InitFonts(NSFonts::IApplicationFonts* fonts) {
  m_pFonts = NSEditorApi::CKelRef<NSFonts::IApplicationFonts>::Share(fonts);
  // Null fonts leave no manager here; EnsureFontManager then makes one when text first needs it.
  m_pFontManager.Reset(m_pFonts ? m_pFonts->GenerateFontManager() : nullptr);
  m_selectedFont.size = -1;
}

// Tries the manager in hand, then one generated from the held fonts, then one from newly created
// fonts. It returns false only when none of these gives a manager.
bool CQRenderer::EnsureFontManager() {
  if (m_pFontManager) return true;
  // The core may hand no font manager; the installed fonts serve then.
  if (!m_pFonts) m_pFonts.Reset(NSFonts::NSApplicationFontsWorker::Create());
  if (m_pFonts) m_pFontManager.Reset(m_pFonts->GenerateFontManager());
  // The new manager has loaded nothing yet, so the remembered face must not let SelectFont skip
  // the load.
  m_selectedFont.size = -1;
  return static_cast<bool>(m_pFontManager);
}

// Makes the font manager ready for m_font, loading the font only when its face differs from the
// last one loaded. Spacing is set before that comparison because it can change while the face
// stays the same.
bool CQRenderer::SelectFont() {
  if (!EnsureFontManager()) return false;
  // The drawing layer's font manager spaces outlined glyphs in millimetres, the unit the
  // text arrives in.
  m_pFontManager->SetCharSpacing(m_font.charSpace);
  if (m_font.SameFaceAs(m_selectedFont)) return true;
  double dpiX = 72, dpiY = 72;
  get_DpiX(&dpiX);
  get_DpiY(&dpiY);
  // The size goes through single precision: 10.1 is loaded as about 10.1000004.
  const double size = float(m_font.size);
  // A file path wins over the name and is loaded by face index without style bits. By name, bold
  // adds 1 and italic 2, so bold italic asks for style 3.
  const bool loaded =
      m_font.path.empty()
          ? m_pFontManager->LoadFontByName(m_font.name, size,
                                           (m_font.bold ? 1 : 0) | (m_font.italic ? 2 : 0),
                                           dpiX, dpiY)
          : m_pFontManager->LoadFontFromFile(m_font.path, m_font.faceIndex, size, dpiX, dpiY);
  m_pFontManager->SetTextMatrix(1, 0, 0, 1, 0, 0);
  m_selectedFont = m_font;
  // A font that does not load is tried again with the next text.
  if (!loaded) m_selectedFont.size = -1;
  return loaded;
}

// Adds the text's outlines to the path without filling them; the last two arguments are ignored.
// Returns 1 when no font can be selected or the converter fails.
long CQRenderer::PathCommandText(const std::wstring& text, const double& x, const double& y,
                                 const double&, const double&) {
  if (!SelectFont()) return 1;
  // Passed again for each text, since SetFontsManager or InitFonts may have replaced the manager
  // since the last one.
  m_converter.SetFontManager(m_pFontManager.get());
  return m_converter.PathCommandText(text, x, y) ? 0 : 1;
}

long CQRenderer::PathCommandTextCHAR(const long& code, const double& x, const double& y,
                                     const double& w, const double& h) {
  return PathCommandText(std::wstring(1, wchar_t(code)), x, y, w, h);
}

long CQRenderer::PathCommandTextEx(const std::wstring& text, const uint32_t* gids,
                                   uint32_t count, const double& x, const double& y,
                                   const double& w, const double& h) {
  // Without glyph ids the characters choose the glyphs; with them, the text is not looked at.
  if (!gids || count == 0) return PathCommandText(text, x, y, w, h);
  if (!SelectFont()) return 1;
  m_converter.SetFontManager(m_pFontManager.get());
  return m_converter.PathCommandTextEx(gids, count, x, y) ? 0 : 1;
}

long CQRenderer::PathCommandTextExCHAR(const long& unicode, const long& gid, const double& x,
                                       const double& y, const double& w, const double& h) {
  // A local copy gives the one-element array of uint32_t that the call reads before it returns.
  const uint32_t glyph = uint32_t(gid);
  return PathCommandTextEx(std::wstring(1, wchar_t(unicode)), &glyph, 1, x, y, w, h);
}

// The CommandDrawText methods all end here. Unless m_bTextAsPath is set nothing is drawn, and the
// result is 0 either way, even when no outline could be made.
long CQRenderer::DrawTextAsPath(const std::wstring& text, const uint32_t* gids, uint32_t count,
                                double x, double y) {
  if (!m_bTextAsPath) return 0;
  PathCommandEnd();
  const double none = 0;
  PathCommandTextEx(text, gids, count, x, y, none, none);
  // Winding fill keeps overlapping contours of the same direction solid, where an even-odd fill
  // would leave holes.
  DrawPath(c_nWindingFillMode);
  PathCommandEnd();
  return 0;
}

long CQRenderer::CommandDrawTextCHAR(const long& code, const double& x, const double& y,
                                     const double&, const double&) {
  // Null ids and a count of 0 send PathCommandTextEx down its plain text branch.
  return DrawTextAsPath(std::wstring(1, wchar_t(code)), nullptr, 0, x, y);
}

long CQRenderer::CommandDrawText(const std::wstring& text, const double& x, const double& y,
                                 const double&, const double&) {
  return DrawTextAsPath(text, nullptr, 0, x, y);
}

long CQRenderer::CommandDrawTextExCHAR(const long& unicode, const long& gid, const double& x,
                                       const double& y, const double&, const double&) {
  const uint32_t glyph = uint32_t(gid);
  return DrawTextAsPath(std::wstring(1, wchar_t(unicode)), &glyph, 1, x, y);
}

long CQRenderer::CommandDrawTextEx(const std::wstring& text, const uint32_t* gids,
                                   uint32_t count, const double& x, const double& y,
                                   const double&, const double&) {
  return DrawTextAsPath(text, gids, count, x, y);
}

}  // namespace NSQRenderer
