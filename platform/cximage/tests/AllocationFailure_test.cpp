// The encoders when memory runs out: a picture is written in each format that hands its
// bytes to a callback of ours (PNG, the PNG inside MNG and a large icon, TIFF) while the
// Nth allocation of the process fails, for N swept over the whole run. The writer answers
// false, and the C library the callback runs under is left by its own error path, so that
// what it held is freed: the heap holds no more after the sweep than before it.
#include <cximage/ximage.h>

#include <kel_test/FailingAllocations.h>
#include <kel_test/HeapInUse.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// Samples zlib cannot pack much, so that the encoders hand over many blocks.
std::vector<uint8_t> Noise(size_t count) {
  std::vector<uint8_t> out(count);
  uint32_t state = 12345;
  for (uint8_t& sample : out) {
    state = state * 1103515245u + 12345u;
    sample = uint8_t(state >> 16);
  }
  return out;
}

TEST(CxImageAllocationFailure, EncodersAnswerFalseAndKeepNothingWhateverAllocationFails) {
  struct Case {
    const char* name;
    uint32_t format;
    uint32_t bpp;
  };
  const Case cases[] = {
      {"PNG", CXIMAGE_FORMAT_PNG, 32},
      {"MNG", CXIMAGE_FORMAT_MNG, 24},
      {"large icon", CXIMAGE_FORMAT_ICO, 32},
      {"TIFF", CXIMAGE_FORMAT_TIF, 24},
  };
  constexpr uint32_t side = 300;  // above an icon's 255, where its picture is a PNG
  const std::vector<uint8_t> samples = Noise(size_t(side) * side * 4);
  const std::unique_ptr<FILE, FileCloser> sink(std::fopen("/dev/null", "wb"));
  ASSERT_TRUE(sink);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CxImage image;
    ASSERT_TRUE(image.CreateFromArray(samples.data(), side, side, c.bpp, side * c.bpp / 8, true,
                                      false));
    ASSERT_TRUE(image.Encode(sink.get(), c.format)) << image.GetLastError();
    // The encoder's own tables (libtiff's codecs, zlib's) are made once by the run above, and
    // what the libraries below keep from their first failures on (and malloc's per-thread
    // cache of freed blocks, which its statistics count as in use) by a first sweep.
    kel_test::EscapesWhileAllocationsFail([&] { image.Encode(sink.get(), c.format); });
    const size_t before = kel_test::HeapInUse();
    bool failedOnce = false;
    const std::vector<uint64_t> escapes = kel_test::EscapesWhileAllocationsFail([&] {
      if (!image.Encode(sink.get(), c.format)) failedOnce = true;
    });
    EXPECT_TRUE(escapes.empty()) << "std::bad_alloc left Encode at allocation "
                                 << escapes.front();
    EXPECT_TRUE(failedOnce);
    // Nothing kept but the text of the last reason.
    EXPECT_LT(kel_test::HeapInUse(), before + 512);
    EXPECT_TRUE(image.Encode(sink.get(), c.format)) << image.GetLastError();
  }
}

}  // namespace
