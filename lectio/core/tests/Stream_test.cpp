/*
 * Checks line reading, skipping and the EOFStream filter on small in-memory streams. Much of it
 * pins down what callers see when data runs out or a call doesn't apply: a null line, a short
 * count, EOF or a printed internal error.
 */
#include "core/Stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/MemStream.h"
#include "core/PdfDict.h"

namespace {

std::unique_ptr<MemStream> memStream(const std::string& bytes) {
  PdfObject dict;
  auto s = std::make_unique<MemStream>(bytes.data(), 0, static_cast<unsigned>(bytes.size()),
                                       dict.initNull());
  s->reset();
  return s;
}

TEST(Stream, GetLineSplitsAtEveryLineEndAndRespectsTheBufferSize) {
  const std::string text = "ab\r\ncd\ref\ngh";
  auto s = memStream(text);
  char line[16];
  std::string got;
  while (s->getLine(line, sizeof(line))) got += std::string(line) + "|";
  EXPECT_EQ(got, "ab|cd|ef|gh|");

  const std::string short_ = "ab\r\ncd";
  auto t = memStream(short_);
  // The size includes the terminating null, so 2 leaves room for one character, and the next read
  // goes on at 'b'.
  EXPECT_STREQ(t->getLine(line, 2), "a");
  EXPECT_EQ(t->getChar(), 'b');
  // Data is still left here, so the null comes from the negative size.
  EXPECT_EQ(t->getLine(line, -1), nullptr);
}

TEST(Stream, DiscardCharsStopsAtTheEnd) {
  const std::string bytes(10000, 'x');
  auto s = memStream(bytes);
  EXPECT_EQ(s->discardChars(5000), 5000u);
  EXPECT_EQ(s->discardChars(9000), 5000u);
  EXPECT_EQ(s->discardChars(1), 0u);
}

TEST(Stream, EofStreamIsEmptyAndFilterStreamsForwardToTheWrappedStream) {
  const std::string bytes = "data";
  PdfObject dict;
  dict.initDict(static_cast<XRefTable*>(nullptr));
  PdfDict* inner = dict.getDict();
  Stream* base = new MemStream(bytes.data(), 0, 4, &dict);
  EOFStream eof(base);
  EXPECT_EQ(eof.getChar(), EOF);
  char buffer[4];
  EXPECT_EQ(eof.readBlock(buffer, 4), 0);
  EXPECT_EQ(eof.getDict(), inner);
  // With one filter over a plain stream, the three lookups below all end at the same object.
  EXPECT_EQ(eof.getBaseStream(), base);
  EXPECT_EQ(eof.getUndecodedStream(), base);
  EXPECT_EQ(eof.getNextStream(), base);
  EXPECT_FALSE(eof.isBinary());
  std::unique_ptr<Stream> copy(eof.copy());
  EXPECT_EQ(copy->getKind(), streamKindOther);
  EXPECT_EQ(copy->getDict()->count(), 0);

  // Neither call aborts; both messages land in one capture, in call order.
  testing::internal::CaptureStderr();
  eof.setPos(0);
  EXPECT_EQ(base->getRawChar(), EOF);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Internal Error: Called setPos() on FilterStream\n"
            "Internal Error: Called getRawChar() on non-predictor stream\n");
}

}  // namespace
