// Whole frames decoded MCU row by MCU row: the data are read whole, each scan's place and
// tables are found first, and then every MCU row goes through all the scans in turn and
// on to its samples. Only one MCU row of coefficients exists at a time, in cache, where a
// frame of 12 megapixels would otherwise fill (and first touch) 36 MB of them.
//
// The coefficients come out as the scan-by-scan decode makes them as long as every scan
// decodes all its blocks, ends at a marker other than a restart and is followed by
// headers that read cleanly up to the end of the image; anything else (damage, restart
// intervals, too many scans, data too large to hold) goes back to the scan-by-scan decode
// from the first scan, which reports what it meets. Faults met while trying are only noted.
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/filter-dct.h"

namespace {

// Beyond this much data after the first scan's header (twice the frame's samples, within
// these bounds) the frame is decoded scan by scan: real data are smaller than their samples.
constexpr int64_t kMinBandedInput = 1 << 20;
constexpr int64_t kMaxBandedInput = 256 << 20;

}  // namespace

// What a scan's decoding reads and changes, kept between MCU rows.
struct DCTStream::ScanRecord {
  bool inScan[4] = {};
  int numScanComps = 0;
  int dcTable[4] = {};
  int acTable[4] = {};
  int firstCoeff = 0, lastCoeff = 0, ah = 0, al = 0;
  bool interleaved = false;
  // Copies of the tables in force at the scan, for its components.
  std::unique_ptr<HuffTable> dc[4], ac[4];
  uint64_t bitBuf = 0;
  int bitCount = 0;
  bool bitsStopped = false;
  int stopCode = 0;
  bool markerPending = false;
  // The input read whole: reading past its end (at the end of the data) forgets it.
  int inputPos = 0, inputEnd = 0;
  int eobRun = 0;
  int prevDC[4] = {};
};

// The headers in force at the first scan, for the scan-by-scan decode to start from.
struct DCTStream::HeaderState {
  HuffTable dcTables[4], acTables[4];
  int numDC = 0, numAC = 0;
  uint16_t quant[4][64] = {};
  int numQuant = 0;
  int restartInterval = 0;
  ScanRecord scan;
  int64_t visits = 0;
};

bool DCTStream::decodeInBands() {
  if (readAhead == 1 || !readAllInput()) return false;
  auto first = std::make_unique<HeaderState>();
  saveHeaders(first.get());
  std::vector<ScanRecord> scans;
  quiet = true;
  complained = false;
  const bool decoded = recordScans(&scans) && decodeBands(&scans);
  quiet = false;
  if (decoded) {
    inBands = true;
    rowNext = 0;
    rowEnd = static_cast<int>(rowBuf.size());
    return true;
  }
  restoreHeaders(*first);
  return false;
}

// Everything the wrapped stream has left, behind what is already read; false (with what
// was read kept for the scan-by-scan decode) past the bound.
bool DCTStream::readAllInput() {
  input.erase(input.begin(), input.begin() + inputPos);
  inputEnd -= inputPos;
  inputPos = 0;
  constexpr int kStep = 1 << 16;
  const int64_t limit =
      std::clamp(int64_t{2} * bufWidth * bufHeight * numComps, kMinBandedInput, kMaxBandedInput);
  while (inputEnd <= limit - kStep) {
    input.resize(static_cast<size_t>(inputEnd) + kStep);
    const int got = wrapped->readBlock(reinterpret_cast<char*>(input.data()) + inputEnd, kStep);
    if (got <= 0) {
      input.resize(static_cast<size_t>(inputEnd));
      return true;
    }
    inputEnd += got;
  }
  return false;
}

// Each scan's parameters, tables and start, up to the end of the image; false where the
// data need the scan-by-scan decode.
bool DCTStream::recordScans(std::vector<ScanRecord>* scans) {
  int64_t visits = scanVisitsLeft;
  for (;;) {
    if (restartInterval != 0 || !tablesValid()) return false;
    for (int comp = 0; comp < numComps; ++comp) {
      if (!inScan[comp]) continue;
      const int blockW = mcuWidth / comps[comp].hSample;
      const int blockH = mcuHeight / comps[comp].vSample;
      visits -= numScanComps > 1
                    ? int64_t{blocksWide[comp]} * (bufHeight / blockH)
                    : int64_t{(width + blockW - 1) / blockW} * ((height + blockH - 1) / blockH);
    }
    if (visits < 0) return false;
    startScan();
    scans->emplace_back();
    ScanRecord& scan = scans->back();
    for (int comp = 0; comp < 4; ++comp) {
      if (!inScan[comp]) continue;
      scan.dc[comp] = std::make_unique<HuffTable>(*scanDcTable[comp]);
      if (!progressive || lastCoeff > 0)
        scan.ac[comp] = std::make_unique<HuffTable>(*scanAcTable[comp]);
    }
    saveScan(&scan);
    const int end = endOfScanData(inputPos);
    if (end < 0) return false;
    inputPos = end;
    emptyBits();
    markerPending = false;
    if (!readHeaders(false)) return !complained;
  }
}

