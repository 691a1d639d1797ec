#include "fonts/FontCidTrueType.h"

#include <algorithm>

#include "document/Document.h"
#include "fonts/FontFileTrueType.h"
#include "fonts/FontObjects.h"
#include "fonts/FreeTypeFace.h"
#include "objects/Stream.h"

#include <tessel/File.h>

namespace Scribo {

namespace {

void WriteHex4(CStream* stream, uint32_t value) {
  stream->WriteHex(int(value >> 8) & 0xFF, 2);
  stream->WriteHex(int(value) & 0xFF, 2);
}

// A ToUnicode destination: UTF-16 code units; a value no Unicode text can hold is U+FFFD.
void WriteUtf16(CStream* stream, uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp > 0xFFFF) {
    WriteHex4(stream, 0xD800 | ((cp - 0x10000) >> 10));
    WriteHex4(stream, 0xDC00 | (cp & 0x3FF));
  } else {
    WriteHex4(stream, cp);
  }
}

}  // namespace

CFontCidTrueType::CFontCidTrueType(CXref* xref, CDocument* document, const std::wstring& path,
                                   int faceIndex)
    : CFontDict(xref, document), m_wsPath(path), m_nFaceIndex(faceIndex) {
  const CXrefRegistration registration(xref, this);
  if (!IsIndirect()) return;
  // Read once: the face that numbers and measures the glyphs opens over these same bytes, so
  // a file replaced before the save cannot put another font's glyphs in this font's program.
  std::vector<uint8_t> bytes;
  NSFile::CFileBinary::ReadAllBytes(path, bytes);
  m_pParsed = CFontFileTrueType::LoadFromBytes(bytes, faceIndex);
  if (!m_pParsed) m_vFaceBytes = std::move(bytes);  // FreeType may open what did not parse
  const CFontFileTrueType* fontFile = m_pParsed.get();
  m_bCFF = fontFile && fontFile->IsOpenTypeCFF();

  Add("Type", "Font");
  Add("Subtype", "Type0");
  Add("Encoding", "Identity-H");

  m_pDescendant = NewDict(xref);
  m_pDescriptor = NewDict(xref);
  m_pToUnicode = NewStream(xref);
  if (!m_pDescendant || !m_pDescriptor || !m_pToUnicode) return;
  auto* descendants = new CArrayObject();
  descendants->Add(m_pDescendant);
  Add("DescendantFonts", descendants);
  Add("ToUnicode", m_pToUnicode);

  m_pDescendant->Add("Type", "Font");
  m_pDescendant->Add("Subtype", m_bCFF ? "CIDFontType0" : "CIDFontType2");
  auto* info = new CDictObject();
  info->Add("Registry", new CStringObject("Adobe"));
  info->Add("Ordering", new CStringObject("Identity"));
  info->Add("Supplement", 0);
  m_pDescendant->Add("CIDSystemInfo", info);
  m_pDescendant->Add("FontDescriptor", m_pDescriptor);
  if (!m_bCFF) {
    m_pCidToGid = NewStream(xref);
    if (m_pCidToGid) m_pDescendant->Add("CIDToGIDMap", m_pCidToGid);
  }

  m_pDescriptor->Add("Type", "FontDescriptor");
  m_pDescriptor->Add("Flags", 4);
  m_pDescriptor->Add("ItalicAngle", 0);
  m_pDescriptor->Add("StemV", 0);
  if (fontFile) {
    const int em = fontFile->GetUnitsPerEm();
    const int16_t* box = fontFile->GetBBox();
    auto* bbox = new CArrayObject();
    for (int i = 0; i < 4; ++i) bbox->Add(PerMille(box[i], em));
    m_pDescriptor->Add("FontBBox", bbox);
    m_pDescriptor->Add("Ascent", PerMille(fontFile->GetAscent(), em));
    m_pDescriptor->Add("Descent", PerMille(fontFile->GetDescent(), em));
    // Without a stated cap height the guess is already in 1/1000 em; the face's "H" replaces
    // it when the face first opens.
    m_pDescriptor->Add("CapHeight", fontFile->HasCapHeight()
                                        ? PerMille(fontFile->GetCapHeight(), em)
                                        : fontFile->GetCapHeight());
    m_pDescriptor->Add("FontWeight", fontFile->GetWeight());
    // Always embedded, whatever the licence bits say: an Identity-H font without its
    // program leaves readers to guess which glyphs the codes mean.
    m_pProgram = NewFontProgram(xref, m_pDescriptor, m_bCFF);
  }
  if (WritesPDFA(xref)) {
    m_pCidSet = NewStream(xref);
    if (m_pCidSet) m_pDescriptor->Add("CIDSet", m_pCidSet);
  }
}

