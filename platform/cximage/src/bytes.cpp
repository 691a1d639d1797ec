/*
 * Appends integers to a byte vector in a fixed byte order, whatever the machine's own, and writes
 * finished vectors to a C stream.
 */
#include "encoders_p.h"

namespace cximage {

void PutLe16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  PutLe16(out, value & 0xFFFF);
  PutLe16(out, value >> 16);
}

void PutBe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

bool WriteAll(FILE* out, const std::vector<uint8_t>& bytes, std::string& error) {
  if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
    error = "write error";
    return false;
  }
  // Buffered bytes may fail only here, on a full disk for instance, so success is answered after
  // the flush.
  if (fflush(out) != 0) {
    error = "write error";
    return false;
  }
  return true;
}

}  // namespace cximage
