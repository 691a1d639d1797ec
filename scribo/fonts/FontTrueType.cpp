#include "fonts/FontTrueType.h"

#include <algorithm>
#include <climits>

#include "document/Document.h"
#include "fonts/FontFileTrueType.h"
#include "fonts/FontObjects.h"
#include "fonts/FreeTypeFace.h"
#include "objects/Stream.h"

#include <tessel/File.h>

namespace Scribo {

namespace {

// The Unicode values of WinAnsiEncoding's codes 128-159 (Windows code page 1252); the five
// codes it leaves undefined stand for themselves and find no glyph.
constexpr uint16_t kWinAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t WinAnsiToUnicode(uint32_t code) {
  return code >= 128 && code < 160 ? kWinAnsiHigh[code - 128] : code;
}

}  // namespace

CFontTrueType::CFontTrueType(CXref* xref, CDocument* document, const std::wstring& path,
                             int faceIndex)
    : CFontDict(xref, document), m_wsPath(path), m_nFaceIndex(faceIndex) {
  const CXrefRegistration registration(xref, this);
  if (!IsIndirect()) return;
  // Read once: the face that names and measures the glyphs opens over the same bytes as the
  // program embedded, whatever the path holds later.
  std::vector<uint8_t> bytes;
  NSFile::CFileBinary::ReadAllBytes(path, bytes);
  m_pParsed = CFontFileTrueType::LoadFromBytes(bytes, faceIndex);
  const bool cff = m_pParsed && m_pParsed->IsOpenTypeCFF();
  Add("Type", "Font");
  // CFF outlines make a Type 1 font in PDF's terms, whatever the file is called.
  Add("Subtype", cff ? "Type1" : "TrueType");
  Add("Encoding", "WinAnsiEncoding");
  Add("FirstChar", 0);
  Add("LastChar", 255);
  m_pDescriptor = NewDict(xref);
  if (!m_pDescriptor) return;
  m_pDescriptor->Add("Type", "FontDescriptor");
  Add("FontDescriptor", m_pDescriptor);

  bool embeddable = false;
  auto face =
      document ? CFreeTypeFace::OpenBytes(document->GetFreeTypeLibrary(), std::move(bytes),
                                          faceIndex)
               : nullptr;
  if (face) {
    const std::string name = face->GetStyledName();
    Add("BaseFont", name.c_str());
    Add("Name", name.c_str());
    m_pDescriptor->Add("FontName", name.c_str());

    auto* widths = new CArrayObject();
    for (uint32_t code = 0; code < 256; ++code) {
      widths->Add(face->GetMetrics(face->GetGID(WinAnsiToUnicode(code))).advance);
    }
    Add("Widths", widths);

    const int em = face->GetUnitsPerEm();
    int32_t box[4] = {0, 0, 0, 0};
    if (m_pParsed) {
      for (int i = 0; i < 4; ++i) box[i] = PerMille(m_pParsed->GetBBox()[i], em);
    }
    auto* bbox = new CArrayObject();
    for (int32_t value : box) bbox->Add(value);
    m_pDescriptor->Add("FontBBox", bbox);
    m_pDescriptor->Add("Ascent", box[3]);
    m_pDescriptor->Add("Descent", box[1]);
    m_nLineHeight = box[3] - box[1];
    m_nAscent = box[3];
    if (m_pParsed) {
      // A guessed cap height is in 1/1000 em already.
      m_pDescriptor->Add("CapHeight", m_pParsed->HasCapHeight()
                                          ? PerMille(m_pParsed->GetCapHeight(), em)
                                          : m_pParsed->GetCapHeight());
      m_pDescriptor->Add("FontWeight", m_pParsed->GetWeight());
    }
    m_pDescriptor->Add("ItalicAngle", 0);
    m_pDescriptor->Add("StemV", 80);
    // A file that does not parse has no program to embed.
    embeddable = m_pParsed && m_pParsed->IsEmbeddable();
  }
  m_pDescriptor->Add("Flags", embeddable ? 4 : 32);
  if (!embeddable) return;
  m_pProgram = NewFontProgram(xref, m_pDescriptor, cff);
}

CFontTrueType::~CFontTrueType() = default;

void CFontTrueType::BeforeWrite() {
  if (!m_pParsed || !m_pProgram) return;
  CStream* stream = RestartStream(m_pProgram);
  m_pParsed->WriteTTF(stream, nullptr);
  if (!m_pParsed->IsOpenTypeCFF()) {
    m_pProgram->Add("Length1", int32_t(std::min<int64_t>(stream->Size(), INT_MAX)));
  }
}

}  // namespace Scribo
