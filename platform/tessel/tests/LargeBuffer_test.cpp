/*
 * Checks a zeroed, large-page-aligned buffer from outside: the first test writes through it and
 * then asks the kernel's own record in smaps whether the mapping carries the large-page advice.
 * MappingFlags finds that record by address. The second test covers sizes that must yield a null
 * pointer and size 0.
 */
#include <tessel/LargeBuffer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using NSMemory::CLargeBuffer;

// The "VmFlags" line of the mapping holding `address` in /proc/self/smaps; empty when none.
std::string MappingFlags(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  std::string line;
  while (std::getline(smaps, line)) {
    uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    // A mapping's header reads "from-to perms ..." in hex, with its first colon after the first
    // space; a field such as "Size:   4 kB" has the colon first. The end address is exclusive, so
    // an address equal to it belongs to the next mapping.
    if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
      inside = from <= at && at < to;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line;
  }
  return "";
}

TEST(LargeBuffer, AlignedZeroedWritableAndAdvisedForLargePages) {
  const size_t sizes[] = {1,
                          4096,
                          CLargeBuffer::kLargePage - 1,
                          CLargeBuffer::kLargePage,
                          CLargeBuffer::kLargePage + 1,
                          9 * 1000 * 1000};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    CLargeBuffer buffer(size);
    ASSERT_NE(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Size(), size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.Data()) % CLargeBuffer::kLargePage, 0u);
    EXPECT_EQ(buffer.Data()[0], 0);
    EXPECT_EQ(buffer.Data()[size / 2], 0);
    EXPECT_EQ(buffer.Data()[size - 1], 0);
    // With size 1 both writes hit byte 0, so the later 2 is the value to read back.
    buffer.Data()[0] = 1;
    buffer.Data()[size - 1] = 2;
    EXPECT_EQ(buffer.Data()[size - 1], 2);
    // "hg": the mapping asks for large pages, wherever the system has them.
    const std::string flags = MappingFlags(buffer.Data() + size - 1);
    ASSERT_FALSE(flags.empty()) << "no mapping holds the buffer";
    EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
  }
}

TEST(LargeBuffer, NothingForNoBytesOrMoreThanTheAddressSpace) {
  // Rounding SIZE_MAX up to a page would wrap around; SIZE_MAX / 2 would not, yet no process can
  // map that much.
  for (size_t size : {size_t(0), SIZE_MAX, SIZE_MAX / 2}) {
    SCOPED_TRACE(size);
    CLargeBuffer buffer(size);
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Size(), 0u);
  }
}

}  // namespace