CFontCidTrueType::~CFontCidTrueType() = default;

bool CFontCidTrueType::OpenFontFace() {
  if (m_pFace) {
    if (m_pDocument) m_pDocument->AddFreeTypeFont(this);
    return true;
  }
  m_nSymbolMap = -1;
  if (!m_pDocument) return false;
  m_pFace = CFreeTypeFace::OpenBytes(m_pDocument->GetFreeTypeLibrary(),
                                     m_pParsed ? m_pParsed->GetBytes() : m_vFaceBytes,
                                     m_nFaceIndex);
  if (!m_pFace) return false;
  m_pDocument->AddFreeTypeFont(this);
  m_nSymbolMap = m_pFace->GetSymbolMapIndex();
  if (m_bNamePending && m_pDescendant && m_pDescriptor) {
    const std::string name = m_pDocument->GetTTFontTag() + m_pFace->GetStyledName();
    Add("BaseFont", name.c_str());
    m_pDescendant->Add("BaseFont", name.c_str());
    m_pDescriptor->Add("FontName", name.c_str());
    m_bNamePending = false;
    if (m_pParsed && !m_pParsed->HasCapHeight()) {
      if (const uint32_t h = m_pFace->GetGID('H'))
        m_pDescriptor->Add("CapHeight", m_pFace->GetMetrics(h).top);
    }
  }
  return true;
}

void CFontCidTrueType::CloseFontFace() {
  m_pFace.reset();
}

const CFontCidTrueType::TCode* CFontCidTrueType::Find(uint16_t code) const {
  auto it = m_mCodeToIndex.find(code);
  return it == m_mCodeToIndex.end() ? nullptr : &m_vCodes[it->second];
}

namespace {

// No text, or the U+0000 that code 0 stands for: glyph 0 drawn for it changes no text.
bool IsNoText(const uint32_t* unicodes, size_t count) {
  return !unicodes || count == 0 || (count == 1 && unicodes[0] == 0);
}

}  // namespace

void CFontCidTrueType::AddCode(uint16_t code, uint32_t glyph, const uint32_t* unicodes,
                               size_t count) {
  TCode entry;
  entry.code = code;
  entry.glyph = glyph;
  if (unicodes && count) entry.unicodes.assign(unicodes, unicodes + count);
  const TGlyphMetrics metrics = m_pFace->GetMetrics(glyph);
  entry.advance = metrics.advance;
  entry.boxWidth = metrics.width;
  m_mCodeToIndex[code] = m_vCodes.size();
  m_vCodes.push_back(std::move(entry));
}

std::optional<uint16_t> CFontCidTrueType::EncodeGID(uint32_t glyph, const uint32_t* unicodes,
                                                    size_t count) {
  // Glyph IDs are 16-bit in every font and in CIDToGIDMap; a larger one draws .notdef.
  if (glyph > 0xFFFF) glyph = 0;
  // Sharing glyph 0's code would read every missing character back as one and the same.
  if (glyph == 0 && !IsNoText(unicodes, count) && m_mGlyphToIndex.count(0))
    return EncodeMissing(unicodes, count);
  if (auto it = m_mGlyphToIndex.find(glyph); it != m_mGlyphToIndex.end()) {
    return m_vCodes[it->second].code;
  }
  if (!OpenFontFace()) return std::nullopt;
  // A glyph the face does not have draws .notdef, as the subset holds no such glyph.
  if (glyph != 0 && glyph >= static_cast<uint32_t>(std::max(0, m_pFace->GetGlyphCount())))
    return EncodeGID(0, unicodes, count);
  const uint16_t code = m_bCFF ? uint16_t(m_pFace->GetCID(glyph)) : uint16_t(m_vCodes.size());
  if (m_vCodes.size() >= MAX_CODES || m_mCodeToIndex.count(code)) return std::nullopt;
  m_mGlyphToIndex[glyph] = m_vCodes.size();
  AddCode(code, glyph, unicodes, count);
  return code;
}

