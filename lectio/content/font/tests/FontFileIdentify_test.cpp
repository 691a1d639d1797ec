/*
 * Checks that a font file's kind is told from its first bytes, whichever way the bytes arrive: by
 * file path, through a callback that gives one byte at a time, or from memory. Installed fonts,
 * fuzzing seeds and hand-made starts go through the three readers, which must agree. The hand-made
 * CFF and OpenType starts are put together by helpers, so that one detail at a time can be varied,
 * and a counting source shows how far the callback reader went.
 */
#include "content/font/FontFileIdentify.h"

#include <gtest/gtest.h>

#include "core/MemStream.h"
#include "core/PdfObject.h"
#include "content/font/tests/font_test_support.h"
#include "kel_test/TempFolder.h"

using namespace fonttest;

namespace {

// taken is both the index of the next byte and the number handed out so far. The bytes are
// borrowed and must outlive the source.
struct CountingSource {
  const Bytes* bytes;
  size_t taken = 0;
};

int nextByte(void* arg) {
  auto* source = static_cast<CountingSource*>(arg);
  if (source->taken >= source->bytes->size()) return -1;
  // The cast keeps a 0xff byte at 255; as a signed char it would come out as -1 and look like the
  // end.
  return static_cast<unsigned char>((*source->bytes)[source->taken++]);
}

FontFileKind identifyBytes(const Bytes& bytes, size_t* taken = nullptr) {
  CountingSource source{&bytes};
  const FontFileKind kind = identifyFontStream(nextByte, &source);
  if (taken) *taken = source.taken;
  return kind;
}

std::string corpus(const char* unit, const char* seed) {
  return std::string(KEL_SOURCE_DIR) + "/lectio/content/font/fuzz/corpus/" + unit + "/" + seed;
}

// A CFF program's first bytes: header, a Name INDEX of one name and a Top DICT
// INDEX whose first dictionary holds dict.
Bytes cffStart(const Bytes& dict) {
  // Offsets in an INDEX count from 1, so the dictionary's end offset is 1 + its size: 6 for
  // rosFirst. That offset is a single byte, which limits how long dict may be.
  return Bytes("\1\0\4\1", 4) + u16(1) + Bytes("\1\1\2", 3) + "A" + u16(1) + Bytes("\1\1", 2) +
         char(1 + dict.size()) + dict;
}
// rosLater ends in the same five bytes as rosFirst and has two more in front, so the two differ
// only in whether ROS opens the dictionary.
const Bytes rosFirst("\x8b\x8b\x8b\x0c\x1e", 5);
const Bytes rosLater("\x8b\x11\x8b\x8b\x8b\x0c\x1e", 7);

// An OpenType wrapper with one table record tagged tag pointing at offset.
Bytes openTypeWith(const char* tag, unsigned offset, const Bytes& table) {
  // The header takes 12 bytes and the record 16: tag at 12, a zero checksum at 16, offset at 20
  // and length at 24.
  Bytes font = Bytes("OTTO") + u16(1) + u16(0) + u16(0) + u16(0) + tag + u32(0) + u32(offset) +
               u32(unsigned(table.size()));
  // Pads up to the table. An offset below 28 would cut into the record just written.
  font.resize(offset, '\0');
  return font + table;
}

TEST(FontFileIdentify, TellsEveryFormOfDebiansFonts) {
  const struct {
    std::string path;
    FontFileKind kind;
  } cases[] = {
      {requireFont(dejaVuSans), fontFileTrueType},
      {requireFont(wqyZenHei), fontFileTrueTypeCollection},
      {requireFont(notoSansCJK), fontFileTrueTypeCollection},
      {requireFont(texGyreTermes), fontFileOpenTypeCFF8Bit},
      {requireFont(urwNimbusOtf), fontFileOpenTypeCFF8Bit},
      {requireFont(urwNimbusPfa), fontFileType1Text},
      {requireFont(urwNimbusPfb), fontFileType1Segmented},
      {corpus("FoFiTrueType", "opentype-cid"), fontFileOpenTypeCFFCID},
      {corpus("FoFiType1C", "cid-keyed"), fontFileCFFCID},
      {corpus("FoFiType1C", "standard-encoding"), fontFileCFF8Bit},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(identifyFontFile(c.path.c_str()), c.kind) << c.path;
    // The stream reader agrees and reads only up to the bytes it needs.
    const Bytes bytes = readFile(c.path);
    size_t taken = 0;
    EXPECT_EQ(identifyBytes(bytes, &taken), c.kind) << c.path;
    // One fixed bound serves for all the fonts, so the reading does not grow with the size of the
    // file.
    EXPECT_LE(taken, 16384u) << c.path;
    // So do the bytes in memory.
    EXPECT_EQ(identifyFontBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
              c.kind)
        << c.path;
  }
  // A file that cannot be opened has its own kind, apart from one whose bytes are not recognised.
  EXPECT_EQ(identifyFontFile("/nonexistent/font.ttf"), fontFileUnreadable);
}

TEST(FontFileIdentify, TellsHandMadeStarts) {
  // The signature "%!FontType1" is 11 bytes long. A segment stating 11 just holds it; one stating
  // 10 ends before its last character, though the bytes that follow are the same.
  const Bytes segment11 = Bytes("\x80\x01", 2) + Bytes("\x0b\0\0\0", 4) + "%!FontType1-1.0";
  const Bytes segment10 = Bytes("\x80\x01", 2) + Bytes("\x0a\0\0\0", 4) + "%!FontType1-1.0";
  // Cutting the CFF start to 12 bytes leaves the header (4), the Name INDEX (6) and the Top DICT
  // INDEX's count (2), but no dictionary. The row with too large an offset overwrites bytes 20 to
  // 23, the offset field of the table record.
  const struct {
    const char* what;
    Bytes bytes;
    FontFileKind kind;
  } cases[] = {
      {"PFA", "%!PS-AdobeFont-1.0: X", fontFileType1Text},
      {"PFA short form", "%!FontType1", fontFileType1Text},
      {"PFB", segment11, fontFileType1Segmented},
      {"PFB segment too short", segment10, fontFileUnknown},
      {"TrueType", Bytes("\0\1\0\0", 4) + Bytes(8, '\0'), fontFileTrueType},
      {"Apple TrueType", "true", fontFileTrueType},
      {"collection", "ttcf", fontFileTrueTypeCollection},
      {"CFF, ROS first", cffStart(rosFirst), fontFileCFFCID},
      {"CFF, ROS later", cffStart(rosLater), fontFileCFF8Bit},
      {"CFF, one stray byte", " " + cffStart(rosFirst), fontFileCFFCID},
      {"CFF, two stray bytes", "  " + cffStart(rosFirst), fontFileUnknown},
      {"CFF, bad offset size", Bytes("\1\0\4\5", 4) + cffStart(rosFirst).substr(4), fontFileUnknown},
      {"CFF, truncated", cffStart(rosFirst).substr(0, 12), fontFileUnknown},
      {"OpenType CFF", openTypeWith("CFF ", 40, cffStart(rosLater)), fontFileOpenTypeCFF8Bit},
      {"OpenType CID CFF past the window", openTypeWith("CFF ", 3000, cffStart(rosFirst)),
       fontFileOpenTypeCFFCID},
      {"OpenType without CFF", openTypeWith("glyf", 40, cffStart(rosFirst)), fontFileUnknown},
      {"OpenType, table offset too large", openTypeWith("CFF ", 40, "").replace(20, 4, u32(0x7fffffff)),
       fontFileUnknown},
      {"empty", "", fontFileUnknown},
      {"text", "hello, world", fontFileUnknown},
  };
  kel_test::TempFolder folder("lectio-fonts");
  // The same file is overwritten for each case, and its name gives no hint of the kind, so the
  // path reader has to go by content.
  for (const auto& c : cases) {
    EXPECT_EQ(identifyBytes(c.bytes), c.kind) << c.what;
    const std::string path = (folder / "font.bin").string();
    writeFile(path, c.bytes);
    EXPECT_EQ(identifyFontFile(path.c_str()), c.kind) << c.what;
    EXPECT_EQ(identifyFontBytes(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                c.bytes.size()),
              c.kind)
        << c.what;
  }
  // An unknown file named ".dfont" is taken as a resource fork; a known one keeps its kind.
  writeFile((folder / "x.dfont").string(), "\0\0\1\0resource fork");
  EXPECT_EQ(identifyFontFile((folder / "x.dfont").c_str()), fontFileResourceFork);
  writeFile((folder / "y.dfont").string(), "ttcf");
  EXPECT_EQ(identifyFontFile((folder / "y.dfont").c_str()), fontFileTrueTypeCollection);
}

TEST(FontFileIdentify, ReadsAPdfStreamThroughItsCallback) {
  // The callback can only move forward, so the table at 2000 is reached by reading through the
  // padding.
  const Bytes bytes = openTypeWith("CFF ", 2000, cffStart(rosFirst));
  PdfObject dict;
  dict.initNull();
  // The bytes and the dictionary are declared before the stream and so outlive it.
  MemStream stream(bytes.data(), 0, unsigned(bytes.size()), &dict);
  stream.reset();
  EXPECT_EQ(identifyFontStream(getCharFromStream, &stream), fontFileOpenTypeCFFCID);
  stream.close();
}

}  // namespace
