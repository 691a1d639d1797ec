// The JPEG 2000 decoder behind the JPXDecode filter.
//
// reset reads the whole wrapped stream and makes the decoded samples (8 bits
// each, components interleaved) available; an image that cannot be decoded
// leaves the stream empty. Until the decoder lands, every image is one that
// cannot be decoded.
// Ownership: owns the wrapped stream. Thread: one thread at a time. Failure:
// nothing is reported; an undecodable image reads as empty.
#ifndef LECTIO_CORE_JPXSTREAM2_H
#define LECTIO_CORE_JPXSTREAM2_H

#include <vector>

#include "core/Stream.h"

class JPXStream2 : public FilterStream {
 public:
  // Takes wrapped; reads nothing until reset.
  explicit JPXStream2(Stream* wrapped);

  Stream* copy() override;
  StreamKind getKind() override { return streamKindJPX; }
  void reset() override;
  void close() override;
  int getChar() override;
  int lookChar() override;
  int readBlock(char* buffer, int size) override;
  bool isBinary(bool = true) override { return wrapped->isBinary(true); }
  // A JPEG 2000 image brings its own depth and colour space.
  void getImageParams(int* bitsPerComponent, int* colorSpaceMode) override;

 private:
  std::vector<unsigned char> samples_;
  size_t pos_ = 0;
};

#endif  // LECTIO_CORE_JPXSTREAM2_H
