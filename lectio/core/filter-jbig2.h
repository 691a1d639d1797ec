// JBIG2Decode: a JBIG2 page embedded in a PDF stream (segments without a file header),
// with the optional global segments of a "JBIG2Globals" stream, delivered as rows of
// (width + 7) / 8 bytes with black pixels as 0 bits.
//
// The whole page is decoded on reset. Ownership: owns the wrapped stream and a copy of
// the globals object. One thread at a time. Failure: bad segments are reported ("Syntax
// Error") and end that segment or the stream's segments; what was drawn until then is
// delivered, or nothing when no page was made. Sizes are capped before allocation and the
// decoding work per stream is bounded. Nothing throws.
#ifndef LECTIO_CORE_FILTER_JBIG2_H
#define LECTIO_CORE_FILTER_JBIG2_H

#include <memory>

#include "core/Stream.h"

class JBIG2PageDecoder;

class JBIG2Stream : public FilterStream {
 public:
  // Copies globals (a stream object, or anything else, which is ignored).
  JBIG2Stream(Stream* wrapped, PdfObject* globals);
  ~JBIG2Stream() override;

  Stream* copy() override;
  StreamKind getKind() override { return streamKindJBIG2; }
  void reset() override;
  void close() override;
  int getChar() override;
  int lookChar() override;
  int readBlock(char* buffer, int size) override;
  GString* getPSFilter(int, const char*, bool) override { return nullptr; }
  bool isBinary(bool last = true) override;

 private:
  PdfObject globals_;
  std::unique_ptr<JBIG2PageDecoder> decoder_;
  const unsigned char* next_ = nullptr;
  const unsigned char* end_ = nullptr;
};

#endif  // LECTIO_CORE_FILTER_JBIG2_H
