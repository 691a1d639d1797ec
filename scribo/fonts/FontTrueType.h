// A simple TrueType font with WinAnsiEncoding over the same file and face as a Type 0 font,
// for form fields: a viewer that regenerates a field's appearance drives it with single-byte
// text. The whole font file is embedded, and only when its licence allows.
//
// Owner: the document's cross-reference section. The face is measured once at construction
// and closed again. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/FontDict.h"

namespace Scribo {

class CFontFileTrueType;

class CFontTrueType : public CFontDict {
 public:
  CFontTrueType(CXref* xref, CDocument* document, const std::wstring& path, int faceIndex);
  ~CFontTrueType() override;

  int GetFontType() const override { return fontType_TRUETYPE; }
  void BeforeWrite() override;

  // Line height (bounding-box height) and ascent in 1/1000 em, for laying out field text.
  int32_t GetLineHeight() const { return m_nLineHeight; }
  int32_t GetAscent() const { return m_nAscent; }

 private:
  std::wstring m_wsPath;
  int m_nFaceIndex = 0;
  std::unique_ptr<CFontFileTrueType> m_pParsed;  // null when the file did not parse
  CDictObject* m_pDescriptor = nullptr;
  CDictObject* m_pProgram = nullptr;  // FontFile2 or FontFile3; null when not embedded
  int32_t m_nLineHeight = 0;
  int32_t m_nAscent = 0;
};

}  // namespace Scribo
