/*
 * Runs a memory stream over windows of a ten-digit string in which every digit equals its own
 * offset, so expected text can be read off the positions. A stream is positioned, narrowed or
 * copied, and rest() then drains it to show both where it stood and where it ends. Positions and
 * substream starts count from the beginning of the buffer, not of the window.
 */
#include "core/MemStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const char data[] = "0123456789";

std::string rest(Stream* s) {
  std::string out;
  for (int c; (c = s->getChar()) != EOF;) out += static_cast<char>(c);
  return out;
}

TEST(MemStream, SetPosCountsFromEitherEndAndClampsIntoTheStream) {
  const struct {
    unsigned start, length, pos;
    int dir;
    int expectedPos;
  } cases[] = {
      {0, 10, 5, -1, 5}, {0, 10, 20, 0, 10}, {0, 10, 1024, -1, 0}, {2, 6, 0, 0, 2},
      {2, 6, 3, -1, 5},  {2, 6, 7, -1, 2},   {2, 6, 9, 0, 8},      {2, 6, 4, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.start << "+" << c.length << " setPos(" << c.pos << ", " << c.dir << ")");
    PdfObject dict;
    MemStream s(data, c.start, c.length, dict.initNull());
    s.reset();
    // With dir 0, pos is clamped into the window: for 2+6, 0 gives 2 and 9 gives 8. With -1 it
    // counts back from the end, so 3 gives 8 - 3 = 5.
    s.setPos(c.pos, c.dir);
    EXPECT_EQ(s.getPos(), c.expectedPos);
    EXPECT_EQ(rest(&s), std::string(data + c.expectedPos, c.start + c.length - c.expectedPos));
  }
}

TEST(MemStream, SubStreamsStayInsideTheParent) {
  PdfObject dict;
  MemStream parent(data, 2, 6, dict.initNull());
  const struct {
    unsigned start;
    bool limited;
    unsigned length;
    std::string bytes;
  } cases[] = {{3, true, 2, "34"},
               {3, false, 0, "34567"},
               {0, true, 3, "234"},
               {6, true, 100, "67"},
               {50, true, 5, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    // The parent covers offsets 2 to 8. A start of 0 is raised to 2 and a length of 100 is cut at
    // 8, which leaves "67" from offset 6.
    std::unique_ptr<BaseStream> sub(
        parent.makeSubStream(c.start, c.limited, c.length, dict.initNull()));
    sub->reset();
    EXPECT_EQ(rest(sub.get()), c.bytes);
  }
}

TEST(MemStream, MoveStartKeepsTheEndAndCopiesReadTheSameBytes) {
  PdfObject dict;
  MemStream s(data, 0, 10, dict.initNull());
  s.moveStart(4);
  EXPECT_EQ(s.getStart(), 4u);
  EXPECT_EQ(rest(&s), "456789");
  s.moveStart(100);
  EXPECT_EQ(rest(&s), "");
  // The end stays at 10 through these moves, so going back past the front restores the full ten
  // bytes.
  s.moveStart(-200);
  std::unique_ptr<Stream> copy(s.copy());
  copy->reset();
  char buffer[16];
  EXPECT_EQ(copy->readBlock(buffer, 16), 10);
  EXPECT_EQ(copy->readBlock(buffer, 16), 0);
  EXPECT_EQ(copy->lookChar(), EOF);
}

}  // namespace