// Where the entropy-coded data from pos end: the 0xFF of the next marker; -1 when the data
// end first or a restart marker comes first.
int DCTStream::endOfScanData(int pos) {
  const uint8_t* data = input.data();
  for (;;) {
    const void* found = std::memchr(data + pos, 0xff, static_cast<size_t>(inputEnd - pos));
    if (found == nullptr) return -1;
    const int marker = static_cast<int>(static_cast<const uint8_t*>(found) - data);
    int next = marker + 1;
    while (next < inputEnd && data[next] == 0xff) ++next;
    if (next >= inputEnd) return -1;
    if (data[next] != 0) return data[next] >= 0xd0 && data[next] <= 0xd7 ? -1 : marker;
    pos = next + 1;
  }
}

// Every MCU row through every scan, then to its samples; each row starts from the zeros
// the one before leaves.
bool DCTStream::decodeBands(std::vector<ScanRecord>* scans) {
  if (!allocateFrame(1)) return false;
  rowBuf.assign(static_cast<size_t>(outWidth) * numComps * outHeight, 0);
  const int rows = bufHeight / mcuHeight;
  for (int my = 0; my < rows; ++my) {
    bufferRow = my;
    for (ScanRecord& scan : *scans) {
      loadScan(scan);
      scanFailed = false;
      if (!decodeScanIntoFrame(my, my + 1) || scanFailed || complained) return false;
      saveScan(&scan);
    }
    finishMcuRow(my, true);
  }
  return true;
}

// The fields a scan record shares with the decoder, from one to the other.
template <typename From, typename To>
void DCTStream::copyScanState(const From& from, To* to) {
  std::copy(from.inScan, from.inScan + 4, to->inScan);
  to->numScanComps = from.numScanComps;
  std::copy(from.dcTable, from.dcTable + 4, to->dcTable);
  std::copy(from.acTable, from.acTable + 4, to->acTable);
  to->firstCoeff = from.firstCoeff;
  to->lastCoeff = from.lastCoeff;
  to->ah = from.ah;
  to->al = from.al;
  to->interleaved = from.interleaved;
  to->bitBuf = from.bitBuf;
  to->bitCount = from.bitCount;
  to->bitsStopped = from.bitsStopped;
  to->stopCode = from.stopCode;
  to->markerPending = from.markerPending;
  to->inputPos = from.inputPos;
  to->inputEnd = from.inputEnd;
  to->eobRun = from.eobRun;
}

void DCTStream::saveScan(ScanRecord* scan) const {
  copyScanState(*this, scan);
  for (int comp = 0; comp < 4; ++comp) scan->prevDC[comp] = comps[comp].prevDC;
}

void DCTStream::loadScan(const ScanRecord& scan) {
  copyScanState(scan, this);
  for (int comp = 0; comp < 4; ++comp) {
    comps[comp].prevDC = scan.prevDC[comp];
    if (scan.dc[comp]) scanDcTable[comp] = scan.dc[comp].get();
    if (scan.ac[comp]) scanAcTable[comp] = scan.ac[comp].get();
  }
}

void DCTStream::saveHeaders(HeaderState* state) const {
  std::copy(dcHuffTables, dcHuffTables + 4, state->dcTables);
  std::copy(acHuffTables, acHuffTables + 4, state->acTables);
  state->numDC = numDCHuffTables;
  state->numAC = numACHuffTables;
  std::memcpy(state->quant, quantTables, sizeof quantTables);
  state->numQuant = numQuantTables;
  state->restartInterval = restartInterval;
  saveScan(&state->scan);
  state->visits = scanVisitsLeft;
}

void DCTStream::restoreHeaders(const HeaderState& state) {
  std::copy(state.dcTables, state.dcTables + 4, dcHuffTables);
  std::copy(state.acTables, state.acTables + 4, acHuffTables);
  numDCHuffTables = state.numDC;
  numACHuffTables = state.numAC;
  std::memcpy(quantTables, state.quant, sizeof quantTables);
  numQuantTables = state.numQuant;
  restartInterval = state.restartInterval;
  loadScan(state.scan);
  scanVisitsLeft = state.visits;
  for (auto& coefficients : frameBuf) coefficients.reset();
}