std::optional<uint16_t> CFontCidTrueType::EncodeMissing(const uint32_t* unicodes, size_t count) {
  std::vector<uint32_t> text(unicodes, unicodes + count);
  if (auto it = m_mMissingToCode.find(text); it != m_mMissingToCode.end()) return it->second;
  if (!OpenFontFace()) return std::nullopt;
  const std::optional<uint16_t> code = FreeCode();
  if (!code) return std::nullopt;
  AddCode(*code, 0, unicodes, count);
  m_mMissingToCode.emplace(std::move(text), *code);
  return code;
}

std::optional<uint16_t> CFontCidTrueType::FreeCode() {
  if (m_vCodes.size() >= MAX_CODES) return std::nullopt;
  if (!m_bCFF) return uint16_t(m_vCodes.size());
  // A CFF font selects glyphs by CID: a code that is no CID of the face draws CID 0, and no
  // glyph of the face can claim it later. Taken from the top, far from the CIDs in use.
  if (m_vFontCids.empty()) {
    m_vFontCids.assign(0x10000, false);
    const uint32_t glyphs = uint32_t(std::max(0, m_pFace->GetGlyphCount()));
    for (uint32_t glyph = 0; glyph < glyphs; ++glyph) {
      const uint32_t cid = m_pFace->GetCID(glyph);
      if (cid < m_vFontCids.size()) m_vFontCids[cid] = true;
    }
  }
  for (; m_nFreeCursor > 0; --m_nFreeCursor) {
    const uint16_t code = uint16_t(m_nFreeCursor);
    if (!m_vFontCids[code] && !m_mCodeToIndex.count(code)) {
      --m_nFreeCursor;
      return code;
    }
  }
  return std::nullopt;
}

std::optional<uint16_t> CFontCidTrueType::EncodeUnicode(uint32_t codePoint) {
  if (auto it = m_mUnicodeToCode.find(codePoint); it != m_mUnicodeToCode.end()) {
    return it->second;
  }
  if (!OpenFontFace()) return std::nullopt;
  uint32_t glyph = m_pFace->GetGID(codePoint);
  if (glyph == 0 && m_nSymbolMap >= 0) glyph = m_pFace->GetGID(codePoint + 0xF000);
  const std::optional<uint16_t> code = EncodeGID(glyph, &codePoint, 1);
  if (code) m_mUnicodeToCode[codePoint] = *code;
  return code;
}

int32_t CFontCidTrueType::GetWidth(uint16_t code) const {
  const TCode* entry = Find(code);
  return entry ? entry->advance : 0;
}

int32_t CFontCidTrueType::GetGlyphBoxWidth(uint16_t code) const {
  const TCode* entry = Find(code);
  return entry ? entry->boxWidth : 0;
}

bool CFontCidTrueType::HasGlyph(uint32_t codePoint) {
  return OpenFontFace() && m_pFace->GetGID(codePoint) != 0;
}

bool CFontCidTrueType::IsBold() {
  if (!OpenFontFace()) return false;
  return m_pFace->GetWeightClass() > 799 || m_pFace->IsBoldStyle();
}

bool CFontCidTrueType::IsItalic() {
  return OpenFontFace() && m_pFace->IsItalic();
}

