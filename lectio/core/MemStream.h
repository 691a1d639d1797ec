// Stored bytes of a memory block that the stream does not own: the block must
// outlive the stream and all its copies and sub-streams.
#ifndef LECTIO_CORE_MEMSTREAM_H
#define LECTIO_CORE_MEMSTREAM_H

#include "core/Stream.h"

class MemStream : public BaseStream {
 public:
  // The stream is bytes[start, start + length). Takes the dictionary object.
  MemStream(const char* bytes, unsigned start, unsigned length, PdfObject* dict);

  Stream* copy() override;
  StreamKind getKind() override { return streamKindOther; }
  void reset() override { next_ = start_; }
  int getChar() override;
  int lookChar() override;
  int readBlock(char* buffer, int size) override;
  // Offset from the beginning of the block, not from start.
  int getPos() override { return static_cast<int>(next_); }
  void setPos(unsigned pos, int dir = 0) override;
  BaseStream* makeSubStream(unsigned start, bool limited, unsigned length,
                            PdfObject* dict) override;
  unsigned getStart() override { return start_; }
  void moveStart(int delta) override;

 private:
  const unsigned char* bytes_;
  unsigned start_;
  unsigned end_;
  unsigned next_;
};

#endif  // LECTIO_CORE_MEMSTREAM_H
