// The glyph order of Type 1 programs: the stored standard programs judged by t1disasm
// (t1utils) and by the font manager's FreeType, and small programs made here for the shapes
// the stored ones do not have, damaged ones among them.
#include "reader/Type1GlyphOrder.h"

#include <kel_test/RunCommand.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pictor/Fonts.h"
#include "pictor/GrObjectPtr.h"
#include "reader/StandardFontFiles.h"
#include "tessel/File.h"

namespace {

namespace fs = std::filesystem;
using Lectio::Type1GlyphOrder;

const wchar_t* const kStandardNames[] = {
    L"Courier",     L"Courier-Bold",   L"Courier-BoldOblique",   L"Courier-Oblique",
    L"Helvetica",   L"Helvetica-Bold", L"Helvetica-BoldOblique", L"Helvetica-Oblique",
    L"Symbol",      L"Times-Bold",     L"Times-BoldItalic",      L"Times-Italic",
    L"Times-Roman", L"ZapfDingbats"};

// Splits on whitespace, so empty tool output gives an empty list and not a list holding one empty
// name.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The CharStrings names as t1disasm lists them, .notdef swapped to the front.
std::vector<std::string> DisassembledOrder(const std::string& file) {
  // The script drops everything before /CharStrings, so that names defined earlier in the program
  // cannot match, then takes each line that starts with a name and an opening brace. The swap
  // turns A, B, .notdef into .notdef, B, A. A listing without .notdef makes index() raise, so
  // nothing is printed and the list comes back empty.
  return Words(
      kel_test::RunCommand("t1disasm '" + file +
                           "' | /usr/bin/python3 -c 'import sys, re\n"
                           "text = sys.stdin.read(); text = text[text.index(\"/CharStrings\"):]\n"
                           "g = re.findall(r\"^/(\\S+) \\{\", text, re.M)\n"
                           "i = g.index(\".notdef\"); g[0], g[i] = g[i], g[0]\n"
                           "print(\" \".join(g))'")
          .output);
}

TEST(Type1GlyphOrder, TheStoredProgramsAreNumberedAsT1disasmAndFreeTypeNumberThem) {
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  const NSPictor::GrObjectPtr<NSFonts::IFontManager> manager(fonts->GenerateFontManager());
  for (const wchar_t* name : kStandardNames) {
    const std::wstring path = Lectio::StandardFontFilePath(name);
    ASSERT_FALSE(path.empty());
    const std::string file = fs::path(path).string();
    SCOPED_TRACE(file);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(NSFile::CFileBinary::ReadAllBytes(path, bytes));
    const std::vector<std::string> order = Type1GlyphOrder(bytes.data(), bytes.size());
    EXPECT_EQ(order, DisassembledOrder(file));
    ASSERT_TRUE(manager->LoadFontFromFile(path, 0, 10.0, 72, 72));
    // FreeType answers a name with its first glyph.
    for (size_t gid = 1; gid < order.size(); ++gid) {
      // A name listed twice has one answer in FreeType, the lower index, so its later entries are
      // skipped. Index 0 is not asked for either: the loop starts at 1.
      if (std::find(order.begin(), order.begin() + std::ptrdiff_t(gid), order[gid]) !=
          order.begin() + std::ptrdiff_t(gid))
        continue;
      const std::wstring wide = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(order[gid]);
      ASSERT_EQ(manager->GetNameIndex(wide), gid) << order[gid];
    }
  }
}

// A PFB program of one clear-text segment and one eexec segment holding `privateText`.
std::vector<uint8_t> Pfb(const std::string& privateText) {
  const std::string clear = "%!PS-AdobeFont-1.0: Made-Here 001\ncurrentfile eexec\n";
  // The four filler bytes take the place of the lead bytes that an eexec reader decrypts and
  // throws away; without them the first four characters of `privateText` would be lost.
  std::string plain = "abcd" + privateText;
  std::string cipher;
  uint16_t r = 55665;
  for (unsigned char p : plain) {
    // The key's high byte masks the plain byte: at the start r is 0xD971, so 'a' (0x61) becomes
    // 0x61 ^ 0xD9 = 0xB8.
    const unsigned char c = p ^ (r >> 8);
    cipher.push_back(char(c));
    // The next key depends on the cipher byte, not the plain one, so bytes must be encrypted in
    // order. The unsigned factor keeps the product, which can pass 2^31, clear of signed overflow
    // before it is cut to 16 bits.
    r = uint16_t((c + r) * 52845u + 22719u);
  }
  std::vector<uint8_t> out;
  // Writes the marker 0x80, the type, the body's length as four bytes with the lowest first, then
  // the body: 300 bytes give 2C 01 00 00.
  auto segment = [&out](uint8_t type, const std::string& body) {
    out.insert(out.end(), {0x80, type});
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(body.size() >> shift));
    out.insert(out.end(), body.begin(), body.end());
  };
  segment(1, clear);
  segment(2, cipher);
  // The end marker carries no length, so it is just two bytes.
  out.insert(out.end(), {0x80, 3});
  return out;
}

