#include "Jbig2Arith_p.h"

#include "pictor/MqProbability.h"

namespace NSImages {
namespace {

constexpr uint8_t kMpsBit = 0x80;

}  // namespace

// The output starts with a placeholder for the byte before the data, which the procedures
// read as the last byte written; Finish drops it.
CJbig2ArithEncoder::CJbig2ArithEncoder(size_t contexts) : m_vStates(contexts, 0), m_vOut(1, 0) {}

void CJbig2ArithEncoder::Encode(uint32_t context, int bit) {
  uint8_t& state = m_vStates[context];
  const uint16_t qe = kMqProbabilities[state & 0x7F].qe;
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
  state = static_cast<uint8_t>((state & kMpsBit) | kMqProbabilities[state & 0x7F].nmps);
  Renormalise();
}

void CJbig2ArithEncoder::CodeLps(uint8_t& state, uint16_t qe) {
  m_nA -= qe;
  if (m_nA < qe)
    m_nC += qe;
  else
    m_nA = qe;
  const TMqProbability& row = kMqProbabilities[state & 0x7F];
  uint8_t mps = state & kMpsBit;
  if (row.switchMps) mps ^= kMpsBit;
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
