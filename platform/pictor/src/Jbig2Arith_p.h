// Not part of the interface: the JBIG2 arithmetic (MQ) encoder with its adaptive states,
// as the standard's encoder procedures describe it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace NSImages {

class CJbig2ArithEncoder {
 public:
  // `contexts` adaptive states, each starting at index 0 with MPS 0.
  explicit CJbig2ArithEncoder(size_t contexts);
  void Encode(uint32_t context, int bit);
  // Flushes the register and appends the 0xFF 0xAC marker; answers the whole output.
  std::vector<uint8_t> Finish();

 private:
  void CodeMps(uint8_t& state, uint16_t qe);
  void CodeLps(uint8_t& state, uint16_t qe);
  void Renormalise();
  void ByteOut();
  void Emit(uint8_t byte) { m_vOut.push_back(byte); }
  // The last byte written, which a carry may still change.
  uint8_t Last() const { return m_vOut.back(); }

  // Per context: the state index (low 7 bits) and the MPS (bit 7).
  std::vector<uint8_t> m_vStates;
  uint32_t m_nA = 0x8000;
  uint32_t m_nC = 0;
  int m_nCT = 12;
  std::vector<uint8_t> m_vOut;
};

}  // namespace NSImages
