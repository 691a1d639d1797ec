// DCTDecode: baseline, extended sequential and progressive JPEG with Huffman coding and
// 8-bit samples, delivered as rows of width pixels of numComps interleaved bytes after
// the inverse DCT, upsampling and the colour transform. On request the samples come
// reduced by 2, 4 or 8 each way (a reduced inverse transform per block, upsampling and
// colour at the reduced size).
//
// Sequential interleaved images decode one MCU row at a time; progressive images and
// sequential images with one component per scan decode whole into coefficient buffers
// during reset().
//
// Ownership: owns the wrapped stream. One thread at a time. Failure: damaged headers
// and data are reported ("Syntax Error") and end the data; nothing throws.
#ifndef LECTIO_CORE_FILTER_DCT_H
#define LECTIO_CORE_FILTER_DCT_H

#include <cstdint>
#include <memory>
#include <vector>

#include "core/ErrorReport.h"
#include "core/Stream.h"
#include "core/ZeroedArray.h"

class DCTStream : public FilterStream {
 public:
  // colorTransform: the "ColorTransform" parameter, -1 to decide from the data.
  DCTStream(Stream* wrapped, int colorTransform);
  ~DCTStream() override;

  Stream* copy() override;
  StreamKind getKind() override { return streamKindDCT; }
  void reset() override;
  void close() override;
  int getChar() override;
  int lookChar() override;
  int readBlock(char* buffer, int size) override;
  bool isBinary(bool last = true) override;

  // Asks the next reset() to deliver samples reduced by factor (2, 4 or 8) in each
  // direction, ceil(width / factor) x ceil(height / factor) pixels, if the frame turns out
  // to be width x height with `components` components; otherwise, and for any other
  // factor, that reset decodes at full size. Later resets decode at full size again.
  void requestReduction(int factor, int width, int height, int components);
  // The reduction in force since the last reset(): 1 when none applied.
  int reduction() const { return scale; }
  // Whether the last reset() decoded its frame MCU row by MCU row through all the scans
  // (the data allowed it), not scan by scan over the whole frame.
  bool decodedInBands() const { return inBands; }

  struct Component {
    int id = 0;
    int hSample = 1;
    int vSample = 1;
    int quantTable = 0;
    int prevDC = 0;
  };

  struct HuffTable {
    uint8_t firstSym[17] = {};
    uint16_t firstCode[17] = {};
    uint16_t numCodes[17] = {};
    uint8_t sym[256] = {};
    // Codes of up to kLookupBits bits, indexed by the next kLookupBits input bits: code
    // length << 8 | symbol, or 0 where the bit-by-bit search is needed. Both lookups are
    // filled from the fields above whenever a table comes into use (readHuffmanTables),
    // and only then: left uninitialised before, they cost nothing for the tables a stream
    // never names.
    uint16_t lookup[1 << 11];
    // Where a code and its amplitude fit in those bits together: value << 16 | run << 8 |
    // code length << 4 | bits taken, else 0. The run is what the coefficient index
    // advances by: 64 for an AC table's end of block, 0 in a DC table.
    int32_t fast[1 << 11];
    // The patterns below this one are settled by the codes of up to kLookupBits bits
    // (found or known missing); the others need the longer codes.
    unsigned settled = 0;
  };
  static constexpr int kLookupBits = 11;

 private:
  // Input, read ahead in blocks (filter-dct.cpp).
  int nextByte();
  int peekByte();
  unsigned skipBytes(unsigned n);
  bool fillInput();
  bool hasBytesAhead(int n);
  bool frameHasData();

  // Headers (filter-dct-headers.cpp).
  bool readHeaders(bool first);
  bool readSegment(int marker);
  bool readScanStart();
  int readMarker();
  int read16();
  bool readFrameHeader();
  bool readHuffmanTables();
  bool readQuantTables();
  bool readRestartInterval();
  bool readScanHeader();
  bool readJFIFMarker();
  bool readAdobeMarker();
  void skipSegment();

  // Entropy-coded data (filter-dct-scan.cpp).
  void fillBits();
  void fillBitsBytewise();
  void emptyBits();
  void reportMissingZero();
  void dropBits(int n);
  int readBit();
  int readBits(int n);
  int decodeHuffman(const HuffTable& table);
  int32_t peekFast(const HuffTable& table);
  int searchHuffman(const HuffTable& table);
  bool readAmplitude(int size, int* value);
  bool handleRestart();
  void startScan();
  bool tablesValid();
  bool readSequentialUnit(int comp, int* data);
  bool readSequentialAc(const HuffTable& ac, int* data);
  int longSymbol(const HuffTable& table, uint64_t buf);
  bool readSequentialAcCareful(const HuffTable& ac, int* data, int k);
  bool readProgressiveUnit(int comp, int16_t* data);
  bool readProgressiveDc(int comp, int16_t* data);
  bool readProgressiveAcFirst(const HuffTable& table, int16_t* data);
  bool readProgressiveAcRefinement(const HuffTable& table, int16_t* data);
  bool refineBand(const HuffTable& table, int16_t* data, int* next);
  bool skipRefinedCoefficients(int16_t* data, int* next, int run);
  bool refineCoefficient(int16_t* data, int z);
  bool addEndOfBandExtraBits(int run);
  void bindScanTables();
  bool readMCURow();
  // The scan's blocks in MCU rows firstRow to endRow (excluded); false when the frame's
  // scans have used up their block visits. A block whose data fail ends the scan and sets
  // scanFailed.
  bool decodeScanIntoFrame(int firstRow, int endRow);
  bool decodeFrameBlock(int comp, int16_t* data);
  void finishFrame();
  void finishMcuRow(int my, bool clear);
  int16_t* blockCoefficients(int comp, int bx, int by);

