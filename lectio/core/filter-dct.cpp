#include "core/filter-dct.h"

#include <algorithm>
#include <cstring>

#include "core/ErrorReport.h"
#include "core/filter-dct_p.h"

namespace {

// Coefficient buffers are allocated from frame sizes before any scan data are read;
// beyond this many samples (all components together, 512 MiB of coefficients) an image is refused
// as invalid rather than allowed to exhaust memory.
constexpr int64_t kMaxFrameSamples = int64_t{1} << 28;
// Frames up to this size (4 MiB of coefficients) are decoded whatever data follow;
// larger ones need data for their first scan, or a few hundred bytes could ask for
// seconds of decoding.
constexpr int64_t kSmallFrameSamples = int64_t{1} << 20;
// All scans of a frame together visit at most this many times its blocks; real
// progressive files visit each block a handful of times.
constexpr int64_t kScanVisitsPerBlock = 32;
constexpr int kInputBlock = 4096;

int roundUp(int value, int step) {
  const int64_t rounded = (int64_t{value} + step - 1) / step * step;
  return rounded > 0x7fffffff ? -1 : static_cast<int>(rounded);
}

}  // namespace

DCTStream::DCTStream(Stream* wrappedA, int colorTransformA)
    : FilterStream(wrappedA), colorTransform(colorTransformA) {}

DCTStream::~DCTStream() = default;

Stream* DCTStream::copy() {
  return new DCTStream(wrapped->copy(), colorTransform);
}

bool DCTStream::isBinary(bool /*last*/) {
  return wrapped->isBinary(true);
}

void DCTStream::requestReduction(int factor, int widthA, int heightA, int components) {
  request = {factor, widthA, heightA, components};
}

// The request applies only to the frame it was made for, and only once.
void DCTStream::applyReduction() {
  const ReductionRequest asked = request;
  request = {};
  scale = 1;
  if ((asked.factor == 2 || asked.factor == 4 || asked.factor == 8) && asked.width == width &&
      asked.height == height && asked.components == numComps) {
    scale = asked.factor;
  }
  outWidth = (width + scale - 1) / scale;
  outHeight = (height + scale - 1) / scale;
  // A subsampled component's blocks decode larger, up to full size, each way as far as
  // that leaves it no finer than the output: less of it is upsampled.
  const int blockSize = 8 / scale;
  auto blockSide = [blockSize](int sampling, int maxSampling) {
    int side = blockSize;
    while (side < 8 && 2 * side * sampling <= maxSampling * blockSize) side *= 2;
    return side;
  };
  for (int comp = 0; comp < numComps; ++comp) {
    compBlockWidth[comp] = blockSide(comps[comp].hSample, mcuWidth / 8);
    compBlockHeight[comp] = blockSide(comps[comp].vSample, mcuHeight / 8);
  }
}

bool DCTStream::fillInput() {
  if (inputPos < inputEnd) return true;
  if (input.size() < kInputBlock) input.resize(kInputBlock);
  const int got = wrapped->readBlock(reinterpret_cast<char*>(input.data()), readAhead);
  inputPos = 0;
  inputEnd = got > 0 ? got : 0;
  return inputEnd > 0;
}

// Whether at least n more bytes are there, reading ahead (and keeping) as many as needed.
bool DCTStream::hasBytesAhead(int n) {
  if (inputEnd - inputPos >= n) return true;
  input.erase(input.begin(), input.begin() + inputPos);
  inputEnd -= inputPos;
  inputPos = 0;
  while (inputEnd < n) {
    input.resize(static_cast<size_t>(inputEnd) + kInputBlock);
    const int got =
        wrapped->readBlock(reinterpret_cast<char*>(input.data()) + inputEnd, kInputBlock);
    if (got <= 0) return false;
    inputEnd += got;
  }
  return true;
}

// Every block of a scan costs at least one bit (its DC code), so a large frame whose
// first scan cannot fit in the data left is refused before its buffers are allocated.
bool DCTStream::frameHasData() {
  if (int64_t{bufWidth} * bufHeight * numComps <= kSmallFrameSamples) return true;
  int64_t blocks = 0;
  for (int comp = 0; comp < numComps; ++comp) {
    if (!inScan[comp]) continue;
    const int blockW = mcuWidth / comps[comp].hSample;
    const int blockH = mcuHeight / comps[comp].vSample;
    blocks += int64_t{(width + blockW - 1) / blockW} * ((height + blockH - 1) / blockH);
  }
  return hasBytesAhead(static_cast<int>(blocks / 8));
}

int DCTStream::nextByte() {
  return fillInput() ? input[inputPos++] : EOF;
}

int DCTStream::peekByte() {
  return fillInput() ? input[inputPos] : EOF;
}

unsigned DCTStream::skipBytes(unsigned n) {
  unsigned skipped = 0;
  while (skipped < n && fillInput()) {
    const unsigned k = std::min(n - skipped, static_cast<unsigned>(inputEnd - inputPos));
    inputPos += static_cast<int>(k);
    skipped += k;
  }
  return skipped;
}

