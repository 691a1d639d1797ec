/*
 * Pins down the edge cases of the allocation wrappers: zero sizes give null, impossible sizes give
 * null and one line on stderr, and a refused reallocation leaves the old block with the caller.
 * Stderr is captured around the refused calls so that the text can be compared or kept out of the
 * test log.
 */
#include "core/Memory.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(Memory, ZeroSizesGiveNullAndFreeTheOldBlock) {
  EXPECT_EQ(memAlloc(0), nullptr);
  EXPECT_EQ(memAllocN(0, 8), nullptr);
  EXPECT_EQ(memRealloc(memAlloc(16), 0), nullptr);
  EXPECT_EQ(memReallocN(memAlloc(16), 0, 4), nullptr);
  memFree(nullptr);
}

TEST(Memory, ImpossibleSizesAreRefusedWithAReportInsteadOfEndingTheProcess) {
  const struct {
    const char* what;
    int count;
    int size;
    const char* message;
  } cases[] = {
      {"negative size", -1, 1, "Invalid memory allocation size"},
      {"count times size overflows", INT_MAX / 2, 4, "Bogus memory allocation size"},
      {"zero element size", 4, 0, "Bogus memory allocation size"},
      {"negative count", -3, 4, "Bogus memory allocation size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    // Only the negative size row has size 1, which selects the plain byte count call. INT_MAX / 2
    // times 4 does not fit an int.
    void* p = c.size == 1 ? memAlloc(c.count) : memAllocN(c.count, c.size);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(err, std::string("Internal Error: ") + c.message + "\n");
  }
}

TEST(Memory, RefusedReallocationKeepsTheOldBlock) {
  char* p = static_cast<char*>(memAlloc(4));
  p[0] = 'k';
  testing::internal::CaptureStderr();
  EXPECT_EQ(memReallocN(p, INT_MAX, 2), nullptr);
  testing::internal::GetCapturedStderr();
  // The refused call did not take the block, so p is still readable and must still be freed here.
  EXPECT_EQ(p[0], 'k');
  memFree(p);
}

TEST(Memory, CopyCStringCopiesTheTerminator) {
  char* copy = copyCString("abc");
  EXPECT_STREQ(copy, "abc");
  memFree(copy);
}

}  // namespace
