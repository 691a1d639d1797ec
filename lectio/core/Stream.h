// The byte-source interface of the PDF reader and its two roots: BaseStream
// (stored bytes: file, memory block, embedded data) and FilterStream (a decoder
// over another stream).
//
// Bytes come back as 0..255, EOF (-1) at the end. A stream must be reset before
// its first read. Ownership: a FilterStream owns the stream it wraps and deletes
// it; a BaseStream owns its dictionary object. Thread: a stream chain belongs to
// one thread at a time. Failure: errors are reported through reportError and the
// stream then delivers EOF or what it could decode; nothing throws.
#ifndef LECTIO_CORE_STREAM_H
#define LECTIO_CORE_STREAM_H

#include <cstdio>

#include "core/PdfObject.h"

class BaseStream;
class GString;
class PdfDict;

enum StreamKind {
  streamKindFile = 0,
  streamKindASCIIHex = 1,
  streamKindASCII85 = 2,
  streamKindLZW = 3,
  streamKindRunLength = 4,
  streamKindCCITTFax = 5,
  streamKindDCT = 6,
  streamKindFlate = 7,
  streamKindJBIG2 = 8,
  streamKindJPX = 9,
  streamKindOther = 10,
};

class Stream {
 public:
  Stream() = default;
  virtual ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // A new stream of the same kind over the same data, unread; owned by the caller.
  virtual Stream* copy() = 0;
  virtual StreamKind getKind() = 0;
  virtual bool isEmbedStream() { return false; }
  virtual void reset() = 0;
  virtual void close() {}
  virtual int getChar() = 0;
  virtual int lookChar() = 0;
  // The byte before prediction; only decoders with a predictor answer it.
  virtual int getRawChar();
  // Up to size bytes; gives the count delivered (0 at the end).
  virtual int readBlock(char* buffer, int size);
  // One line without its LF, CR or CR LF, NUL-terminated; null at the end.
  virtual char* getLine(char* buffer, int size);
  // Skips up to n bytes; gives the count skipped.
  virtual unsigned discardChars(unsigned n);
  virtual int getPos() = 0;
  // dir >= 0: absolute position; dir < 0: pos bytes back from the end.
  virtual void setPos(unsigned pos, int dir = 0) = 0;
  virtual GString* getPSFilter(int level, const char* indent, bool mayReadData);
  // Whether the stored bytes under the innermost decoder are binary.
  virtual bool isBinary(bool last = true) = 0;
  // Borrowed pointers into the chain.
  virtual BaseStream* getBaseStream() = 0;
  virtual Stream* getUndecodedStream() = 0;
  virtual PdfDict* getDict() = 0;
  virtual bool isEncoder() { return false; }
  // Stand-ins for a missing BitsPerComponent and ColorSpace; untouched by default.
  virtual void getImageParams(int* bitsPerComponent, int* colorSpaceMode);
  virtual Stream* getNextStream() { return nullptr; }
};

// A stream that delivers stored bytes, with its dictionary.
class BaseStream : public Stream {
 public:
  // Takes the dictionary object (a dictionary or null); the caller's object
  // becomes "none".
  explicit BaseStream(PdfObject* dict);
  ~BaseStream() override;

  bool isBinary(bool last = true) override { return last; }
  BaseStream* getBaseStream() override { return this; }
  Stream* getUndecodedStream() override { return this; }
  PdfDict* getDict() override;
  Stream* getNextStream() override { return nullptr; }

  // A new stream over length bytes from start of the same data (all of the rest
  // when not limited); takes the dictionary object. Owned by the caller; null
  // when refused.
  virtual BaseStream* makeSubStream(unsigned start, bool limited, unsigned length,
                                    PdfObject* dict) = 0;
  virtual GString* getFileName() { return nullptr; }
  virtual unsigned getStart() = 0;
  virtual void moveStart(int delta) = 0;

 protected:
  PdfObject dict_;
};

// Base of every decoder: owns and reads from wrapped.
class FilterStream : public Stream {
 public:
  // Takes wrapped (never null).
  explicit FilterStream(Stream* wrapped);
  ~FilterStream() override;

  void close() override;
  int getPos() override;
  // Decoders cannot seek; reported as an internal error.
  void setPos(unsigned pos, int dir = 0) override;
  BaseStream* getBaseStream() override;
  Stream* getUndecodedStream() override;
  PdfDict* getDict() override;
  Stream* getNextStream() override { return wrapped; }

 protected:
  Stream* wrapped;
};

// The empty decoder that stands for a filter that cannot be built.
class EOFStream : public FilterStream {
 public:
  explicit EOFStream(Stream* wrapped) : FilterStream(wrapped) {}

  Stream* copy() override;
  StreamKind getKind() override { return streamKindOther; }
  void reset() override {}
  int getChar() override { return EOF; }
  int lookChar() override { return EOF; }
  int readBlock(char*, int) override { return 0; }
  GString* getPSFilter(int, const char*, bool) override { return nullptr; }
  bool isBinary(bool = true) override { return false; }
};

#endif  // LECTIO_CORE_STREAM_H
