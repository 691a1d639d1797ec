/*
 * Encodes numbers, names, strings and byte strings as PDF tokens and copies whole stream bodies,
 * with everything ending in the virtual Write of the concrete stream. A body goes from WriteStream
 * to CopyStream, which picks the plain, encrypted or deflated path; compression comes before
 * encryption. Failures set a flag that nothing here clears, so callers may write on and ask
 * Failed() once at the end. CMemoryStream supplies the in-memory storage and keeps position <=
 * size <= capacity, which its Write and Read rely on for their arithmetic.
 */
#include "Stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tessel/StringExt.h>

#include "Encrypt.h"
#include "Flate_p.h"
#include "Utils.h"

namespace Scribo {
namespace {

constexpr size_t kCopyChunk = 4096;
constexpr size_t kMemoryStep = 4096;
// One input byte adds at most four characters (a backslash and three octal digits). Flushing above
// 252 therefore leaves room for a full escape in the 256-byte buffer of WriteEscapeText; change
// the two together.
constexpr size_t kEscapeFlush = 252;
const char kHexDigits[] = "0123456789ABCDEF";

// Besides the PDF delimiters this holds '#' and the backslash, which start an escape in names and
// in literal strings.
bool IsDelimiter(uint8_t c) {
  switch (c) {
    case '#':
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case '\\':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

// The lower bound is 0x21, so a space is escaped too: it would end a name. Strings written without
// `light` share this rule.
bool NeedsEscape(uint8_t c) {
  return c < 0x21 || c > 0x7E || IsDelimiter(c);
}

// Tab and line feed stay raw, but a carriage return is escaped, since PDF readers take a raw one
// inside a string as a line feed. Parentheses are absent because WriteEscapeText handles them
// itself.
bool NeedsLightEscape(uint8_t c) {
  if (c == 0x09 || c == 0x0A) return false;
  if (c < 0x20 || c > 0x7E) return true;
  return c == '#' || c == '%' || c == '/' || c == '\\';
}

// The buffer has 32 spare bytes for cipher output longer than the input. The count CryptBuf
// answers, capped at the buffer size, decides how much is written, not `length`.
void WriteEncrypted(CStream* out, const uint8_t* data, size_t length, CEncrypt* encrypt) {
  std::vector<uint8_t> buffer(length + 32);
  const size_t written = encrypt->CryptBuf(data, buffer.data(), length);
  out->Write(buffer.data(), std::min(written, buffer.size()));
}

}  // namespace

std::string Utf8ToUtf16BeWithMark(const uint8_t* data, size_t length) {
  const std::wstring wide = NSStringExt::Utf8ToWide(reinterpret_cast<const char*>(data), length);
  return std::string("\xFE\xFF", 2) + NSStringExt::CConverter::GetUtf16FromUnicode(wide, false);
}

void CStream::WriteChar(char c) {
  Write(reinterpret_cast<const uint8_t*>(&c), 1);
}

void CStream::WriteStr(const char* text) {
  if (text) Write(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

void CStream::WriteStr(const std::string& text) {
  Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void CStream::WriteInt(int32_t value) {
  char buffer[16];
  char* end = UtilsIToA(buffer, value, buffer + sizeof(buffer));
  Write(reinterpret_cast<const uint8_t*>(buffer), end - buffer);
}

// Digits are filled in from the back of the buffer, lowest first. The do-while makes 0 come out as
// "0", and the longest 64-bit value needs 20 of the 24 characters.
void CStream::WriteUInt(uint64_t value) {
  char buffer[24];
  char* p = buffer + sizeof(buffer);
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  Write(reinterpret_cast<const uint8_t*>(p), buffer + sizeof(buffer) - p);
}

void CStream::WriteReal(double value) {
  char buffer[kRealTextMax];
  char* end = UtilsRealToStr(buffer, value, buffer + sizeof(buffer));
  Write(reinterpret_cast<const uint8_t*>(buffer), end - buffer);
}

void CStream::WriteScale(double value) {
  char buffer[kRealTextMax];
  char* end = UtilsScaleToStr(buffer, value, buffer + sizeof(buffer));
  Write(reinterpret_cast<const uint8_t*>(buffer), end - buffer);
}

void CStream::WriteHex(int value, int digits) {
  if (digits != 2 && digits != 4 && digits != 6) return;
  char buffer[6];
  const int bytes = digits / 2;
  for (int i = 0; i < bytes; ++i) {
    // The highest byte goes first: 0x1234 with 4 digits uses shifts 8 and 0 and gives "1234".
    // Going through unsigned lets negative values give their two's complement digits, so -1 with 2
    // digits is "FF".
    const int shift = (bytes - 1 - i) * 8;
    const uint8_t byte = static_cast<uint8_t>((static_cast<unsigned>(value) >> shift) & 0xFF);
    buffer[2 * i] = kHexDigits[byte >> 4];
    buffer[2 * i + 1] = kHexDigits[byte & 0x0F];
  }
  Write(reinterpret_cast<const uint8_t*>(buffer), digits);
}

// "A B" becomes /A#20B. A null or empty name still writes the slash, which is the valid empty name
// in PDF.
void CStream::WriteEscapeName(const char* name) {
  std::string out = "/";
  // Every byte: an existing file's name may be longer than the names this library makes.
  const size_t length = name ? std::strlen(name) : 0;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = static_cast<uint8_t>(name[i]);
    if (NeedsEscape(c)) {
      out += '#';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  WriteStr(out);
}

// Null or empty text gives "()" without a byte-order mark, even when `unicode` is set. Escaping
// works byte by byte, after any conversion to UTF-16BE, so either half of a code unit may be
// escaped.
void CStream::WriteEscapeText(const uint8_t* data, size_t length, bool unicode, bool light) {
  if (!data || length == 0) {
    WriteStr("()");
    return;
  }
  WriteChar('(');
  std::string converted;
  if (unicode) {
    converted = Utf8ToUtf16BeWithMark(data, length);
    // The mark goes out as it is; only the code units are escaped.
    Write(reinterpret_cast<const uint8_t*>(converted.data()), 2);
    // `data` now points into `converted`, which is declared outside this block so that it lives
    // until the loop is done.
    data = reinterpret_cast<const uint8_t*>(converted.data()) + 2;
    length = converted.size() - 2;
  }
  char buffer[256];
  size_t used = 0;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = data[i];
    const bool escape = light ? NeedsLightEscape(c) : NeedsEscape(c);
    if (light && (c == '(' || c == ')')) {
      // Every parenthesis is escaped, so an unbalanced one cannot end the string early.
      buffer[used++] = '\\';
      buffer[used++] = static_cast<char>(c);
    } else if (escape) {
      // Three octal digits are written even for small values, so a digit that follows in the text
      // is not read as part of the escape. 0xE9 becomes \351.
      buffer[used++] = '\\';
      buffer[used++] = static_cast<char>('0' + (c >> 6));
      buffer[used++] = static_cast<char>('0' + ((c >> 3) & 7));
      buffer[used++] = static_cast<char>('0' + (c & 7));
    } else {
      buffer[used++] = static_cast<char>(c);
    }
    if (used > kEscapeFlush) {
      Write(reinterpret_cast<const uint8_t*>(buffer), used);
      used = 0;
    }
  }
  if (used) Write(reinterpret_cast<const uint8_t*>(buffer), used);
  WriteChar(')');
}

// Only the hex digits are written, without the angle brackets of a hex string. Empty input skips
// the cipher and writes nothing.
void CStream::WriteBinary(const uint8_t* data, size_t length, CEncrypt* encrypt) {
  std::vector<uint8_t> encrypted;
  if (encrypt && length) {
    encrypted.resize(length + 32);
    length = std::min(encrypt->CryptBuf(data, encrypted.data(), length), encrypted.size());
    data = encrypted.data();
  }
  char buffer[512];
  size_t used = 0;
  for (size_t i = 0; i < length; ++i) {
    buffer[used++] = kHexDigits[data[i] >> 4];
    buffer[used++] = kHexDigits[data[i] & 0x0F];
    // The buffer size is even and digits are added in pairs, so `used` meets it exactly.
    if (used == sizeof(buffer)) {
      Write(reinterpret_cast<const uint8_t*>(buffer), used);
      used = 0;
    }
  }
  if (used) Write(reinterpret_cast<const uint8_t*>(buffer), used);
}

// The check sits outside CopyStream because that returns from several places. It also catches a
// source that had failed before this call.
void CStream::WriteStream(CStream* source, uint32_t filters, CEncrypt* encrypt) {
  if (!source) return;
  CopyStream(source, filters, encrypt);
  // A body that could not be read whole (a picture file changed since it was drawn) must not
  // pass for the one that was drawn.
  if (source->Failed()) SetFailed();
}

void CStream::CopyStream(CStream* source, uint32_t filters, CEncrypt* encrypt) {
  // Empty data under FlateDecode still needs its zlib header and end: readers refuse a
  // Flate stream of no bytes (ghostscript stops drawing the page).
  if (source->Size() == 0 && !(filters & STREAM_FILTER_FLATE_DECODE)) return;
  if (filters & STREAM_FILTER_FLATE_DECODE) {
    WriteStreamWithDeflate(source, encrypt);
    return;
  }
  // The source is read from its start wherever it stood, and its old position is not restored.
  source->Seek(0, SeekSet);
  // The cipher takes the body in a single call, so the whole of it is held in memory. Only the
  // `got` bytes actually read are encrypted.
  if (encrypt) {
    std::vector<uint8_t> whole(static_cast<size_t>(source->Size()));
    size_t got = whole.size();
    source->Read(whole.data(), &got);
    WriteEncrypted(this, whole.data(), got, encrypt);
    return;
  }
  uint8_t chunk[kCopyChunk];
  while (true) {
    size_t got = sizeof(chunk);
    source->Read(chunk, &got);
    // Only a read of zero bytes ends the copy; a short read does not.
    if (got == 0) break;
    Write(chunk, got);
  }
}

// Without encryption the compressed pieces are written as they come, so a failure can leave part
// of the body in the output, with this stream marked as failed. With encryption nothing is written
// unless compression succeeded.
void CStream::WriteStreamWithDeflate(CStream* source, CEncrypt* encrypt) {
  if (!encrypt) {
    if (!DeflateStream(source, [this](const uint8_t* data, size_t length) { Write(data, length); }))
      SetFailed();
    return;
  }
  // The cipher runs over the compressed body in one call, so it is collected first.
  std::vector<uint8_t> collected;
  // This is only a reservation to avoid regrowth: 1000 source bytes reserve 1177. The vector still
  // grows if the output is longer.
  collected.reserve(static_cast<size_t>(source->Size() * 1.1) + 13 + 64);
  const bool ok = DeflateStream(source, [&collected](const uint8_t* data, size_t length) {
    collected.insert(collected.end(), data, data + length);
  });
  if (!ok) {
    SetFailed();
    return;
  }
  WriteEncrypted(this, collected.data(), collected.size(), encrypt);
}

// A 0 at the end looks the same as a zero byte in the data; IsEof tells them apart.
uint8_t CStream::ReadUChar() {
  uint8_t c = 0;
  size_t length = 1;
  Read(&c, &length);
  return length == 1 ? c : 0;
}

CMemoryStream::CMemoryStream() = default;

CMemoryStream::CMemoryStream(size_t initialSize) {
  if (initialSize) {
    m_pBuffer = static_cast<uint8_t*>(std::malloc(initialSize));
    m_nCapacity = m_pBuffer ? initialSize : 0;
    if (!m_pBuffer) SetFailed();
  }
}

CMemoryStream::~CMemoryStream() {
  Close();
}

bool CMemoryStream::IsEof() {
  return m_nPosition >= m_nSize;
}

// Writes at the current position, overwriting what is there, and the size grows only when the
// write passes the old end. `data` must not point into this stream's own buffer, because growing
// may move it.
void CMemoryStream::Write(const uint8_t* data, size_t length) {
  if (!data || length == 0) return;
  if (m_nCapacity - m_nPosition < length) {
    // Steps of 4096 bytes for small buffers, but at least half the capacity once the buffer is
    // large: fixed steps would make filling a big stream quadratic in its size.
    const size_t grown = m_nCapacity + std::max({length, kMemoryStep, m_nCapacity / 2});
    // The result is kept apart from m_pBuffer because a failed realloc leaves the old block
    // allocated; the data written so far stays readable.
    uint8_t* buffer = static_cast<uint8_t*>(std::realloc(m_pBuffer, grown));
    if (!buffer) {
      SetFailed();
      return;
    }
    m_pBuffer = buffer;
    m_nCapacity = grown;
  }
  std::memcpy(m_pBuffer + m_nPosition, data, length);
  m_nPosition += length;
  if (m_nPosition > m_nSize) m_nSize = m_nPosition;
}

// A null `length` asks for everything left, so the buffer must hold that much. A null `buffer`
// just moves the position forward.
void CMemoryStream::Read(uint8_t* buffer, size_t* length) {
  const size_t available = m_nSize - std::min(m_nPosition, m_nSize);
  size_t count = available;
  if (length && *length < count) count = *length;
  if (count && buffer) std::memcpy(buffer, m_pBuffer + m_nPosition, count);
  m_nPosition += count;
  if (length) *length = count;
}

void CMemoryStream::Seek(int64_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case SeekSet:
      target = offset;
      break;
    case SeekCur:
      target = static_cast<int64_t>(m_nPosition) + offset;
      break;
    case SeekEnd:
      // The offset counts backwards from the end: 10 lands ten bytes before it. An unknown origin
      // leaves the position alone.
      target = static_cast<int64_t>(m_nSize) - offset;
      break;
    default:
      return;
  }
  // A position outside the data would let the next write skip past the buffer.
  if (target < 0) target = 0;
  if (target > static_cast<int64_t>(m_nSize)) target = static_cast<int64_t>(m_nSize);
  m_nPosition = static_cast<size_t>(target);
}

int64_t CMemoryStream::Tell() {
  return static_cast<int64_t>(m_nPosition);
}

// Leaves an empty stream that can be written again, as realloc on null allocates afresh. A second
// call does no harm, so the destructor may follow an explicit Close.
void CMemoryStream::Close() {
  std::free(m_pBuffer);
  m_pBuffer = nullptr;
  m_nCapacity = m_nPosition = m_nSize = 0;
}

// Never enlarges the data. The position moves to the end even when nothing is dropped, and the
// capacity is kept.
void CMemoryStream::Truncate(size_t size) {
  m_nSize = std::min(size, m_nSize);
  m_nPosition = m_nSize;
}

int64_t CMemoryStream::Size() {
  return static_cast<int64_t>(m_nSize);
}

}  // namespace Scribo
