/*
 * Turns the bytes of a PDF text string into an array of code points and back into UTF-8. The
 * constructors that take text and the other insert overloads end in the insert that takes an
 * array, which relies on reserve for room. Text from a GString is first decoded into a temporary
 * vector, so its length is known before the buffer is opened up.
 */
#include "core/PdfTextString.h"

#include <cstring>
#include <vector>

#include <charmorph/PdfDocEncoding.h>

#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/Memory.h"
#include "core/UnicodeConversion.h"

namespace {

bool startsWith(const GString* s, const char* mark, int n) {
  return s->length() >= n && !std::memcmp(s->cstr(), mark, static_cast<size_t>(n));
}

}  // namespace

PdfTextString::PdfTextString() = default;

PdfTextString::PdfTextString(const GString* s) {
  insert(0, s);
}

PdfTextString::PdfTextString(const PdfTextString* other) {
  insert(0, other->codePoints_, other->length_);
}

PdfTextString::~PdfTextString() {
  memFree(codePoints_);
}

bool PdfTextString::reserve(int extra) {
  // Written as a subtraction so that the test itself cannot overflow; after it length_ + extra
  // fits in int.
  if (extra > 0x7fffffff - length_) {
    reportError(errInternal, -1, "Bogus memory allocation size");
    return false;
  }
  const int needed = length_ + extra;
  if (needed <= capacity_) return true;
  int newCapacity = needed;
  // Doubling keeps repeated inserts cheap: with 10 used of 10, one more gives 20, while a first
  // insert of 10 gets exactly 10. The 0x3fffffff bound keeps the doubled value within int.
  if (capacity_ > 0 && capacity_ <= 0x3fffffff && 2 * capacity_ > needed)
    newCapacity = 2 * capacity_;
  void* grown = memReallocN(codePoints_, newCapacity, static_cast<int>(sizeof(unsigned)));
  if (!grown) return false;
  codePoints_ = static_cast<unsigned*>(grown);
  capacity_ = newCapacity;
  return true;
}

PdfTextString* PdfTextString::insert(int position, unsigned codePoint) {
  return insert(position, &codePoint, 1);
}

PdfTextString* PdfTextString::insert(int position, const unsigned* codePoints, int count) {
  // reserve comes last, so a bad position or an empty insert allocates nothing. codePoints must
  // not point into this string, whose buffer reserve may move.
  if (position < 0 || position > length_ || count <= 0 || !reserve(count)) return this;
  // The ranges may overlap, hence memmove: inserting 2 at position 1 of 5 shifts 4 code points
  // from 1 to 3.
  std::memmove(codePoints_ + position + count, codePoints_ + position,
               static_cast<size_t>(length_ - position) * sizeof(unsigned));
  std::memcpy(codePoints_ + position, codePoints, static_cast<size_t>(count) * sizeof(unsigned));
  length_ += count;
  return this;
}

PdfTextString* PdfTextString::insert(int position, const GString* s) {
  if (position < 0 || position > length_) return this;
  std::vector<unsigned> decoded;
  unsigned c;
  if (startsWith(s, "\xfe\xff", 2)) {
    for (int p = 2; s->decodeUtf16BE(&p, &c);) decoded.push_back(c);
  } else if (startsWith(s, "\xff\xfe", 2)) {
    for (int p = 2; s->decodeUtf16LE(&p, &c);) decoded.push_back(c);
  } else if (startsWith(s, "\xef\xbb\xbf", 3)) {
    for (int p = 3; s->decodeUtf8Char(&p, &c);) decoded.push_back(c);
  } else {
    // PDFDocEncoding; its three undefined codes give U+0000.
    const auto& pdfDocEncoding = NSCharmorph::PdfDocEncodingTable();
    decoded.reserve(static_cast<size_t>(s->length()));
    for (int i = 0; i < s->length(); ++i)
      decoded.push_back(pdfDocEncoding[static_cast<unsigned char>(s->byteAt(i))]);
  }
  return insert(position, decoded.data(), static_cast<int>(decoded.size()));
}

GString* PdfTextString::toUtf8() const {
  GString* out = new GString();
  char bytes[8];
  for (int i = 0; i < length_; ++i) out->append(bytes, encodeUtf8(codePoints_[i], bytes, 8));
  return out;
}
