// The arithmetic decoder with its integer and symbol-number procedures, and the context
// tables of the decoding procedures.
#include <algorithm>
#include <array>
#include <limits>

#include <pictor/MqProbability.h>

#include "core/filter-jbig2_p.h"

namespace {

// Each context state (index << 1 | MPS) with its Qe and the states after an MPS and an
// LPS decision; indexes past the table's end act as its last line.
constexpr std::array<ArithState, 256> makeStates() {
  std::array<ArithState, 256> states{};
  for (int state = 0; state < 256; ++state) {
    const NSImages::TMqProbability& e =
        NSImages::kMqProbabilities[std::min(state >> 1, NSImages::kMqStates - 1)];
    const int mps = state & 1;
    const int lpsMps = e.switchMps ? 1 - mps : mps;
    states[state] = {e.qe, static_cast<uint8_t>(e.nmps << 1 | mps),
                     static_cast<uint8_t>(e.nlps << 1 | lpsMps)};
  }
  return states;
}

}  // namespace

const std::array<ArithState, 256> kArithStates = makeStates();

void ArithDecoder::start(JBIG2Bytes* source) {
  source_ = source;
  feeds_ = 0;
  b_ = source_->next();
  c_ = static_cast<uint32_t>(b_) << 16;
  byteIn();
  c_ <<= 7;
  ct_ -= 7;
  a_ = 0x8000;
}

// Both procedures decode with a local copy of the decoder (kept in registers) and store
// it back at the end.
bool ArithDecoder::decodeInt(int32_t* value, ArithContexts& contexts) {
  ArithDecoder local = *this;
  uint8_t* states = contexts.data();
  uint32_t prev = 1;
  auto bit = [&] {
    const int d = local.decodeBit(prev, states);
    prev = prev < 256 ? (prev << 1 | d) : (((prev << 1 | d) & 511) | 256);
    return d;
  };
  const int sign = bit();
  int bits;
  uint32_t offset;
  if (!bit()) {
    bits = 2, offset = 0;
  } else if (!bit()) {
    bits = 4, offset = 4;
  } else if (!bit()) {
    bits = 6, offset = 20;
  } else if (!bit()) {
    bits = 8, offset = 84;
  } else if (!bit()) {
    bits = 12, offset = 340;
  } else {
    bits = 32, offset = 4436;
  }
  uint32_t v = 0;
  for (int i = 0; i < bits; ++i) v = v << 1 | static_cast<uint32_t>(bit());
  *this = local;
  const int64_t magnitude = static_cast<int64_t>(v) + offset;
  if (sign && magnitude == 0) return false;
  const int64_t signedValue = sign ? -magnitude : magnitude;
  *value = static_cast<int32_t>(std::clamp<int64_t>(
      signedValue, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  return true;
}

uint32_t ArithDecoder::decodeIaid(int codeLength, ArithContexts& contexts) {
  ArithDecoder local = *this;
  uint8_t* states = contexts.data();
  uint32_t prev = 1;
  for (int i = 0; i < codeLength; ++i)
    prev = prev << 1 | static_cast<uint32_t>(local.decodeBit(prev, states));
  *this = local;
  return prev - (1u << codeLength);
}

bool JBIG2Coders::charge(uint64_t units) {
  if (units > workLeft) return false;
  workLeft -= units;
  workDone += units;
  return true;
}

namespace {

void resetTable(ArithContexts& table, size_t size, const ArithContexts* saved) {
  if (saved && saved->size() == size) {
    table = *saved;
    return;
  }
  if (table.size() != size) table.assign(size, 0);
  std::fill(table.begin(), table.end(), 0);
}

}  // namespace

void JBIG2Coders::resetGenericContexts(int templ, const ArithContexts* saved) {
  static const size_t kSizes[4] = {1u << 16, 1u << 13, 1u << 10, 1u << 10};
  resetTable(generic, kSizes[templ & 3], saved);
}

void JBIG2Coders::resetRefinementContexts(int templ, const ArithContexts* saved) {
  resetTable(refinement, templ ? 1u << 10 : 1u << 13, saved);
}

void JBIG2Coders::resetIntegerContexts(int codeLength) {
  for (ArithContexts& table : integers) table.assign(512, 0);
  iaid.assign(size_t{1} << (codeLength + 1), 0);
}
