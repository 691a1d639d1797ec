/*
 * Manages a length-counted byte buffer that also ends in a NUL. Operations that lengthen the
 * string call resize for room while length_ still holds the old length, then move the bytes and
 * update length_. The buffer's capacity is not stored; resize derives it from size(length_).
 * Refused requests go through refuse, which sets a flag that nothing here clears.
 */
#include "core/GString.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ErrorReport.h"

namespace {

// Stands in for "no buffer" so that cstr() is never null, even after a refused
// allocation in a constructor.
char emptyBuffer[1] = {0};

}  // namespace

GString::GString() {
  resize(0);
}

GString::GString(const char* cString) {
  resize(0);
  const size_t n = std::strlen(cString);
  if (n > static_cast<size_t>(INT_MAX)) {
    resize(0);
    refuse("Integer overflow in GString::GString()");
    return;
  }
  append(cString, static_cast<int>(n));
}

GString::GString(const char* bytes, int length) {
  resize(0);
  append(bytes, length);
}

GString::GString(const GString* other) : GString(other->bytes_, other->length_) {}

GString::GString(const GString* source, int start, int length)
    : GString(source->bytes_ + start, length) {}

GString::~GString() {
  // emptyBuffer is static storage and must never reach free().
  if (bytes_ != emptyBuffer) std::free(bytes_);
}

int GString::size(int n) {
  // The block is the smallest power of two from 8 up that reaches n, capped at 2^20. The result is
  // always above n, leaving room for the NUL: 7 gives 8, 20 gives 32, 32 gives 64. Past the cap,
  // buffers grow in 1 MiB steps, which avoids doubling large strings.
  long long block = 8;
  while (block < n && block < (1 << 20)) block *= 2;
  if (static_cast<long long>(n) + block > INT_MAX) return -1;
  return static_cast<int>((n / block + 1) * block);
}

// Returns false so that resize can report and fail in a single statement.
bool GString::refuse(const char* what) {
  failed_ = true;
  reportError(errInternal, -1, what);
  return false;
}

bool GString::resize(int n) {
  if (n < 0) return refuse("GString::resize() with negative length");
  const int newSize = size(n);
  if (newSize < 0) return refuse("Integer overflow in GString::size()");
  // Equal size classes mean the present buffer already fits, so most one-byte appends allocate
  // nothing.
  if (bytes_ && bytes_ != emptyBuffer && newSize == size(length_)) return true;
  char* fresh = static_cast<char*>(std::malloc(static_cast<size_t>(newSize)));
  if (!fresh) {
    // Matters in constructors, where there is no earlier buffer; otherwise the old one stays in
    // use, contents intact.
    if (!bytes_) bytes_ = emptyBuffer;
    return refuse("Out of memory in GString");
  }
  // Shrinking keeps the first n bytes and growing keeps all of them, so length_ must not be
  // updated before this runs.
  const int kept = bytes_ ? (n < length_ ? n : length_) : 0;
  if (kept > 0) std::memcpy(fresh, bytes_, static_cast<size_t>(kept));
  fresh[kept] = '\0';
  if (bytes_ != emptyBuffer) std::free(bytes_);
  bytes_ = fresh;
  return true;
}

GString* GString::append(char c) {
  return append(&c, 1);
}

GString* GString::append(const GString* other) {
  return append(other->bytes_, other->length_);
}

GString* GString::append(const char* cString) {
  const size_t n = std::strlen(cString);
  if (n > static_cast<size_t>(INT_MAX)) {
    refuse("Integer overflow in GString::append()");
    return this;
  }
  return append(cString, static_cast<int>(n));
}

GString* GString::append(const char* bytes, int n) {
  // Written as a subtraction because length_ + n could itself overflow.
  if (n < 0 || n > INT_MAX - length_) {
    refuse("Integer overflow in GString::append()");
    return this;
  }
  if (n == 0) return this;
  // Appending a piece of this string: the resize may move the bytes.
  const bool own = bytes >= bytes_ && bytes <= bytes_ + length_;
  const ptrdiff_t offset = own ? bytes - bytes_ : 0;
  if (!resize(length_ + n)) return this;
  // The offset still names the same bytes after resize has copied them to a new buffer.
  if (own) bytes = bytes_ + offset;
  std::memmove(bytes_ + length_, bytes, static_cast<size_t>(n));
  length_ += n;
  bytes_[length_] = '\0';
  return this;
}

