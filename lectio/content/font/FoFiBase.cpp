/*
 * Bounds checks shared by the font parsers. The readers only ever clear ok and never set it, so a
 * caller can set it to true once, make several reads and test it at the end.
 */
#include "content/font/FoFiBase.h"

#include "core/Memory.h"

FoFiBase::FoFiBase(const unsigned char* data, int length, bool owned)
    : data_(data), length_(data ? length : 0), ownsData_(owned) {
  // A negative length becomes 0, so every read fails its range test.
  if (length_ < 0) length_ = 0;
}

FoFiBase::~FoFiBase() {
  if (ownsData_) memFree(const_cast<unsigned char*>(data_));
}

// Frees the old buffer if it was owned, so pointers into it must not be used afterwards.
void FoFiBase::replaceData(unsigned char* data, int length) {
  if (ownsData_) memFree(const_cast<unsigned char*>(data_));
  data_ = data;
  length_ = data ? length : 0;
  ownsData_ = true;
}

int FoFiBase::readU8(int pos, bool* ok) const {
  if (pos < 0 || pos >= length_) {
    *ok = false;
    return 0;
  }
  return data_[pos];
}

int FoFiBase::readS16(int pos, bool* ok) const {
  const int x = readU16(pos, ok);
  // Sign-extends by hand: 0xFFFE becomes -2.
  return x & 0x8000 ? x - 0x10000 : x;
}

int FoFiBase::readU16(int pos, bool* ok) const {
  // The upper limit on pos is tested first so that pos + 1 cannot overflow.
  if (pos < 0 || pos > 0x7ffffffe || pos + 1 >= length_) {
    *ok = false;
    return 0;
  }
  return (data_[pos] << 8) | data_[pos + 1];
}

unsigned FoFiBase::readU32(int pos, bool* ok) const {
  if (pos < 0 || pos > 0x7ffffffc || pos + 3 >= length_) {
    *ok = false;
    return 0;
  }
  // The casts matter: a byte of 128 or more shifted left by 24 does not fit an int.
  return (unsigned(data_[pos]) << 24) | (unsigned(data_[pos + 1]) << 16) |
         (unsigned(data_[pos + 2]) << 8) | data_[pos + 3];
}

unsigned FoFiBase::readU32LE(int pos, bool* ok) const {
  if (pos < 0 || pos > 0x7ffffffc || pos + 3 >= length_) {
    *ok = false;
    return 0;
  }
  return (unsigned(data_[pos + 3]) << 24) | (unsigned(data_[pos + 2]) << 16) |
         (unsigned(data_[pos + 1]) << 8) | data_[pos];
}

unsigned FoFiBase::readUInt(int pos, int size, bool* ok) const {
  if (size <= 0) return 0;
  if (size > 4 || !regionValid(pos, size)) {
    *ok = false;
    return 0;
  }
  unsigned x = 0;
  for (int i = 0; i < size; ++i) x = (x << 8) | data_[pos + i];
  return x;
}

bool FoFiBase::regionValid(int pos, int size) const {
  // Subtracting size from the limit avoids overflow in the sum. An empty region right at the end
  // of the data is valid.
  return pos >= 0 && size >= 0 && pos <= 0x7fffffff - size && pos + size <= length_;
}
