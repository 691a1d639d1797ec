/*
 * Builds the byte-to-character table once, on first use, and encodes by searching it backwards
 * from character to byte. UTF-8 input is widened first and then takes the same path.
 */
#include "charmorph/PdfDocEncoding.h"

#include <tessel/StringExt.h>

namespace NSCharmorph {

const std::array<uint16_t, 256>& PdfDocEncodingTable() {
  static const std::array<uint16_t, 256> kTable = [] {
    std::array<uint16_t, 256> table{};
    // Starts from Latin-1, where byte and code point are equal; the steps below overwrite the
    // ranges that differ.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint16_t>(i);
    // 0x18..0x1F: spacing accents.
    const uint16_t accents[8] = {0x02d8, 0x02c7, 0x02c6, 0x02d9, 0x02dd, 0x02db, 0x02da, 0x02dc};
    for (int i = 0; i < 8; ++i) table[0x18 + i] = accents[i];
    // 0x80..0xA0: punctuation, ligatures and letters that Latin-1 lacks.
    const uint16_t upper[33] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203a, 0x2212,
        0x2030, 0x201e, 0x201c, 0x201d, 0x2018, 0x2019, 0x201a, 0x2122, 0xfb01, 0xfb02, 0x0141,
        0x0152, 0x0160, 0x0178, 0x017d, 0x0131, 0x0142, 0x0153, 0x0161, 0x017e, 0x0000, 0x20ac};
    // The 33 entries reach 0xA0, so the euro sign U+20AC encodes as 0xA0 and U+00A0 has no code.
    for (int i = 0; i < 33; ++i) table[0x80 + i] = upper[i];
    table[0x7f] = 0;
    table[0xad] = 0;
    return table;
  }();
  return kTable;
}

bool ToPdfDocEncoding(const std::wstring& text, std::string& out) {
  const std::array<uint16_t, 256>& table = PdfDocEncodingTable();
  std::string encoded;
  encoded.reserve(text.size());
  for (wchar_t c : text) {
    // The lowest match wins, so a zero character encodes as byte 0 and never as one of the
    // undefined codes, which also hold 0.
    int code = 0;
    while (code < 256 && table[code] != static_cast<uint32_t>(c)) ++code;
    if (code == 256) return false;
    encoded.push_back(static_cast<char>(code));
  }
  // Assigned only once every character has been found, which keeps `out` untouched on failure.
  out = std::move(encoded);
  return true;
}

bool Utf8ToPdfDocEncoding(const std::string& utf8, std::string& out) {
  const std::wstring text = NSStringExt::Utf8ToWide(utf8);
  // A lenient decoder may have replaced bad bytes: only text that comes back the same is UTF-8.
  if (NSStringExt::WideToUtf8(text.data(), text.size()) != utf8) return false;
  return ToPdfDocEncoding(text, out);
}

}  // namespace NSCharmorph
