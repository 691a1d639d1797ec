/*
 * Turns bytes into Base64 text and back for raw buffers, strings and vectors. EncodeToString and
 * DecodeToVector do the work; the public functions check pointers and lengths, call one of them
 * and hand the result over in the caller's form. The NSBase64 buffer functions write into memory
 * the caller has sized, for which the two GetRequiredLength functions give a figure, while the
 * raw-pointer overloads of CBase64Converter allocate the block themselves. No state is kept
 * between calls.
 */
#include <tessel/Base64.h>

#include <tessel/File.h>

#include <cstring>
#include <limits>

namespace NSBase64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 76;
constexpr int kInvalid = -1, kSkip = -2, kPad = -3;

// Digit values run from 0 to 63, so the negative codes for blanks, padding and foreign characters
// can never be mistaken for one.
int ClassifyChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return kPad;
  if (c == '\r' || c == '\n' || c == '\t' || c == ' ') return kSkip;
  return kInvalid;
}

size_t EncodedLength(size_t length, int flags) {
  // One byte gives 2 characters unpadded, (4 + 2) / 3, or 4 padded. Breaks stand only between
  // lines, hence chars - 1: 57 bytes make 76 characters and no break, 58 make 80 padded characters
  // plus one CRLF, 82 in all.
  size_t chars = (flags & B64_BASE64_FLAG_NOPAD) ? (length * 4 + 2) / 3 : (length + 2) / 3 * 4;
  if (!(flags & B64_BASE64_FLAG_NOCRLF) && chars > 0) chars += (chars - 1) / kLineLength * 2;
  return chars;
}

std::string EncodeToString(const uint8_t* data, size_t length, int flags) {
  std::string out;
  out.reserve(EncodedLength(length, flags));
  const bool pad = !(flags & B64_BASE64_FLAG_NOPAD);
  const bool breakLines = !(flags & B64_BASE64_FLAG_NOCRLF);
  size_t onLine = 0;
  auto put = [&](char c) {
    // The break is written ahead of the 77th character, not after the 76th, so the text never ends
    // in CRLF and its size agrees with EncodedLength.
    if (breakLines && onLine == kLineLength) {
      out += "\r\n";
      onLine = 0;
    }
    out += c;
    ++onLine;
  };
  for (size_t i = 0; i < length; i += 3) {
    const size_t n = std::min<size_t>(3, length - i);
    // Up to three bytes are packed from the top of 24 bits, missing ones staying zero. A lone 'M'
    // (0x4D) gives 0x4D0000, whose first two digits are 19 and 16, so "TQ" and then "==" if
    // padding is on.
    uint32_t group = static_cast<uint32_t>(data[i]) << 16;
    if (n > 1) group |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (n > 2) group |= data[i + 2];
    put(kAlphabet[(group >> 18) & 63]);
    put(kAlphabet[(group >> 12) & 63]);
    if (n > 1)
      put(kAlphabet[(group >> 6) & 63]);
    else if (pad)
      put('=');
    if (n > 2)
      put(kAlphabet[group & 63]);
    else if (pad)
      put('=');
  }
  return out;
}

// Padding may only close the text: after the first '=' nothing but more '=' (at most two, to
// a multiple of four characters) and skipped blanks may follow.
bool DecodeToVector(const char* text, size_t length, std::vector<uint8_t>& out) {
  // Bytes are appended as groups complete, so after a false return the vector can hold the part
  // decoded before the error.
  out.clear();
  out.reserve(length / 4 * 3 + 3);
  uint32_t group = 0;
  size_t digits = 0, padding = 0;
  for (size_t i = 0; i < length; ++i) {
    const int v = ClassifyChar(static_cast<unsigned char>(text[i]));
    if (v == kSkip) continue;
    if (v == kInvalid) return false;
    if (v == kPad) {
      ++padding;
      continue;
    }
    if (padding > 0) return false;
    group = (group << 6) | static_cast<uint32_t>(v);
    if (++digits % 4 == 0) {
      out.push_back(static_cast<uint8_t>(group >> 16));
      out.push_back(static_cast<uint8_t>(group >> 8));
      out.push_back(static_cast<uint8_t>(group));
      group = 0;
    }
  }
  const size_t tail = digits % 4;
  // A single leftover digit carries 6 bits, too few for a byte.
  if (tail == 1) return false;
  // Padding may be left out altogether, but if present it must complete the group: two after 2
  // digits, one after 3, none after a full group. "TWFu=" is therefore refused.
  if (padding > 0 && (padding > 2 || (tail + padding) % 4 != 0)) return false;
  // Two digits hold 12 bits, of which the low 4 are filler: "TQ" gives 19 * 64 + 16 = 1232, and
  // 1232 >> 4 is 77, 'M'. Three digits hold 18 bits, with 2 of filler.
  if (tail == 2) out.push_back(static_cast<uint8_t>(group >> 4));
  if (tail == 3) {
    out.push_back(static_cast<uint8_t>(group >> 10));
    out.push_back(static_cast<uint8_t>(group >> 2));
  }
  return true;
}

}  // namespace

