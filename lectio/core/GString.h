// Byte string of the PDF reader: any bytes (NUL included) plus a terminating NUL,
// with the brace-format engine and the UTF-8/UTF-16 decoders the reader needs.
//
// Ownership: created with new and deleted by its owner; every operation that returns
// a new GString hands it to the caller. Thread: one thread at a time.
// Failure: no operation ends the process or throws. A growth that would pass
// 2^31 - 1 bytes, or that the heap refuses, is refused: the string keeps its old
// contents, failed() turns true and an "Internal Error" is reported.
#ifndef LECTIO_CORE_GSTRING_H
#define LECTIO_CORE_GSTRING_H

#include <cstdarg>

class GString {
 public:
  GString();
  explicit GString(const char* cString);
  GString(const char* bytes, int length);
  explicit GString(const GString* other);
  // Substring; the caller keeps start + length within the source.
  GString(const GString* source, int start, int length);
  ~GString();

  GString(const GString&) = delete;
  GString& operator=(const GString&) = delete;

  GString* copy() const { return new GString(this); }

  // Brace format: "{index:[-][0][width][.precision]conversion}", "{{" and "}}".
  // A bad format ends the produced text at that point; nothing is reported.
  static GString* format(const char* fmt, ...);
  static GString* formatList(const char* fmt, va_list args);
  GString* appendf(const char* fmt, ...);
  GString* appendfList(const char* fmt, va_list args);

  GString* append(char c);
  GString* append(const GString* other);
  GString* append(const char* cString);
  GString* append(const char* bytes, int length);

  // pos must lie in 0..length; other positions are refused.
  GString* insert(int pos, char c);
  GString* insert(int pos, const char* cString);
  // Removes up to n bytes at pos, cut at the end of the string.
  GString* erase(int pos, int n);
  GString* clear();
  GString* toLowerCase();

  // Byte-wise, bytes unsigned: the difference at the first mismatch, else by length.
  int compare(const GString* other) const;
  int compare(const char* cString) const;
  int compareN(const char* cString, int n) const;

  int length() const { return length_; }
  char* cstr() const { return bytes_; }
  char byteAt(int i) const { return bytes_[i]; }
  void setByteAt(int i, char b) { bytes_[i] = b; }
  // True once an operation was refused for its size.
  bool failed() const { return failed_; }

  // Buffer size for a string of n bytes (room for the NUL); -1 when it would
  // pass 2^31 - 1.
  static int size(int n);

  // Unicode decoders over the bytes at *pos; each advances *pos past what it read
  // and answers false when nothing is left to decode.
  bool decodeUtf8Char(int* pos, unsigned* codePoint) const;
  bool decodeUtf16BE(int* pos, unsigned* codePoint) const;
  bool decodeUtf16LE(int* pos, unsigned* codePoint) const;

 private:
  // Makes the buffer fit n bytes without changing length_; false when refused.
  bool resize(int n);
  bool refuse(const char* what);

  char* bytes_ = nullptr;
  int length_ = 0;
  bool failed_ = false;
};

#endif  // LECTIO_CORE_GSTRING_H
