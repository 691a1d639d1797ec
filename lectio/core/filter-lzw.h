// LZWDecode: the variable-width LZW of TIFF with 9- to 12-bit codes, optionally
// followed by the PNG/TIFF row predictor.
//
// Ownership: owns the wrapped stream and its predictor. One thread at a time.
// Failure: unexpected codes and the output limit end the data after a report
// ("Syntax Error"); a full table without a clear code is reported and cleared.
#ifndef LECTIO_CORE_FILTER_LZW_H
#define LECTIO_CORE_FILTER_LZW_H

#include <cstdint>
#include <memory>

#include "core/Stream.h"
#include "core/StreamPredictor.h"

class LZWStream : public FilterStream {
 public:
  LZWStream(Stream* wrapped, int predictor, int columns, int colors, int bitsPerComponent,
            int earlyChange);
  ~LZWStream() override;

  Stream* copy() override;
  StreamKind getKind() override { return streamKindLZW; }
  void reset() override;
  int getChar() override;
  int lookChar() override;
  int getRawChar() override;
  int readBlock(char* buffer, int size) override;
  bool isBinary(bool last = true) override;

 private:
  static constexpr int kTableSize = 4097;

  struct Entry {
    int length;
    int head;
    uint8_t tail;
  };

  bool processNextCode();
  int readCode();
  void clearTable();

  int predictorParams[4];
  std::unique_ptr<StreamPredictor> predictor;
  int earlyChange;
  bool atEnd = true;

  uint32_t bitBuf = 0;
  int bitCount = 0;

  Entry codeTable[kTableSize];
  int freeCode = 258;
  int codeBits = 9;
  int previousCode = 0;
  int firstByte = 0;
  bool afterClear = true;

  uint8_t seq[kTableSize];
  int seqLen = 0;
  int seqPos = 0;

  uint64_t inputBytes = 0;
  uint64_t totalOut = 0;
};

#endif  // LECTIO_CORE_FILTER_LZW_H