void CFontCidTrueType::BeforeWrite() {
  for (CDictObject* stream : {m_pCidSet, m_pProgram, m_pCidToGid, m_pToUnicode})
    if (stream) RestartStream(stream);
  std::vector<const TCode*> sorted;
  sorted.reserve(m_vCodes.size());
  for (const auto& [code, index] : m_mCodeToIndex) sorted.push_back(&m_vCodes[index]);
  if (m_pCidSet) WriteCidSet(sorted);
  if (m_vCodes.empty()) return;

  // The glyph numbers the embedded program gives the used glyphs: renumbered from 0 in a
  // subset, so that its size follows the glyphs used; as in the font otherwise.
  std::vector<uint16_t> numbers;
  if (m_pProgram && m_pParsed) {
    TFontSubset subset;
    subset.renumber = true;
    subset.codeToGID.reserve(m_vCodes.size());
    for (const TCode& entry : m_vCodes) subset.codeToGID.push_back(uint16_t(entry.glyph));
    subset.usedGlyphs.assign(size_t(std::max(m_pParsed->GetGlyphCount(), 0)), 0);
    for (const TCode& entry : m_vCodes) {
      if (entry.glyph < subset.usedGlyphs.size()) subset.usedGlyphs[entry.glyph] = 1;
    }
    CStream* stream = m_pProgram->GetStream();
    numbers = m_pParsed->WriteTTF(stream, &subset);
    if (!m_bCFF) m_pProgram->Add("Length1", int32_t(std::min<int64_t>(stream->Size(), INT32_MAX)));
  }
  WriteWidths(sorted);
  if (m_pCidToGid) {
    CStream* stream = m_pCidToGid->GetStream();
    for (const TCode& entry : m_vCodes) {
      const uint32_t glyph = numbers.empty()                ? entry.glyph
                             : entry.glyph < numbers.size() ? numbers[entry.glyph]
                                                            : 0;
      const uint8_t bytes[2] = {uint8_t(glyph >> 8), uint8_t(glyph)};
      stream->Write(bytes, 2);
    }
  }
  if (m_pToUnicode) WriteToUnicode(sorted);
}

void CFontCidTrueType::WriteWidths(const std::vector<const TCode*>& sorted) {
  if (!m_pDescendant) return;
  // Runs of consecutive codes: one run from 0 for TrueType, a run per CID range for CFF.
  auto* widths = new CArrayObject();
  CArrayObject* run = nullptr;
  int32_t next = -1;
  for (const TCode* entry : sorted) {
    // A full run (arrays hold at most LIMIT_MAX_ARRAY entries) goes on in a new one: a width
    // left out would place the glyph by the default width instead.
    if (!run || entry->code != next || run->IsFull()) {
      widths->Add(int32_t(entry->code));
      run = new CArrayObject();
      widths->Add(run);
    }
    run->Add(entry->advance);
    next = entry->code + 1;
  }
  m_pDescendant->Add("W", widths);
}

void CFontCidTrueType::WriteCidSet(const std::vector<const TCode*>& sorted) {
  if (sorted.empty()) return;
  std::vector<uint8_t> bits(size_t(sorted.back()->code) / 8 + 1, 0);
  for (const TCode* entry : sorted) {
    // Codes of text the face lacks draw the missing glyph: no glyph of the program is theirs.
    if (entry->glyph != 0) bits[entry->code / 8] |= uint8_t(0x80 >> (entry->code % 8));
  }
  m_pCidSet->GetStream()->Write(bits.data(), bits.size());
}

void CFontCidTrueType::WriteToUnicode(const std::vector<const TCode*>& sorted) {
  CStream* stream = m_pToUnicode->GetStream();
  stream->WriteStr(
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo\n<< /Registry (Adobe)\n /Ordering (UCS)\n /Supplement 0\n >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
  std::vector<const TCode*> mapped;
  for (const TCode* entry : sorted) {
    if (!entry->unicodes.empty()) mapped.push_back(entry);
  }
  // A bfchar block holds at most 100 entries.
  for (size_t first = 0; first < mapped.size(); first += 100) {
    const size_t last = std::min(mapped.size(), first + 100);
    stream->WriteUInt(last - first);
    stream->WriteStr(" beginbfchar\n");
    for (size_t i = first; i < last; ++i) {
      stream->WriteChar('<');
      WriteHex4(stream, mapped[i]->code);
      stream->WriteStr("> <");
      for (uint32_t cp : mapped[i]->unicodes) WriteUtf16(stream, cp);
      stream->WriteStr(">\n");
    }
    stream->WriteStr("endbfchar\n");
  }
  stream->WriteStr("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
}

}  // namespace Scribo
