#include "Jbig2Arith_p.h"

namespace NSImages {
namespace {

struct TQeRow {
  uint16_t qe;
  uint8_t nmps, nlps, swap;
};

// Probability estimates of the MQ coder.
constexpr TQeRow kQe[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

constexpr uint8_t kMpsBit = 0x80;

}  // namespace

// The output starts with a placeholder for the byte before the data, which the procedures
// read as the last byte written; Finish drops it.
CJbig2ArithEncoder::CJbig2ArithEncoder(size_t contexts) : m_vStates(contexts, 0), m_vOut(1, 0) {}

void CJbig2ArithEncoder::Encode(uint32_t context, int bit) {
  uint8_t& state = m_vStates[context];
  const uint16_t qe = kQe[state & 0x7F].qe;
  const int mps = (state & kMpsBit) ? 1 : 0;
  if (bit == mps)
    CodeMps(state, qe);
  else
    CodeLps(state, qe);
}

void CJbig2ArithEncoder::CodeMps(uint8_t& state, uint16_t qe) {
  m_nA -= qe;
  if (m_nA & 0x8000) {
    m_nC += qe;
    return;
  }
  // Conditional exchange: the larger subinterval goes to the more probable symbol.
  if (m_nA < qe)
    m_nA = qe;
  else
    m_nC += qe;
  state = static_cast<uint8_t>((state & kMpsBit) | kQe[state & 0x7F].nmps);
  Renormalise();
}

void CJbig2ArithEncoder::CodeLps(uint8_t& state, uint16_t qe) {
  m_nA -= qe;
  if (m_nA < qe)
    m_nC += qe;
  else
    m_nA = qe;
  const TQeRow& row = kQe[state & 0x7F];
  uint8_t mps = state & kMpsBit;
  if (row.swap) mps ^= kMpsBit;
  state = static_cast<uint8_t>(mps | row.nlps);
  Renormalise();
}

void CJbig2ArithEncoder::Renormalise() {
  do {
    m_nA <<= 1;
    m_nC <<= 1;
    if (--m_nCT == 0) ByteOut();
  } while ((m_nA & 0x8000) == 0);
}

// A byte after 0xFF carries only 7 bits, so no carry can reach the 0xFF.
void CJbig2ArithEncoder::ByteOut() {
  if (Last() == 0xFF) {
    Emit(static_cast<uint8_t>(m_nC >> 20));
    m_nC &= 0xFFFFF;
    m_nCT = 7;
    return;
  }
  if (m_nC >= 0x8000000) {
    // The register's carry goes into the byte already written.
    m_vOut.back() = static_cast<uint8_t>(Last() + 1);
    m_nC &= 0x7FFFFFF;
    if (Last() == 0xFF) {
      Emit(static_cast<uint8_t>(m_nC >> 20));
      m_nC &= 0xFFFFF;
      m_nCT = 7;
      return;
    }
  }
  Emit(static_cast<uint8_t>(m_nC >> 19));
  m_nC &= 0x7FFFF;
  m_nCT = 8;
}

std::vector<uint8_t> CJbig2ArithEncoder::Finish() {
  // Sets as many low bits as stay inside the interval, so the decoder needs fewest bytes.
  const uint32_t top = m_nC + m_nA;
  m_nC |= 0xFFFF;
  if (m_nC >= top) m_nC -= 0x8000;
  m_nC <<= m_nCT;
  ByteOut();
  m_nC <<= m_nCT;
  ByteOut();
  if (Last() != 0xFF) Emit(0xFF);
  Emit(0xAC);
  m_vOut.erase(m_vOut.begin());
  return std::move(m_vOut);
}

}  // namespace NSImages