// Zero stands for a negative length and for a result too large for int, as well as for empty
// input.
int Base64EncodeGetRequiredLength(int sourceLength, int flags) {
  if (sourceLength < 0) return 0;
  const size_t n = EncodedLength(static_cast<size_t>(sourceLength), flags);
  return n > static_cast<size_t>(std::numeric_limits<int>::max()) ? 0 : static_cast<int>(n);
}

// An upper bound that ignores padding and blanks: 8 characters give 9, though they decode to 6
// bytes at most.
int Base64DecodeGetRequiredLength(int sourceLength) {
  return sourceLength <= 0 ? 0 : sourceLength / 4 * 3 + 3;
}

// On entry *destLength is the capacity of dest, on success the count written, with no terminator
// added. A false return leaves both untouched, because the text is built and measured before
// anything is copied.
bool Base64Encode(const uint8_t* source, int sourceLength, uint8_t* dest, int* destLength,
                  int flags) {
  if (!destLength || sourceLength < 0 || (!source && sourceLength > 0)) return false;
  const std::string text = EncodeToString(source, static_cast<size_t>(sourceLength), flags);
  if (*destLength < 0 || text.size() > static_cast<size_t>(*destLength) || (!dest && !text.empty()))
    return false;
  if (!text.empty()) std::memcpy(dest, text.data(), text.size());
  *destLength = static_cast<int>(text.size());
  return true;
}

bool Base64Decode(const char* source, int sourceLength, uint8_t* dest, int* destLength) {
  if (!destLength || sourceLength < 0 || (!source && sourceLength > 0)) return false;
  std::vector<uint8_t> bytes;
  if (!DecodeToVector(source, static_cast<size_t>(sourceLength), bytes)) return false;
  if (*destLength < 0 || bytes.size() > static_cast<size_t>(*destLength) ||
      (!dest && !bytes.empty()))
    return false;
  if (!bytes.empty()) std::memcpy(dest, bytes.data(), bytes.size());
  *destLength = static_cast<int>(bytes.size());
  return true;
}

std::string Encode(const uint8_t* data, size_t length, int flags) {
  return data ? EncodeToString(data, length, flags) : std::string();
}

std::string Encode(const std::vector<uint8_t>& data, int flags) {
  return EncodeToString(data.data(), data.size(), flags);
}

bool Decode(const char* text, size_t length, std::vector<uint8_t>& out) {
  if (!text && length > 0) return false;
  return DecodeToVector(text, length, out);
}

bool Decode(const std::string& text, std::vector<uint8_t>& out) {
  return DecodeToVector(text.data(), text.size(), out);
}

}  // namespace NSBase64

namespace NSFile {

// On success the caller owns a new[] block, terminated by a zero that outLength doesn't count; on
// a false return out is null.
bool CBase64Converter::Encode(const unsigned char* data, int length, char*& out, int& outLength,
                              int flags) {
  out = nullptr;
  outLength = 0;
  if (length < 0 || (!data && length > 0)) return false;
  const std::string text = NSBase64::Encode(data, static_cast<size_t>(length), flags);
  out = new char[text.size() + 1];
  std::memcpy(out, text.c_str(), text.size() + 1);
  outLength = static_cast<int>(text.size());
  return true;
}

bool CBase64Converter::Decode(const char* text, int length, unsigned char*& out, int& outLength) {
  out = nullptr;
  outLength = 0;
  std::vector<uint8_t> bytes;
  if (length < 0 || !NSBase64::Decode(text, static_cast<size_t>(length), bytes)) return false;
  // Always a real block, so callers that test the pointer see success for empty input too.
  out = new unsigned char[bytes.size() + 1];
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  outLength = static_cast<int>(bytes.size());
  return true;
}

std::string CBase64Converter::Encode(const std::vector<uint8_t>& data, int flags) {
  return NSBase64::Encode(data, flags);
}

bool CBase64Converter::Decode(const std::string& text, std::vector<uint8_t>& out) {
  return NSBase64::Decode(text, out);
}

}  // namespace NSFile
