// Reading back the signatures of a signed PDF for the outside judges: each signature's byte
// ranges and its DER object, and openssl's verdict on them.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace ScriboTest {

struct TSigned {
  long long range[4] = {};
  std::string der;  // the signature without the zero digits after it
};

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Every signature of the file in order: its ByteRange and the DER object at the start of its
// Contents (the length read from the DER header).
inline std::vector<TSigned> SignaturesOf(const std::string& bytes) {
  std::vector<TSigned> out;
  for (size_t at = bytes.find("/ByteRange ["); at != std::string::npos;
       at = bytes.find("/ByteRange [", at + 1)) {
    TSigned sig;
    if (std::sscanf(bytes.c_str() + at, "/ByteRange [%lld %lld %lld %lld", &sig.range[0],
                    &sig.range[1], &sig.range[2], &sig.range[3]) != 4)
      continue;
    std::string raw;
    for (long long i = sig.range[1] + 1; i + 1 < sig.range[2]; i += 2)
      raw += static_cast<char>(HexValue(bytes[i]) * 16 + HexValue(bytes[i + 1]));
    if (raw.size() > 4 && static_cast<uint8_t>(raw[1]) == 0x82) {
      const size_t length = 4 + (static_cast<uint8_t>(raw[2]) << 8) + static_cast<uint8_t>(raw[3]);
      sig.der = raw.substr(0, length);
    }
    out.push_back(sig);
  }
  return out;
}

// openssl checks the signature over the two ranges, trusting the certificate `trusted`;
// `scratch` takes the two files it reads.
inline ToolResult VerifySigned(const std::string& bytes, const TSigned& sig,
                               const std::filesystem::path& scratch,
                               const std::filesystem::path& trusted) {
  const auto data = scratch / "signed.bin", der = scratch / "sig.der";
  WriteFile(data, bytes.substr(sig.range[0], sig.range[1]) + bytes.substr(sig.range[2], sig.range[3]));
  WriteFile(der, sig.der);
  return RunTool("openssl cms -verify -binary -inform DER -purpose any -in " + der.string() +
                 " -content " + data.string() + " -CAfile " + trusted.string() + " -out /dev/null");
}

}  // namespace ScriboTest