GString* GString::insert(int pos, char c) {
  if (pos < 0 || pos > length_) return this;
  if (length_ == INT_MAX) {
    refuse("Integer overflow in GString::insert()");
    return this;
  }
  if (!resize(length_ + 1)) return this;
  // The extra 1 carries the terminating NUL along with the tail.
  std::memmove(bytes_ + pos + 1, bytes_ + pos, static_cast<size_t>(length_ - pos + 1));
  bytes_[pos] = c;
  ++length_;
  return this;
}

GString* GString::insert(int pos, const char* cString) {
  const size_t n = std::strlen(cString);
  if (pos < 0 || pos > length_) return this;
  if (n > static_cast<size_t>(INT_MAX - length_)) {
    refuse("Integer overflow in GString::insert()");
    return this;
  }
  const int count = static_cast<int>(n);
  if (count == 0) return this;
  if (cString >= bytes_ && cString <= bytes_ + length_) {
    const std::string own(cString, n);  // the resize and shift may move or overwrite it
    // The copy lies outside this buffer, so the nested call takes the ordinary path below.
    return insert(pos, own.c_str());
  }
  if (!resize(length_ + count)) return this;
  // Inserting "xy" at 2 in "abcd" moves "cd" and its NUL from 2 to 4, then fills the gap to give
  // "abxycd".
  std::memmove(bytes_ + pos + count, bytes_ + pos, static_cast<size_t>(length_ - pos + 1));
  std::memcpy(bytes_ + pos, cString, n);
  length_ += count;
  return this;
}

GString* GString::erase(int pos, int n) {
  if (pos < 0 || n <= 0 || pos > length_ || n > INT_MAX - pos) return this;
  if (pos + n > length_) n = length_ - pos;
  if (n == 0) return this;
  // The tail is moved before resize, which may copy only the first newLength bytes. Erasing 10
  // bytes at 3 from "abcdef" is cut to 3 and leaves "abc".
  std::memmove(bytes_ + pos, bytes_ + pos + n, static_cast<size_t>(length_ - pos - n + 1));
  const int newLength = length_ - n;
  // The result can be ignored: if a smaller buffer is refused, the old one still fits the shorter
  // string.
  resize(newLength);
  length_ = newLength;
  bytes_[length_] = '\0';
  return this;
}

GString* GString::clear() {
  resize(0);
  length_ = 0;
  bytes_[0] = '\0';
  return this;
}

GString* GString::toLowerCase() {
  for (int i = 0; i < length_; ++i) {
    // Only ASCII letters change; bytes from 0x80 up stay as they are.
    if (bytes_[i] >= 'A' && bytes_[i] <= 'Z') bytes_[i] = static_cast<char>(bytes_[i] + 32);
  }
  return this;
}

int GString::compare(const GString* other) const {
  const int n = length_ < other->length_ ? length_ : other->length_;
  for (int i = 0; i < n; ++i) {
    // Without the unsigned casts, bytes from 0x80 up would sort below ASCII where char is signed.
    const int d =
        static_cast<unsigned char>(bytes_[i]) - static_cast<unsigned char>(other->bytes_[i]);
    if (d) return d;
  }
  return length_ - other->length_;
}

int GString::compare(const char* cString) const {
  // INT_MAX acts as no limit, since the loop ends at the first end of either string.
  return compareN(cString, INT_MAX);
}

int GString::compareN(const char* cString, int n) const {
  for (int i = 0; i < n; ++i) {
    // The own end comes from length_, the other from its NUL. A string holding "ab", a NUL and "c"
    // therefore compares greater than "ab".
    const bool ownEnd = i >= length_;
    const bool otherEnd = cString[i] == '\0';
    if (ownEnd) return otherEnd ? 0 : -1;
    if (otherEnd) return 1;
    const int d = static_cast<unsigned char>(bytes_[i]) - static_cast<unsigned char>(cString[i]);
    if (d) return d;
  }
  return 0;
}
