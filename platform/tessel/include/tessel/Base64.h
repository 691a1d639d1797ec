// Base64 with the standard alphabet (RFC 4648), in a caller-buffer form
// (ask for the required length, then encode into a buffer of that size) and in owning forms.
//
// Pure functions, thread-safe. Decoding skips CR, LF, tabs and blanks, so signature values and
// certificates that arrive with line breaks decode; any other character outside the alphabet,
// misplaced padding or a length that cannot be Base64 makes decoding answer false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NSBase64 {

// Encoding flags. The default layout breaks lines after every 76 characters with CR LF.
constexpr int B64_BASE64_FLAG_NONE = 0;
constexpr int B64_BASE64_FLAG_NOPAD = 1;   // no '=' padding
constexpr int B64_BASE64_FLAG_NOCRLF = 2;  // one line

// Characters Base64Encode writes for `sourceLength` bytes with these flags (no closing zero).
int Base64EncodeGetRequiredLength(int sourceLength, int flags = B64_BASE64_FLAG_NONE);
// An upper bound of the bytes Base64Decode writes for `sourceLength` characters.
int Base64DecodeGetRequiredLength(int sourceLength);

// Encodes into `dest`, whose capacity is *destLength on entry; on success *destLength is the
// number of characters written. False when the buffer is too small or an argument is invalid.
bool Base64Encode(const uint8_t* source, int sourceLength, uint8_t* dest, int* destLength,
                  int flags = B64_BASE64_FLAG_NONE);
// Decodes into `dest` of capacity *destLength; on success *destLength is the byte count.
// False for text that is not Base64 or a buffer that is too small.
bool Base64Decode(const char* source, int sourceLength, uint8_t* dest, int* destLength);

// Owning forms for new code.
std::string Encode(const uint8_t* data, size_t length, int flags = B64_BASE64_FLAG_NONE);
std::string Encode(const std::vector<uint8_t>& data, int flags = B64_BASE64_FLAG_NONE);
bool Decode(const char* text, size_t length, std::vector<uint8_t>& out);
bool Decode(const std::string& text, std::vector<uint8_t>& out);

}  // namespace NSBase64
