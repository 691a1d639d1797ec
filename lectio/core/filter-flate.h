// FlateDecode: the reader's own inflater (zlib header, DEFLATE blocks), with the PNG/TIFF
// row predictor on top when the stream asks for one.
//
// Ownership: the decoder owns the wrapped stream and its predictor. One thread at a time.
// Failure: damaged data are reported through reportError ("Syntax Error") and end the
// output after what was decoded; nothing throws.
#ifndef LECTIO_CORE_FILTER_FLATE_H
#define LECTIO_CORE_FILTER_FLATE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Stream.h"
#include "core/StreamPredictor.h"

class FlateStream : public FilterStream {
 public:
  FlateStream(Stream* wrapped, int predictor, int columns, int colors, int bitsPerComponent);
  ~FlateStream() override;

  Stream* copy() override;
  StreamKind getKind() override { return streamKindFlate; }
  void reset() override;
  int getChar() override;
  int lookChar() override;
  int getRawChar() override;
  int readBlock(char* buffer, int size) override;
  bool isBinary(bool last = true) override;

 private:
  struct HuffmanTable {
    // Entry = code length << 16 | symbol, indexed by the next input bits, least
    // significant first, in two levels (see buildHuffmanTable). Length 0 marks bit
    // patterns no code uses.
    const uint32_t* entries = nullptr;
    int maxLen = 0;
  };

  static constexpr int kWindowSize = 32768;
  static constexpr int kWindowMask = kWindowSize - 1;
  static constexpr int kInputSize = 4096;

  bool startBlock();
  bool readDynamicTables();
  void readSome();
  bool decodeHuffman(int room);
  // Decodes while 8 input bytes are ahead; gives the count of bytes it put in the window.
  int decodeHuffmanFast(int room, int& wp);
  void copyMatch(int& wp, int dist, int length);
  void decodeStored();
  void fillBits(int need);
  bool needBits(int n);
  int takeBits(int n);
  int readSymbol(const HuffmanTable& table);
  int nextInputByte();
  bool ensureAvailable();
  bool topUpInput();
  void resetState();

  int predictorParams[4];
  std::unique_ptr<StreamPredictor> predictor;

  uint8_t window[kWindowSize];
  int windowPos = 0;
  int remain = 0;

  uint8_t input[kInputSize];
  int inputPos = 0;
  int inputEnd = 0;
  bool inputEnded = false;
  // Bytes asked of the wrapped stream at a time: 1 over embedded data (an inline image),
  // whose source goes on with content that must stay unread.
  int readAhead = kInputSize;

  uint64_t codeBuf = 0;
  int codeSize = 0;

  HuffmanTable litCodeTable;
  HuffmanTable distCodeTable;
  std::vector<uint32_t> dynamicLit;
  std::vector<uint32_t> dynamicDist;

  bool compressedBlock = false;
  int blockLen = 0;
  bool endOfBlock = true;
  bool atEnd = true;

  uint64_t inputBytes = 0;
  uint64_t totalOut = 0;
};

#endif  // LECTIO_CORE_FILTER_FLATE_H
