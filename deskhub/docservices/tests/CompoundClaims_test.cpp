// Counts and chains a compound file only claims: a small file whose header or allocation
// table names far more sectors, or a larger stream, than the bytes hold. Each is refused or
// read within its own bytes: no allocation larger than the file and 1 MiB, no exception.
#include <docservices/CompoundFile.h>
#include <gtest/gtest.h>
#include <kel_test/FailingAllocations.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

using namespace NSDocServicesTest;

namespace {

constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFat = 0xFFFFFFFD;
constexpr uint64_t k65500Squared = uint64_t(65500) * 65500;

void Put16(std::string& f, size_t at, uint16_t v) {
  f[at] = char(v & 0xFF);
  f[at + 1] = char(v >> 8);
}

void Put32(std::string& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = char(v >> (8 * i) & 0xFF);
}

// A header sector, then the FAT (sector 0), the directory (1) and a stream's data (2).
// Sectors from 3 on are chained in the FAT but lie past the end of the file.
struct Layout {
  int shift;
  std::string bytes;
  size_t Sector(uint32_t n) const { return (size_t(n) + 1) << shift; }
  size_t Fat(uint32_t n) const { return Sector(0) + 4 * size_t(n); }
  size_t Entry(uint32_t n) const { return Sector(1) + 128 * size_t(n); }
};

void PutEntry(Layout& l, uint32_t n, const std::u16string& name, uint8_t type, uint32_t child,
              uint32_t start, uint32_t size) {
  const size_t at = l.Entry(n);
  for (size_t i = 0; i < name.size(); ++i) Put16(l.bytes, at + 2 * i, name[i]);
  Put16(l.bytes, at + 64, uint16_t(2 * name.size() + 2));
  l.bytes[at + 66] = char(type);
  l.bytes[at + 67] = 1;  // black
  Put32(l.bytes, at + 68, kFree);
  Put32(l.bytes, at + 72, kFree);
  Put32(l.bytes, at + 76, child);
  Put32(l.bytes, at + 116, start);
  Put32(l.bytes, at + 120, size);
}

Layout MakeLayout(int shift) {
  Layout l{shift, std::string(size_t(4) << shift, '\0')};
  std::string& f = l.bytes;
  f.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  Put16(f, 0x18, 0x3E);
  Put16(f, 0x1A, shift == 12 ? 4 : 3);
  Put16(f, 0x1C, 0xFFFE);
  Put16(f, 0x1E, uint16_t(shift));
  Put16(f, 0x20, 6);
  Put32(f, 0x2C, 1);      // FAT sectors
  Put32(f, 0x30, 1);      // first directory sector
  Put32(f, 0x38, 4096);   // mini stream cutoff
  Put32(f, 0x3C, kEnd);   // no mini FAT
  Put32(f, 0x44, kEnd);   // no DIFAT sectors
  Put32(f, 0x4C, 0);      // the FAT is sector 0
  for (size_t i = 1; i < 109; ++i) Put32(f, 0x4C + 4 * i, kFree);
  const uint32_t entries = uint32_t(1) << (shift - 2);
  for (uint32_t n = 0; n < entries; ++n) Put32(f, l.Fat(n), kFree);
  Put32(f, l.Fat(0), kFat);
  Put32(f, l.Fat(1), kEnd);
  Put32(f, l.Fat(2), kEnd);
  // A chain through every entry past the file: 3 -> 4 -> ... -> the last.
  for (uint32_t n = 3; n + 1 < entries; ++n) Put32(f, l.Fat(n), n + 1);
  Put32(f, l.Fat(entries - 1), kEnd);
  for (uint32_t n = 0; n < (uint32_t(1) << shift) / 128; ++n) {
    Put32(f, l.Entry(n) + 68, kFree);
    Put32(f, l.Entry(n) + 72, kFree);
    Put32(f, l.Entry(n) + 76, kFree);
  }
  PutEntry(l, 0, u"Root Entry", 5, 1, kEnd, 0);
  PutEntry(l, 1, u"S", 2, kFree, 2, 8192);
  f.replace(l.Sector(2), 8, "stream 1");
  return l;
}

struct Claim {
  const char* name;
  int shift;
  std::function<void(Layout&)> make;
};

std::vector<Claim> Claims() {
  std::vector<Claim> claims;
  const struct {
    const char* what;
    size_t at;
  } kCounts[] = {{"FAT sectors", 0x2C}, {"DIFAT sectors", 0x48}, {"mini FAT sectors", 0x40}};
  const struct {
    const char* what;
    uint64_t value;
  } kValues[] = {{"65500^2", k65500Squared}, {"2^31", uint64_t(1) << 31}, {"0", 0}};
  for (const auto& count : kCounts)
    for (const auto& value : kValues)
      claims.push_back({nullptr, 9, [count, value](Layout& l) {
                          Put32(l.bytes, count.at, uint32_t(value.value));
                        }});
  for (const auto& value : kValues)
    claims.push_back({nullptr, 9, [value](Layout& l) {
                        Put32(l.bytes, l.Entry(1) + 120, uint32_t(value.value));
                      }});
  // Chains of sectors the file does not hold, from the header and from the directory.
  for (int shift : {9, 16, 20}) {
    claims.push_back({"directory", shift, [](Layout& l) { Put32(l.bytes, 0x30, 3); }});
    claims.push_back({"mini FAT", shift, [](Layout& l) { Put32(l.bytes, 0x3C, 3); }});
    claims.push_back(
        {"mini stream", shift, [](Layout& l) { Put32(l.bytes, l.Entry(0) + 116, 3); }});
    claims.push_back({"stream", shift, [](Layout& l) {
                        Put32(l.bytes, l.Entry(1) + 116, 3);
                        Put32(l.bytes, l.Entry(1) + 120, 0xFFFFFFFF);
                      }});
  }
  return claims;
}

std::string ClaimName(size_t index, const Claim& claim) {
  static const char* const kCountNames[] = {"FAT sectors", "DIFAT sectors", "mini FAT sectors",
                                            "stream size"};
  static const char* const kValueNames[] = {"65500^2", "2^31", "0"};
  if (claim.name)
    return std::string(claim.name) + " chain past the file, sectors of 2^" +
           std::to_string(claim.shift);
  return std::string(kCountNames[index / 3]) + " " + kValueNames[index % 3];
}

// Whatever the stream holds, read in chunks as the readers of the suite do.
uint64_t ReadAll(CCompoundFile& file, const std::wstring& path) {
  CCompoundStream stream(file, path);
  std::vector<uint8_t> chunk(65536);
  uint64_t total = 0;
  while (const uint64_t got = stream.Read(chunk.data(), chunk.size())) total += got;
  return total;
}

}  // namespace

