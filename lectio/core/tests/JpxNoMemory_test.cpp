// The JPEG 2000 decoder when memory runs out while OpenJPEG reports an error: damaged
// codestreams are read while the Nth allocation of the process fails, for N swept over the
// whole call. OpenJPEG calls our error handler through its C frames, which no exception may
// cross; the call answers false with a reason instead.
#include <gtest/gtest.h>
#include <kel_test/FailingAllocations.h>

#include <functional>
#include <string>
#include <vector>

#include "core/JpxDecode.h"

namespace {

TEST(JpxNoMemory, DamagedCodestreamsAnswerFalseWhateverAllocationFails) {
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  const Case cases[] = {
      // SIZ declares fewer bytes than its fixed fields take.
      {"short SIZ", {0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x05, 0x00, 0x00, 0x00}},
      // The codestream ends inside SIZ.
      {"cut SIZ", {0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x29, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    JpxHeader header;
    JpxImage image;
    const std::function<void()> calls[] = {
        [&] { EXPECT_FALSE(ReadJpxHeader(c.bytes.data(), c.bytes.size(), &header, &error)); },
        [&] { EXPECT_FALSE(DecodeJpx(c.bytes.data(), c.bytes.size(), 0, &image, &error)); },
    };
    for (const std::function<void()>& call : calls) {
      const std::vector<uint64_t> escapes =
          // Each run starts with an empty reason that holds no memory, as a caller's would.
          kel_test::EscapesWhileAllocationsFail([&] { std::string().swap(error); }, call);
      EXPECT_TRUE(escapes.empty()) << "std::bad_alloc left at allocation " << escapes.front();
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
