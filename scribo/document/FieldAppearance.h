// Appearance streams of form fields: the AP dictionaries of text and choice fields and of
// check boxes, and the form XObjects drawn in the widget's own space (origin at its lower
// left corner). Glyphs are two-byte codes of CID fonts named in the AcroForm's DR.
//
// Owner: AP dictionaries belong to their field; appearance streams are registered in the
// field's section. Thread: one at a time. Failure: nothing throws; without resources or a
// font the stream holds no text operators.
#pragma once

#include <string>

#include "document/FormFields.h"
#include "objects/Objects.h"

namespace Scribo {

class CStream;

class CAnnotAppearanceObject : public CDictObject {
 public:
  CAnnotAppearanceObject(CXref* xref, CFieldBase* field);
  // Marked content, background, border (comb dividers), clip, BT, colour, gs, Tf.
  void StartDrawText(CFontCidTrueType* font, double size, const TRgb& color,
                     const char* extGState);
  void DrawTextGlyphs(double x, double y, const TGlyphRun& run);
  void EndDrawText();
  // A picture appearance: background (or the light blue box without a picture), border,
  // the clip inside a respected border, and the named form scaled by (sx, sy) at (tx, ty).
  void DrawPicture(const char* name, double tx, double ty, double sx, double sy,
                   bool respectBorder);

 private:
  const char* FontName(CFontCidTrueType* font);
  // "/name size Tf" at the current size; the font becomes current.
  void SelectFont(CStream* out, CFontCidTrueType* font);
  CFieldBase* m_pField = nullptr;
  double m_dX = 0, m_dY = 0;
  bool m_bLineStart = false;
  CFontCidTrueType* m_pFont = nullptr;
  double m_dFontSize = 10;
};

class CAnnotAppearance : public CDictObject {
 public:
  CAnnotAppearance(CXref* xref, CFieldBase* field);
  CAnnotAppearanceObject* GetNormal() const { return m_pNormal; }

 private:
  CAnnotAppearanceObject* m_pNormal = nullptr;
};

class CCheckBoxAnnotAppearance : public CDictObject {
 public:
  CCheckBoxAnnotAppearance(CXref* xref, CFieldBase* field, const std::string& onName);
  CAnnotAppearanceObject* Object(bool down, bool on) const { return m_aObjects[down * 2 + !on]; }

 private:
  CAnnotAppearanceObject* m_aObjects[4] = {};
};

}  // namespace Scribo
