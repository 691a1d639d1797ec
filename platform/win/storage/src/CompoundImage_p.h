// Not part of the interface: lays out a whole compound file from its streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace NSStorage {

struct CStreamData {
  std::u16string sName;  // UTF-16 units, as the format stores and orders them
  std::vector<uint8_t> arData;
};

// The bytes of a version 3 compound file (512-byte sectors, 64-byte mini sectors) whose
// root storage holds the given streams, in any order. Streams below 4096 bytes go to
// the mini stream. Each stream must be under 4 GiB.
std::vector<uint8_t> BuildCompoundImage(const std::vector<CStreamData>& arStreams);

// Sibling order of the format: shorter names first, then unit by unit after upper-casing.
int CompareStoredNames(const std::u16string& a, const std::u16string& b);

}  // namespace NSStorage
