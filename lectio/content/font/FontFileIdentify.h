// Tells which form a font program has from its first bytes, without loading it:
// from a file on disk or from a forward-only byte source such as a PDF stream.
// Thread: no shared state; a reader is used by the thread that made it.
#ifndef LECTIO_CONTENT_FONT_FONTFILEIDENTIFY_H
#define LECTIO_CONTENT_FONT_FONTFILEIDENTIFY_H

#include <cstddef>
#include <cstdio>

class Stream;

enum FontFileKind {
  fontFileType1Text = 0,        // PFA
  fontFileType1Segmented = 1,   // PFB
  fontFileCFF8Bit = 2,
  fontFileCFFCID = 3,
  fontFileTrueType = 4,
  fontFileTrueTypeCollection = 5,
  fontFileOpenTypeCFF8Bit = 6,
  fontFileOpenTypeCFFCID = 7,
  fontFileResourceFork = 8,     // Macintosh ".dfont"
  fontFileUnknown = 9,
  fontFileUnreadable = 10,
};

// A byte source for identification, read through a 1024-byte window: a request
// longer than the window, or at a position beyond 0x7ffffbff, fails.
class Reader {
 public:
  virtual ~Reader();
  // The byte, or -1 when it cannot be read.
  virtual int byteAt(int pos);
  virtual bool u16At(int pos, int* value);
  virtual bool u32At(int pos, unsigned* value);
  virtual bool u32LEAt(int pos, unsigned* value);
  // Big-endian value of size (1..4) bytes.
  virtual bool uintAt(int pos, int size, unsigned* value);
  // The bytes at pos equal the characters of text.
  virtual bool matchesAt(int pos, const char* text);

 protected:
  static const int windowSize = 1024;
  // Makes window_[pos - windowStart_ ...] hold len bytes.
  virtual bool fill(int pos, int len) = 0;

  unsigned char window_[windowSize];
  int windowStart_ = 0;
  int windowLength_ = 0;
};

// Owns the C file and closes it.
class FileReader : public Reader {
 public:
  static FileReader* open(const char* path);  // null when it cannot be opened
  ~FileReader() override;

 protected:
  bool fill(int pos, int len) override;

 private:
  explicit FileReader(FILE* file) : file_(file) {}
  FILE* file_;
};

// Reads forward only: a request before the window fails.
class StreamReader : public Reader {
 public:
  // nextByte gives the next byte, or a value below 0 at the end.
  StreamReader(int (*nextByte)(void* arg), void* arg) : nextByte_(nextByte), arg_(arg) {}

 protected:
  bool fill(int pos, int len) override;

 private:
  int (*nextByte_)(void* arg);
  void* arg_;
};

FontFileKind identifyFontFile(const char* path);
FontFileKind identifyFontStream(int (*nextByte)(void* arg), void* arg);
// A program's bytes in memory, read as identifyFontFile reads a file of them.
FontFileKind identifyFontBytes(const unsigned char* bytes, size_t length);
FontFileKind identifyFontReader(Reader* reader);
// The next-byte callback over a PDF Stream (the argument); the caller resets the
// stream before and closes it after.
int getCharFromStream(void* stream);

#endif  // LECTIO_CONTENT_FONT_FONTFILEIDENTIFY_H
