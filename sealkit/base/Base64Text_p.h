// Not part of the interface: base64 through the base library, in the two layouts sealkit
// writes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sealkit {

enum class Base64Layout {
  Lines = 0,    // the encoder's default layout: signature values
  OneLine = 2,  // no line breaks: digests, certificates, cipher texts
};

// Empty for empty input or input too long for the encoder.
std::string EncodeBase64(const unsigned char* data, size_t length, Base64Layout layout);
// False when the text is not base64.
bool DecodeBase64(const char* text, size_t length, std::vector<unsigned char>& bytes);
inline bool DecodeBase64(const std::string& text, std::vector<unsigned char>& bytes) {
  return DecodeBase64(text.data(), text.size(), bytes);
}

}  // namespace sealkit
