// RunLengthDecode: literal runs (length byte below 128) and repeated bytes (above 128);
// 128 ends the data.
//
// Ownership: owns the wrapped stream. One thread at a time. Never reports; data cut
// inside a run deliver the run with 255 for the missing bytes.
#ifndef LECTIO_CORE_FILTER_RUNLENGTH_H
#define LECTIO_CORE_FILTER_RUNLENGTH_H

#include "core/Stream.h"

class RunLengthStream : public FilterStream {
 public:
  explicit RunLengthStream(Stream* wrapped);

  Stream* copy() override;
  StreamKind getKind() override { return streamKindRunLength; }
  void reset() override;
  int getChar() override;
  int lookChar() override;
  int readBlock(char* buffer, int size) override;
  bool isBinary(bool last = true) override;

 private:
  bool fillRun();

  char run[128] = {};
  int runNext = 0;
  int runEnd = 0;
  bool atEnd = false;
};

#endif  // LECTIO_CORE_FILTER_RUNLENGTH_H
