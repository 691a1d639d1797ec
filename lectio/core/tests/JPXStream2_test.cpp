#include "core/JPXStream2.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/MemStream.h"

namespace {

TEST(JPXStream2, AnswersAsTheJpxFilterAndReadsUndecodableDataAsEmpty) {
  static const char coded[] = "\x00\x00\x00\x0cjP  \r\n\x87\n";
  PdfObject dict;
  MemStream* base = new MemStream(coded, 0, sizeof(coded) - 1, dict.initNull());
  JPXStream2 jpx(base);
  EXPECT_EQ(jpx.getKind(), streamKindJPX);
  int bits = 0, mode = 0;
  jpx.getImageParams(&bits, &mode);
  EXPECT_EQ(bits, 8);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(jpx.getNextStream(), base);
  EXPECT_EQ(jpx.getBaseStream(), base);
  EXPECT_TRUE(jpx.isBinary(false));
  jpx.reset();
  EXPECT_EQ(jpx.getChar(), EOF);
  EXPECT_EQ(base->getChar(), EOF);
  std::unique_ptr<Stream> copy(jpx.copy());
  EXPECT_EQ(copy->getKind(), streamKindJPX);
}

}  // namespace
