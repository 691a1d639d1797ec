/*
 * Turns bytes into base64 text and back through the base library's converter, which counts in int
 * and hands back a raw array. Both functions check the length first, then put the array in a
 * unique_ptr so that it is freed once its contents are copied.
 */
#include "Base64Text_p.h"

#include <tessel/File.h>

#include <climits>
#include <memory>

namespace sealkit {

std::string EncodeBase64(const unsigned char* data, size_t length, Base64Layout layout) {
  // Base64 grows by a third: INT_MAX / 2 bytes give about 1.43 billion characters, which leaves
  // room for line breaks within an int.
  if (!data || length == 0 || length > static_cast<size_t>(INT_MAX / 2)) return {};
  char* text = nullptr;
  int textLength = 0;
  if (!NSFile::CBase64Converter::Encode(data, static_cast<int>(length), text, textLength,
                                        static_cast<int>(layout))) {
    return {};
  }
  std::unique_ptr<char[]> owner(text);
  return text && textLength > 0 ? std::string(text, static_cast<size_t>(textLength))
                                : std::string();
}

bool DecodeBase64(const char* text, size_t length, std::vector<unsigned char>& bytes) {
  if (length > static_cast<size_t>(INT_MAX)) return false;
  unsigned char* decoded = nullptr;
  int decodedLength = 0;
  if (!NSFile::CBase64Converter::Decode(text, static_cast<int>(length), decoded, decodedLength)) {
    return false;
  }
  std::unique_ptr<unsigned char[]> owner(decoded);
  if (decodedLength < 0) return false;
  bytes.assign(decoded, decoded + decodedLength);
  return true;
}

}  // namespace sealkit
