/*
 * Checks that what CDeflate writes is a zlib stream, by inflating it with zlib's uncompress and
 * with the zlib-flate program. Both tests share one compression loop, which feeds input in chunks
 * and empties a very small output buffer, so that the stream is suspended and resumed many times.
 * A last test covers calls made without a successful Init.
 */
#include "tessel/Deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "ZipTestSupport.h"

namespace {

using zip_test::In;

// Drives the compressor the way the PDF writer does: input in chunks, a small output buffer
// drained whenever it is full, then finish until stream end.
std::vector<unsigned char> Compress(const std::vector<unsigned char>& input) {
  CDeflate deflate;
  EXPECT_TRUE(deflate.Init(-1, -1));
  std::vector<unsigned char> out, buffer(61);
  auto drain = [&] {
    // GetAvailOut is the room left, so the filled part ends that far before the buffer's end.
    out.insert(out.end(), buffer.begin(), buffer.end() - deflate.GetAvailOut());
    deflate.SetOut(buffer.data(), static_cast<unsigned int>(buffer.size()));
  };
  deflate.SetOut(buffer.data(), static_cast<unsigned int>(buffer.size()));
  for (size_t offset = 0; offset < input.size(); offset += 4096) {
    const size_t size = std::min<size_t>(4096, input.size() - offset);
    deflate.SetIn(input.data() + offset, static_cast<unsigned int>(size));
    // One call may stop with the output full and input left over; the next chunk must wait until
    // this one is used up.
    while (deflate.GetAvailIn() > 0) {
      EXPECT_EQ(deflate.Process(0), Z_OK);
      if (deflate.GetAvailOut() == 0) drain();
    }
  }
  // Process(4) is zlib's Z_FINISH: Z_OK means more output is waiting for room, so each round
  // drains and calls again until Z_STREAM_END.
  int result;
  while ((result = deflate.Process(4)) == Z_OK) drain();
  EXPECT_EQ(result, Z_STREAM_END);
  // The last call leaves a partly filled buffer, which the loop above did not collect.
  drain();
  deflate.End();
  return out;
}

std::vector<std::vector<unsigned char>> Inputs() {
  std::vector<unsigned char> noise(50000);
  std::mt19937 random(7);
  for (auto& byte : noise) byte = static_cast<unsigned char>(random());
  const std::string text = "BT /F1 12 Tf 72 712 Td (Hello) Tj ET\n";
  std::vector<unsigned char> repeated;
  for (int i = 0; i < 3000; ++i) repeated.insert(repeated.end(), text.begin(), text.end());
  return {{}, {'x'}, repeated, noise};
}

TEST(Deflate, OutputInflatesWithZlib) {
  for (const auto& input : Inputs()) {
    SCOPED_TRACE(input.size());
    const auto compressed = Compress(input);
    // The spare byte gives the empty input a real buffer and lets a result one byte too long show
    // as a mismatch.
    std::vector<unsigned char> back(input.size() + 1);
    uLongf backSize = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &backSize, compressed.data(), compressed.size()), Z_OK);
    back.resize(backSize);
    EXPECT_EQ(back, input);
  }
}

TEST(Deflate, OutputInflatesWithZlibFlate) {
  ScratchFolder folder;
  const auto input = Inputs()[2];
  const auto compressed = Compress(input);
  zip_test::WriteBytes(In(folder, "in.z"), compressed.data(), compressed.size());
  const auto run = zip_test::RunCommand("zlib-flate -uncompress < " + In(folder, "in.z") + " > " +
                                        In(folder, "out.bin"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(zip_test::ReadBytes(In(folder, "out.bin")), input);
}

TEST(Deflate, RefusesWorkBeforeInitAndBadLevels) {
  CDeflate deflate;
  unsigned char out[16];
  deflate.SetOut(out, sizeof out);
  EXPECT_EQ(deflate.Process(4), Z_STREAM_ERROR);
  // zlib levels end at 9; after the refused Init the object must still reject work.
  EXPECT_FALSE(deflate.Init(12));
  EXPECT_EQ(deflate.Process(4), Z_STREAM_ERROR);
  deflate.End();  // harmless when nothing runs
}

}  // namespace
