// Counts and sizes a zip archive only claims: a small archive whose end record or entry
// records claim 65,500^2, 2^31 or 0 entries, directory bytes or entry bytes. Every reader of
// the layer (the archive in memory, over a file, and the file reader) refuses the claim or
// reads within the archive's bytes: no allocation above the archive, the 16 MiB a declared
// size may reserve and 1 MiB of buffers; no exception.
#include <gtest/gtest.h>
#include <kel_test/FailingAllocations.h>
#include <kel_test/TempFolder.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tessel/DovoviUtils.h"
#include "tessel/ZipBuffer.h"

namespace {

constexpr size_t kBound = (size_t(17) << 20) + 4096;

// Two entries, one stored and one deflated, written by the layer itself.
std::string SmallArchive() {
  CZipBuffer zip;
  const std::string text = "hello, claimed sizes";
  const std::string many(2000, 'z');
  zip.addFile("a.txt", reinterpret_cast<const unsigned char*>(text.data()), unsigned(text.size()));
  zip.addFile("b.bin", reinterpret_cast<const unsigned char*>(many.data()), unsigned(many.size()));
  unsigned char* data = nullptr;
  unsigned int length = 0;
  if (!zip.save(data, length)) return "";
  std::string bytes(reinterpret_cast<char*>(data), length);
  delete[] data;
  return bytes;
}

void Put(std::string& bytes, size_t at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = char(value >> (8 * i) & 0xFF);
}

struct Field {
  const char* name;
  const char* signature;  // the record it is in; every such record is changed
  size_t offset;
  int width;
};

const Field kFields[] = {{"entries on this disk", "PK\x05\x06", 8, 2},
                         {"entries in all", "PK\x05\x06", 10, 2},
                         {"directory bytes", "PK\x05\x06", 12, 4},
                         {"directory offset", "PK\x05\x06", 16, 4},
                         {"entry's stored bytes", "PK\x01\x02", 20, 4},
                         {"entry's bytes", "PK\x01\x02", 24, 4},
                         {"entry's name length", "PK\x01\x02", 28, 2},
                         {"local stored bytes", "PK\x03\x04", 18, 4},
                         {"local bytes", "PK\x03\x04", 22, 4}};

const struct {
  const char* name;
  uint64_t value;
} kClaims[] = {{"65500^2", uint64_t(65500) * 65500}, {"2^31", uint64_t(1) << 31}, {"0", 0}};

std::string Claiming(std::string bytes, const Field& field, uint64_t value) {
  const uint64_t most = (uint64_t(1) << (8 * field.width)) - 1;
  for (size_t at = bytes.find(field.signature, 0, 4); at != std::string::npos;
       at = bytes.find(field.signature, at + 4, 4))
    Put(bytes, at + field.offset, std::min(value, most), field.width);
  return bytes;
}

// Every entry through every reading call; answers the bytes read.
uint64_t ReadEverything(CZipBuffer& zip) {
  uint64_t total = 0;
  for (const std::string& path : zip.getPaths()) {
    unsigned char* data = nullptr;
    unsigned int length = 0;
    if (zip.getFile(path, data, length)) total += length;
    zip.readFile(path, [&](const unsigned char*, size_t size) {
      total += size;
      return true;
    });
  }
  return total;
}

}  // namespace

TEST(ZipClaims, CountsAndSizesPastTheBytesAreRefusedOrReadWithinThem) {
  const std::string good = SmallArchive();
  ASSERT_FALSE(good.empty());
  kel_test::TempFolder folder("zip-claims");
  const std::string path = (folder / "claim.zip").string();
  const std::wstring widePath(path.begin(), path.end());
  for (const Field& field : kFields) {
    for (const auto& claim : kClaims) {
      SCOPED_TRACE(std::string(field.name) + " " + claim.name);
      const std::string bytes = Claiming(good, field, claim.value);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
      uint64_t read = 0;
      const auto limit = kel_test::FailingAllocations::AboveSize(kBound);
      try {
        CZipBuffer inMemory(reinterpret_cast<const unsigned char*>(bytes.data()),
                            unsigned(bytes.size()));
        read += ReadEverything(inMemory);
        unsigned char* saved = nullptr;
        unsigned int savedLength = 0;
        if (inMemory.save(saved, savedLength)) delete[] saved;
        if (const std::unique_ptr<CZipBuffer> overFile = CZipBuffer::overFile(widePath))
          read += ReadEverything(*overFile);
        CDovoviUtils utils;
        for (const char* name : {"a.txt", "b.bin"}) {
          unsigned char* data = nullptr;
          unsigned long length = 0;
          const std::wstring entry(name, name + 5);
          if (utils.LoadFileFromArchive(widePath, entry, &data, length) == 0) read += length;
          delete[] data;
          std::string head;
          utils.LoadFileHeadFromArchive(widePath, entry, 100, head);
        }
      } catch (const std::exception& error) {
        ADD_FAILURE() << "an exception left the reader: " << error.what();
      }
      EXPECT_LE(limit.Largest(), kBound);
      // Each entry at most five times over (two readers of two calls each, and the file one).
      EXPECT_LE(read, 5 * uint64_t(2020));
    }
  }
}

// The rows mean something only if the archive they change reads whole.
TEST(ZipClaims, TheUnchangedArchiveReads) {
  const std::string good = SmallArchive();
  CZipBuffer zip(reinterpret_cast<const unsigned char*>(good.data()), unsigned(good.size()));
  ASSERT_TRUE(zip.isOpen());
  EXPECT_EQ(ReadEverything(zip), 2 * uint64_t(2020));
}
