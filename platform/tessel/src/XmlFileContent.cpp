// Conversion of a file's bytes to UTF-8 text, declared in tessel/Xml.h.
#include "tessel/Xml.h"

#include "tessel/StringExt.h"

namespace XmlUtils {

// The byte-order mark alone decides the conversion; without one the bytes are returned as they
// are, neither converted nor checked to be UTF-8.
std::string GetUtf8FromFileContent(const unsigned char* data, unsigned long length) {
  if (!data || length == 0) return std::string();
  if (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
    return std::string(reinterpret_cast<const char*>(data) + 3, length - 3);
  // The two mark bytes are left out: FF FE 41 00 passes on 41 00, the letter A.
  if (length >= 2 && data[0] == 0xFF && data[1] == 0xFE)
    return NSStringExt::WideToUtf8(NSStringExt::Utf16LEToWide(data + 2, length - 2));
  if (length >= 2 && data[0] == 0xFE && data[1] == 0xFF)
    return NSStringExt::WideToUtf8(NSStringExt::Utf16BEToWide(data + 2, length - 2));
  return std::string(reinterpret_cast<const char*>(data), length);
}

}  // namespace XmlUtils
