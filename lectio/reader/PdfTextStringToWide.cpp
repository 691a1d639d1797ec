/*
 * Wraps the string in a temporary PdfTextString and converts its code points, passed with their
 * count, to wide characters.
 */
#include "reader/PdfTextStringToWide.h"

#include "core/PdfTextString.h"
#include "tessel/StringExt.h"

namespace Lectio {

std::wstring PdfTextStringToWide(const GString* text) {
  if (!text) return std::wstring();
  PdfTextString decoded(text);
  return NSStringExt::CConverter::GetUnicodeFromUTF32(decoded.codePoints(), decoded.length());
}

}  // namespace Lectio
