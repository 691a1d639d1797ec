/*
 * Checks reading a FILE through FileStream: whole, limited to a range, through sub-streams and
 * copies, and near the largest position an int can hold. The fixture's file has 1000 bytes where
 * byte i is 'a' + i % 26, so expected() can work out any range without reading it. Several streams
 * share one FILE, and each has to keep its own place while the others move the file. Positions
 * count from the start of the file, not from the start of the stream's range.
 */
#include "core/FileStream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <string>

namespace {

class FileStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    file_ = std::tmpfile();
    // Leaves the file position at the end, so a stream must seek before its first read.
    for (int i = 0; i < 1000; ++i) std::fputc('a' + i % 26, file_);
  }
  // Runs after the test body, when the streams declared there are already gone. The fixture owns
  // the file, not the streams.
  void TearDown() override { std::fclose(file_); }

  static std::string expected(int from, int to) {
    std::string s;
    for (int i = from; i < to; ++i) s += static_cast<char>('a' + i % 26);
    return s;
  }

  static std::string readAll(Stream* s) {
    std::string out;
    // An odd size, so that block reads do not line up with the stream's own buffer.
    char buffer[97];
    for (int n; (n = s->readBlock(buffer, sizeof(buffer))) > 0;)
      out.append(buffer, static_cast<size_t>(n));
    return out;
  }

  FILE* file_;
  PdfObject dict_;
};

TEST_F(FileStreamTest, ReadsAcrossBufferRefillsAndStopsAtTheLimit) {
  FileStream whole(file_, 0, false, 0, dict_.initNull());
  whole.reset();
  EXPECT_EQ(readAll(&whole), expected(0, 1000));
  // Covers bytes 100 to 399: one is taken by getChar(), and the rest are 101 up to, but not
  // including, 400.
  FileStream limited(file_, 100, true, 300, dict_.initNull());
  limited.reset();
  EXPECT_EQ(limited.getPos(), 100);
  EXPECT_EQ(limited.getChar(), 'a' + 100 % 26);
  EXPECT_EQ(readAll(&limited), expected(101, 400));
  EXPECT_EQ(limited.lookChar(), EOF);
}

TEST_F(FileStreamTest, SubStreamsAndCopiesShareTheFileAndReadInTurn) {
  FileStream base(file_, 0, false, 0, dict_.initNull());
  std::unique_ptr<BaseStream> sub(base.makeSubStream(500, true, 10, dict_.initNull()));
  std::unique_ptr<Stream> copy(base.copy());
  base.reset();
  sub->reset();
  copy->reset();
  EXPECT_EQ(base.getChar(), 'a');
  EXPECT_EQ(readAll(sub.get()), expected(500, 510));
  // The sub-stream has moved the shared file to 510 in between, yet the base goes on from its own
  // position 1.
  EXPECT_EQ(base.getChar(), 'b');
  EXPECT_EQ(readAll(copy.get()), expected(0, 1000));
}

// Reads larger than the stream's own buffer go straight into the caller's; small reads,
// positions, the limit and another stream over the same file between them still hold.
TEST_F(FileStreamTest, LargeReadsMixWithSmallOnesAndKeepTheLimit) {
  FileStream base(file_, 0, false, 0, dict_.initNull());
  // Starts at 37 and may read 700 bytes, so it ends at 737. The reads below take it to 38, 48, 648
  // and then the last 89 bytes.
  std::unique_ptr<BaseStream> limited(base.makeSubStream(37, true, 700, dict_.initNull()));
  limited->reset();
  base.reset();
  char big[600];
  EXPECT_EQ(limited->getChar(), 'a' + 37 % 26);
  ASSERT_EQ(limited->readBlock(big, 10), 10);
  EXPECT_EQ(std::string(big, 10), expected(38, 48));
  ASSERT_EQ(base.readBlock(big, 300), 300);  // the shared file moves elsewhere
  EXPECT_EQ(std::string(big, 300), expected(0, 300));
  ASSERT_EQ(limited->readBlock(big, 600), 600);
  EXPECT_EQ(std::string(big, 600), expected(48, 648));
  EXPECT_EQ(limited->getPos(), 648);
  ASSERT_EQ(limited->readBlock(big, 600), 89);  // the limit ends at 737
  EXPECT_EQ(std::string(big, 89), expected(648, 737));
  EXPECT_EQ(limited->readBlock(big, 600), 0);
  EXPECT_EQ(base.getChar(), 'a' + 300 % 26);
}

TEST_F(FileStreamTest, SetPosFromTheEndAndMoveStart) {
  FileStream s(file_, 0, false, 0, dict_.initNull());
  // A negative direction counts back from the end: 1000 - 10 = 990. Going back further than the
  // file is long stops at 0, as the 5000 below shows.
  s.setPos(10, -1);
  EXPECT_EQ(s.getPos(), 990);
  EXPECT_EQ(readAll(&s), expected(990, 1000));
  s.setPos(5000, -1);
  EXPECT_EQ(s.getPos(), 0);
  s.setPos(998);
  EXPECT_EQ(readAll(&s), expected(998, 1000));
  s.moveStart(20);
  EXPECT_EQ(s.getStart(), 20u);
  // Moving the start also moves the reading position, and the later reset() returns to the new
  // start, not to 0.
  EXPECT_EQ(s.getChar(), 'a' + 20);
  char line[8];
  s.reset();
  // Size 4 leaves room for three characters and the closing zero; the file has no line end to stop
  // at.
  EXPECT_STREQ(s.getLine(line, 4), "uvw");
}

// Positions are ints: a file longer than INT_MAX bytes (sparse here) reads as ending there,
// by single characters and by blocks, instead of running the position past INT_MAX.
TEST(FileStreamLarge, AFileLongerThanThePositionsReachReadsAsEndingThere) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const long long size = static_cast<long long>(INT_MAX) + 4096;
  if (ftruncate(fileno(file), static_cast<off_t>(size)) != 0) {
    // Closed before the skip, which returns from the test.
    std::fclose(file);
    GTEST_SKIP() << "the temporary folder takes no sparse file past 2 GB";
  }
  // Fills the last three bytes below INT_MAX. The 4096 bytes of hole beyond them must never be
  // reached.
  ASSERT_EQ(pwrite(fileno(file), "xyz", 3, static_cast<off_t>(INT_MAX) - 3), 3);
  PdfObject dict;
  FileStream stream(file, 0, false, 0, dict.initNull());
  stream.setPos(static_cast<unsigned>(INT_MAX) - 3);
  EXPECT_EQ(stream.getChar(), 'x');
  EXPECT_EQ(stream.getChar(), 'y');
  EXPECT_EQ(stream.getChar(), 'z');
  EXPECT_EQ(stream.getChar(), EOF);
  EXPECT_EQ(stream.getPos(), INT_MAX);
  stream.setPos(static_cast<unsigned>(INT_MAX) - 1000);
  std::string block(4096, '\0');
  // 4096 bytes are asked for, but only 1000 lie before INT_MAX; "xyz" are the last three of them,
  // at 997.
  EXPECT_EQ(stream.readBlock(&block[0], 4096), 1000);
  EXPECT_EQ(block.substr(997, 3), "xyz");
  EXPECT_EQ(stream.readBlock(&block[0], 4096), 0);
  EXPECT_EQ(stream.getPos(), INT_MAX);
  std::fclose(file);
}

}  // namespace
