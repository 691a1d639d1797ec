// Text strings of PDF files (any bytes, with or without a byte-order mark), and
// the same bytes as a UTF-8 file name.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/FileHelpers.h"
#include "core/GString.h"
#include "core/PdfTextString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  GString bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  PdfTextString text(&bytes);
  text.insert(text.length() / 2, &bytes);
  std::unique_ptr<GString> utf8(text.toUtf8());
  PdfTextString again(utf8.get());
  unsigned short units[261];
  utf8ToUtf16(bytes.cstr(), units, 261);
  std::unique_ptr<GString> back(utf16ToUtf8(units));
  unsigned cp;
  for (int pos = 0; bytes.decodeUtf8Char(&pos, &cp);) {
  }
  return 0;
}
