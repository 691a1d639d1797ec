// Not part of the interface: lays out the tables of a compound file around the data
// sectors already written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NSStorage {

constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint64_t kSectorSize = 512;
constexpr uint64_t kMiniCutoff = 4096;  // streams below it live in the mini stream

// One root stream. A stream reaches sectors of its own once it holds kMiniCutoff bytes;
// until then its bytes stay in memory and go to the mini stream with the tables.
struct CStreamData {
  std::u16string sName;  // UTF-16 units, as the format stores and orders them
  uint64_t nSize = 0;
  std::vector<uint32_t> arSectors;  // its sectors in order, once it has any
  std::vector<uint8_t> arSmall;     // its bytes while below the cutoff
  bool bReplaced = false;           // another stream of this name took its place
};

struct CCompoundTail {
  std::vector<uint8_t> arSectors;  // the table sectors, placed right after the data sectors
  std::vector<uint8_t> arHeader;   // the 512-byte header at offset 0
};

// The mini stream, mini FAT, directory, FAT and DIFAT of a version 3 compound file
// (512-byte sectors, 64-byte mini sectors) whose data sectors 0 .. arDataFat.size() - 1
// are already in place, arDataFat holding their FAT entries (chains of the large
// streams, free sectors). Each stream must be under 4 GiB.
CCompoundTail BuildCompoundTail(const std::vector<std::shared_ptr<CStreamData>>& arStreams,
                                const std::vector<uint32_t>& arDataFat);

// Sibling order of the format: shorter names first, then unit by unit after upper-casing.
int CompareStoredNames(const std::u16string& a, const std::u16string& b);

}  // namespace NSStorage
