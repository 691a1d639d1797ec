// CCITTFaxDecode: Group 3 one- and two-dimensional and Group 4 bi-level images, delivered
// as rows packed 8 pixels to the byte, most significant bit first, 1 for white unless
// blackIs1, each row padded with 0 bits to whole bytes.
//
// Rows are held as their changing elements (positions where the colour changes), not
// as pixels, so memory is two int arrays of about columns entries.
//
// Ownership: owns the wrapped stream. One thread at a time. Failure: bad codes and rows
// of the wrong length are reported ("Syntax Error") and repaired; after more than 1000
// errors, or with columns beyond kMaxColumns, the data end. Nothing throws.
#ifndef LECTIO_CORE_FILTER_CCITT_H
#define LECTIO_CORE_FILTER_CCITT_H

#include <cstdint>
#include <vector>

#include "core/Stream.h"

class CCITTFaxStream : public FilterStream {
 public:
  // Wider rows than this are refused before anything is allocated.
  static constexpr int kMaxColumns = 1 << 20;

  CCITTFaxStream(Stream* wrapped, int k, bool endOfLine, bool byteAlign, int columns, int rows,
                 bool endOfBlock, bool blackIs1);
  ~CCITTFaxStream() override;

  Stream* copy() override;
  StreamKind getKind() override { return streamKindCCITTFax; }
  void reset() override;
  int getChar() override;
  int lookChar() override;
  int readBlock(char* buffer, int size) override;
  bool isBinary(bool last = true) override;

 private:
  bool readRow();
  void decodeTwoDimRow();
  void decodeOneDimRow();
  bool finishRow();
  bool readEndOfLine();
  bool readEndOfBlock(bool gotEOL);
  void readReturnToControl();
  bool resynchronise();
  void addPixels(int a1, int blackPixels);
  void addPixelsBackward(int a1, int blackPixels);
  int readRun(bool black);
  int readMode();
  int lookBits(int n);
  void eatBits(int n);
  int nextByte(bool advance);

  int k;
  bool endOfLine;
  bool byteAlign;
  int columns;
  int rows;
  bool endOfBlock;
  bool blackIs1;
  int invertMask;
  bool columnsTooLarge = false;

  bool atEnd = true;
  bool next2D = false;
  int rowNo = 0;
  uint32_t bitBuf = 0;
  int bitCount = 0;

  std::vector<int> codingLine;
  std::vector<int> refLine;
  int a0i = 0;
  int outPos = 0;
  int runIndex = 0;
  bool rowError = false;
  int errorCount = 0;
};

#endif  // LECTIO_CORE_FILTER_CCITT_H