  // The whole frame MCU row by MCU row, each row through every scan, when the data allow
  // (filter-dct-bands.cpp).
  struct ScanRecord;
  struct HeaderState;
  bool decodeInBands();
  bool readAllInput();
  bool recordScans(std::vector<ScanRecord>* scans);
  int endOfScanData(int pos);
  bool decodeBands(std::vector<ScanRecord>* scans);
  template <typename From, typename To>
  static void copyScanState(const From& from, To* to);
  void saveScan(ScanRecord* scan) const;
  void loadScan(const ScanRecord& scan);
  void saveHeaders(HeaderState* state) const;
  void restoreHeaders(const HeaderState& state);
  bool allocateFrame(int rows);

  // Reports a fault, or only notes it while the banded decode tries the data.
  template <typename... Args>
  void complain(ErrorCategory category, const char* format, Args... args) {
    if (quiet) {
      complained = true;
      return;
    }
    reportError(category, getPos(), format, args...);
  }

  // Samples of one MCU row to pixels (filter-dct-rows.cpp).
  void applyReduction();
  void transformBlock(int comp, const int32_t* coeffs, const uint16_t* quant, uint8_t* dest);
  void preparePlanes(const int* blocksAcross);
  uint8_t* planeBlock(int comp, int bx, int by);
  void convertMcuRow(uint8_t* out, int rows);
  const uint8_t* componentRow(int comp, int row);
  void convertRow(const uint8_t* const* source, uint8_t* out);
  bool prepareRowPath();
  bool prepareFramePath();

  int colorTransform;

  // Bytes read ahead from the wrapped stream; normally one block, more only while
  // checking that a large frame has data behind it.
  std::vector<uint8_t> input;
  int inputPos = 0;
  int inputEnd = 0;
  // 1 over embedded data (an inline image), whose source goes on with content that must
  // stay unread.
  int readAhead = 4096;

  bool progressive = false;
  // The frame's size; the rows delivered are outWidth x outHeight pixels, scale times
  // fewer each way.
  int width = 0;
  int height = 0;
  int outWidth = 0;
  int outHeight = 0;
  int scale = 1;
  // Each component's samples per block across and down in its plane.
  int compBlockWidth[4] = {8, 8, 8, 8};
  int compBlockHeight[4] = {8, 8, 8, 8};
  struct ReductionRequest {
    int factor = 1, width = 0, height = 0, components = 0;
  } request;
  int numComps = 0;
  Component comps[4];

  bool inScan[4] = {};
  int numScanComps = 0;
  int dcTable[4] = {};
  int acTable[4] = {};
  // The tables the scan's components decode with: the tables in force, or the copies a
  // banded decode keeps of them.
  const HuffTable* scanDcTable[4] = {};
  const HuffTable* scanAcTable[4] = {};
  int firstCoeff = 0;
  int lastCoeff = 63;
  int ah = 0;
  int al = 0;
  bool interleaved = false;

  int mcuWidth = 8;
  int mcuHeight = 8;
  int bufWidth = 0;
  int bufHeight = 0;

  uint16_t quantTables[4][64] = {};
  int numQuantTables = 0;
  HuffTable dcHuffTables[4];
  HuffTable acHuffTables[4];
  int numDCHuffTables = 0;
  int numACHuffTables = 0;

  bool gotJFIF = false;
  bool gotAdobe = false;

  int restartInterval = 0;
  int restartCtr = 0;
  int restartMarker = 0xd0;
  int eobRun = 0;

  // Entropy-coded bits, filled ahead up to the next marker, which stays unread; only the
  // top bitCount bits count.
  uint64_t bitBuf = 0;
  int bitCount = 0;
  bool bitsStopped = false;
  int stopCode = EOF;          // the marker code (or EOF) that stopped the filling
  bool markerPending = false;  // its 0xFF is consumed, the code byte is next

  // The samples of one MCU row, one plane per component at its own resolution,
  // compBlockHeight rows per block row; rows widened to outWidth when the component is
  // coarser than the output.
  std::vector<uint8_t> planes[4];
  int planeStride[4] = {};
  std::vector<uint8_t> wideRows[4];
  // The inverse transform of full-size blocks, chosen for the processor.
  void (*fullTransform)(const int32_t* coeffs, const uint16_t* quant, uint8_t* dest,
                        int stride) = nullptr;

  // Pixels: one MCU row on the row path, the whole image on the frame path.
  std::vector<uint8_t> rowBuf;
  int rowNext = 0;
  int rowEnd = 0;
  int y = 0;

  // Whole-image path.
  bool framePath = false;
  // Coefficients per component at its own resolution, 64 per block in zigzag order (a
  // progressive scan's band is contiguous),
  // blocks row by row; once decoded the image goes to rowBuf whole. Sixteen bits hold every
  // coefficient of 8-bit samples; calloc leaves the pages of a large frame untouched until
  // a scan writes them.
  ZeroedArray<int16_t> frameBuf[4];
  int blocksWide[4] = {};
  int64_t scanVisitsLeft = 0;
  // The MCU row frameBuf starts at: 0, or the row in hand when it holds one row (banded).
  int bufferRow = 0;
  bool scanFailed = false;
  // While a banded decode tries the data, faults are noted in complained, not reported.
  bool quiet = false;
  bool complained = false;
  bool inBands = false;
};

#endif  // LECTIO_CORE_FILTER_DCT_H
