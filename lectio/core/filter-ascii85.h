// ASCII85Decode: base-85 groups of five characters, 'z' for four zero bytes, '~' ends
// the data.
//
// Ownership: owns the wrapped stream. One thread at a time. Never reports: every
// character but white space, '~' and EOF counts as a digit; nothing throws.
#ifndef LECTIO_CORE_FILTER_ASCII85_H
#define LECTIO_CORE_FILTER_ASCII85_H

#include "core/Stream.h"

class ASCII85Stream : public FilterStream {
 public:
  explicit ASCII85Stream(Stream* wrapped);

  Stream* copy() override;
  StreamKind getKind() override { return streamKindASCII85; }
  void reset() override;
  int getChar() override;
  int lookChar() override;
  bool isBinary(bool last = true) override;

 private:
  int nextNonSpace();
  void readGroup();

  int digits[5] = {};
  int group[4] = {};
  int groupPos = 0;
  int groupLen = 0;
  bool atEnd = false;
};

#endif  // LECTIO_CORE_FILTER_ASCII85_H
