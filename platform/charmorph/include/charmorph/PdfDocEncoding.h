// PDFDocEncoding, the single-byte encoding of PDF text strings and of the passwords of the
// standard security handler's revisions 2 to 4. The one table of it for the reader and the
// writer.
//
// Thread: any; the table is constant. Failure: the conversions answer false and leave `out`
// untouched; nothing throws.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace NSCharmorph {

// The Unicode code point of each byte; 0 for the undefined codes 0x7F, 0x9F and 0xAD.
const std::array<uint16_t, 256>& PdfDocEncodingTable();

// The text in PDFDocEncoding. False when a character has no code there.
bool ToPdfDocEncoding(const std::wstring& text, std::string& out);

// The same for UTF-8 text; false also for bytes that are not UTF-8.
bool Utf8ToPdfDocEncoding(const std::string& utf8, std::string& out);

}  // namespace NSCharmorph
