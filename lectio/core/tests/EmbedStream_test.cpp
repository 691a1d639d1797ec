/*
 * Checks a stream that reads through another stream, with or without a limit on the bytes it may
 * take. The tests wrap a ten-byte MemStream and watch both sides, since reading the wrapper moves
 * the source on. Calls that would seek or split the wrapper must print an internal error and leave
 * the source where it was.
 */
#include "core/EmbedStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/MemStream.h"

namespace {

const char data[] = "abcdefghij";

TEST(EmbedStream, LimitedStreamStopsAtItsCountWhateverTheReadCall) {
  PdfObject dict;
  MemStream source(data, 0, 10, dict.initNull());
  EmbedStream limited(&source, dict.initNull(), true, 3);
  char buffer[10];
  EXPECT_EQ(limited.readBlock(buffer, 10), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(limited.getChar(), EOF);
  EXPECT_EQ(limited.lookChar(), EOF);
  // The limited stream took exactly three bytes, so the source goes on at 'd' and the next wrapper
  // starts at 'e'.
  EXPECT_EQ(source.getChar(), 'd');

  EmbedStream bytewise(&source, dict.initNull(), true, 2);
  EXPECT_EQ(bytewise.lookChar(), 'e');
  EXPECT_EQ(bytewise.getChar(), 'e');
  std::unique_ptr<Stream> copy(bytewise.copy());
  // The copy carries the remaining count: one of two bytes is used, so it yields 'f' and then
  // ends.
  EXPECT_EQ(copy->getChar(), 'f');
  EXPECT_EQ(copy->getChar(), EOF);
  EXPECT_EQ(bytewise.getPos(), source.getPos());
}

TEST(EmbedStream, UnlimitedStreamReadsTheSourceToItsEnd) {
  PdfObject dict;
  MemStream source(data, 0, 10, dict.initNull());
  // Without the limit flag the count of 0 is ignored.
  EmbedStream s(&source, dict.initNull(), false, 0);
  char buffer[20];
  EXPECT_EQ(s.readBlock(buffer, 20), 10);
  EXPECT_TRUE(s.isEmbedStream());
  EXPECT_EQ(s.getKind(), streamKindOther);
}

TEST(EmbedStream, RefusesSeekingAndSubStreamsWithAnInternalError) {
  PdfObject dict;
  MemStream source(data, 0, 10, dict.initNull());
  EmbedStream s(&source, dict.initNull(), false, 0);
  testing::internal::CaptureStderr();
  s.setPos(3);
  EXPECT_EQ(s.makeSubStream(0, false, 0, dict.initNull()), nullptr);
  EXPECT_EQ(s.getStart(), 0u);
  s.moveStart(2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Internal Error: Called setPos() on EmbedStream\n"
            "Internal Error: Called makeSubStream() on EmbedStream\n"
            "Internal Error: Called getStart() on EmbedStream\n"
            "Internal Error: Called moveStart() on EmbedStream\n");
  EXPECT_EQ(source.getPos(), 0);
}

}  // namespace