TEST(Type1GlyphOrder, NotdefGoesToTheFrontAndDamagedProgramsGiveNothing) {
  const std::string head =
      "dup /Private 8 dict dup begin /RD{string currentfile exch "
      "readstring pop}executeonly def\n/CharStrings 3 dict dup begin\n";
  struct Case {
    const char* name;
    std::string privateText;
    std::vector<std::string> expected;
  };
  // Glyph data may hold spaces (A's three bytes are "a b", .notdef's one byte is a space), so it
  // has to be stepped over by its length and not split into words. The first two cases expect the
  // same list by different routes: a swap in one, an insertion in the other.
  const Case cases[] = {
      {".notdef later: swapped with the first",
       head + "/A 3 RD a b ND\n/B 2 -| \x01\x02 |-\n/.notdef 1 RD \x20 ND\nend\nend\n",
       {".notdef", "B", "A"}},
      {"no .notdef: put in front, the first moved to the end",
       head + "/A 1 RD x ND\n/B 1 RD y ND\nend\n",
       {".notdef", "B", "A"}},
      {"a length past the end", head + "/A 99 RD abc", {}},
      {"a length that is no number", head + "/A x1 RD abc ND\nend\n", {}},
      {"no end", head + "/A 1 RD x ND\n", {}},
      {"no CharStrings", "dup /Private 8 dict dup begin end\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> program = Pfb(c.privateText);
    EXPECT_EQ(Type1GlyphOrder(program.data(), program.size()), c.expected);
  }
  // Every cut of a good program, and bytes that are no PFB: nothing, and nothing read
  // outside them (the sanitizers watch).
  const std::vector<uint8_t> good = Pfb(head + "/A 1 RD x ND\n/.notdef 1 RD y ND\nend\n");
  // Shows that the uncut program is readable, without which the empty answers below would prove
  // nothing. Two names come back although `head` declares 3.
  ASSERT_EQ(Type1GlyphOrder(good.data(), good.size()).size(), 2u);
  // Stops short of the cut that would remove only the two-byte end marker, so each cut loses at
  // least the last byte of the eexec segment.
  for (size_t size = 0; size < good.size() - 2; ++size) {
    // A copy of its own for each size lets a sanitizer see a read past the cut; a shorter size
    // passed with the whole buffer would hide it.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(size));
    EXPECT_TRUE(Type1GlyphOrder(cut.data(), cut.size()).empty()) << size;
  }
  const std::string text = "%!PS-AdobeFont-1.0: plain text, no segments";
  EXPECT_TRUE(
      Type1GlyphOrder(reinterpret_cast<const unsigned char*>(text.data()), text.size()).empty());
  EXPECT_TRUE(Type1GlyphOrder(nullptr, 0).empty());
}

}  // namespace