void DCTStream::close() {
  rowBuf.clear();
  rowBuf.shrink_to_fit();
  for (auto& coefficients : frameBuf) coefficients.reset();
  FilterStream::close();
}

void DCTStream::reset() {
  wrapped->reset();
  BaseStream* base = wrapped->getBaseStream();
  readAhead = base && base->isEmbedStream() ? 1 : kInputBlock;
  inputPos = inputEnd = 0;
  progressive = interleaved = false;
  width = height = numComps = 0;
  numQuantTables = numDCHuffTables = numACHuffTables = 0;
  gotJFIF = gotAdobe = false;
  restartInterval = 0;
  markerPending = false;
  emptyBits();
  framePath = inBands = false;
  rowNext = rowEnd = 0;
  y = 0;
  scale = 1;

  if (!readHeaders(true)) {
    request = {};
    height = 0;
    return;
  }
  if (numComps == 1) comps[0].hSample = comps[0].vSample = 1;
  int maxH = 1;
  int maxV = 1;
  for (int i = 0; i < numComps; ++i) {
    maxH = std::max(maxH, comps[i].hSample);
    maxV = std::max(maxV, comps[i].vSample);
  }
  mcuWidth = 8 * maxH;
  mcuHeight = 8 * maxV;
  applyReduction();

  if (colorTransform == -1) {
    const bool rgbIds =
        numComps == 3 && comps[0].id == 'R' && comps[1].id == 'G' && comps[2].id == 'B';
    colorTransform = numComps == 3 && (gotJFIF || !rgbIds) ? 1 : 0;
  }

  if (!progressive && interleaved) {
    if (!prepareRowPath()) height = 0;
  } else if (!prepareFramePath()) {
    height = 0;
  }
}

bool DCTStream::prepareRowPath() {
  bufWidth = roundUp(width, mcuWidth);
  if (bufWidth <= 0) {
    complain(errSyntaxError, "Invalid image size in DCT stream");
    return false;
  }
  rowBuf.assign(static_cast<size_t>(mcuHeight / scale) * static_cast<size_t>(outWidth) *
                    static_cast<size_t>(numComps),
                0);
  int blocksAcross[4] = {};
  for (int comp = 0; comp < numComps; ++comp)
    blocksAcross[comp] = bufWidth / mcuWidth * comps[comp].hSample;
  preparePlanes(blocksAcross);
  y = -mcuHeight;
  startScan();
  return true;
}

bool DCTStream::prepareFramePath() {
  bufWidth = roundUp(width, mcuWidth);
  bufHeight = roundUp(height, mcuHeight);
  if (bufWidth <= 0 || bufHeight <= 0 || 2147483647 / bufWidth / 4 < bufHeight ||
      int64_t{bufWidth} * bufHeight * numComps > kMaxFrameSamples || !frameHasData()) {
    complain(errSyntaxError, "Invalid image size in DCT stream");
    return false;
  }
  framePath = true;
  int64_t blocks = 0;
  for (int comp = 0; comp < numComps; ++comp) {
    blocksWide[comp] = bufWidth / (mcuWidth / comps[comp].hSample);
    blocks += int64_t{blocksWide[comp]} * (bufHeight / (mcuHeight / comps[comp].vSample));
  }
  preparePlanes(blocksWide);
  scanVisitsLeft = kScanVisitsPerBlock * blocks;
  if (decodeInBands()) return true;
  if (!allocateFrame(bufHeight / mcuHeight)) {
    framePath = false;
    return false;
  }
  do {
    startScan();
    if (!decodeScanIntoFrame(0, bufHeight / mcuHeight)) {
      complain(errSyntaxError, "Too many scans in DCT stream");
      break;
    }
  } while (readHeaders(false));
  finishFrame();
  return true;
}

// Zeroed coefficients for rows MCU rows of every component, from MCU row 0.
bool DCTStream::allocateFrame(int rows) {
  bufferRow = 0;
  for (int comp = 0; comp < numComps; ++comp) {
    const size_t count = static_cast<size_t>(blocksWide[comp]) * rows * comps[comp].vSample * 64;
    frameBuf[comp] = MakeZeroedArray<int16_t>(count);
    if (!frameBuf[comp]) {
      complain(errInternal, "Out of memory for a DCT frame");
      return false;
    }
  }
  return true;
}

// The frame path holds the whole image in rowBuf; the row path refills it per MCU row.
int DCTStream::lookChar() {
  if (rowNext >= rowEnd && (framePath || !readMCURow())) return EOF;
  return rowBuf[rowNext];
}

int DCTStream::getChar() {
  const int c = lookChar();
  if (c != EOF) ++rowNext;
  return c;
}

int DCTStream::readBlock(char* buffer, int size) {
  int n = 0;
  while (n < size) {
    if (rowNext >= rowEnd && (framePath || !readMCURow())) break;
    const int k = std::min(rowEnd - rowNext, size - n);
    std::memcpy(buffer + n, rowBuf.data() + rowNext, static_cast<size_t>(k));
    rowNext += k;
    n += k;
  }
  return n;
}