TEST(CompoundClaims, CountsAndChainsPastTheBytesAreRefusedOrReadWithinThem) {
  CTempFolder folder;
  const fs::path path = folder.Path() / "claim.cfb";
  const std::vector<Claim> claims = Claims();
  for (size_t i = 0; i < claims.size(); ++i) {
    SCOPED_TRACE(ClaimName(i, claims[i]));
    Layout layout = MakeLayout(claims[i].shift);
    claims[i].make(layout);
    WriteFileBytes(path, layout.bytes);
    // The file's bytes and room for the buffers of the reader and of ReadAll.
    const size_t bound = layout.bytes.size() + (size_t(1) << 20);
    uint64_t read = 0;
    {
      const auto limit = kel_test::FailingAllocations::AboveSize(bound);
      try {
        CCompoundFile file(path.wstring());
        if (file.Open(false)) {
          for (const std::wstring& name : file.GetEntries(L"/")) read += ReadAll(file, name);
        }
      } catch (const std::exception& error) {
        ADD_FAILURE() << "an exception left the reader: " << error.what();
      }
      EXPECT_LE(limit.Largest(), bound);
    }
    EXPECT_LE(read, layout.bytes.size());
  }
}

// The rows mean something only if the file they damage is one the reader reads.
TEST(CompoundClaims, TheUndamagedFileReadsAtEverySectorSize) {
  CTempFolder folder;
  const fs::path path = folder.Path() / "plain.cfb";
  for (int shift : {9, 12, 16, 20}) {
    SCOPED_TRACE(shift);
    WriteFileBytes(path, MakeLayout(shift).bytes);
    CCompoundFile file(path.wstring());
    ASSERT_TRUE(file.Open(false));
    EXPECT_EQ(file.GetEntries(L"/"), std::vector<std::wstring>{L"S"});
    CCompoundStream stream(file, L"S");
    std::string head(8, '\0');
    EXPECT_EQ(stream.Read(reinterpret_cast<uint8_t*>(head.data()), 8), 8u);
    EXPECT_EQ(head, "stream 1");
  }
}
