// ASCIIHexDecode: pairs of hexadecimal digits, white space ignored, '>' ends the data.
//
// Ownership: owns the wrapped stream. One thread at a time. Illegal characters are
// reported ("Syntax Error") and decoding goes on; nothing throws.
#ifndef LECTIO_CORE_FILTER_ASCIIHEX_H
#define LECTIO_CORE_FILTER_ASCIIHEX_H

#include "core/Stream.h"

class ASCIIHexStream : public FilterStream {
 public:
  explicit ASCIIHexStream(Stream* wrapped);

  Stream* copy() override;
  StreamKind getKind() override { return streamKindASCIIHex; }
  void reset() override;
  int getChar() override;
  int lookChar() override;
  bool isBinary(bool last = true) override;

 private:
  int nextNonSpace();
  int digitValue(int c, bool* valid);

  int pending = -1;
  bool atEnd = false;
};

#endif  // LECTIO_CORE_FILTER_ASCIIHEX_H
