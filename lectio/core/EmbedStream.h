// Bytes read straight from another stream (inline image data, objects of an object
// stream), optionally limited to a count. The source is not owned and is
// positioned by its owner: reset and close do nothing here.
#ifndef LECTIO_CORE_EMBEDSTREAM_H
#define LECTIO_CORE_EMBEDSTREAM_H

#include "core/Stream.h"

class EmbedStream : public BaseStream {
 public:
  // Takes the dictionary object; source must outlive the stream.
  EmbedStream(Stream* source, PdfObject* dict, bool limited, unsigned length);

  Stream* copy() override;
  StreamKind getKind() override { return source_->getKind(); }
  bool isEmbedStream() override { return true; }
  void reset() override {}
  int getChar() override;
  int lookChar() override;
  int readBlock(char* buffer, int size) override;
  int getPos() override { return source_->getPos(); }
  // Refused (reported as internal errors).
  void setPos(unsigned pos, int dir = 0) override;
  BaseStream* makeSubStream(unsigned start, bool limited, unsigned length,
                            PdfObject* dict) override;
  unsigned getStart() override;
  void moveStart(int delta) override;

 private:
  Stream* source_;
  bool limited_;
  unsigned remaining_;
};

#endif  // LECTIO_CORE_EMBEDSTREAM_H
