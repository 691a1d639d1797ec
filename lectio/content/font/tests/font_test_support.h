// Helpers of the font parser tests: Debian's font files, the fontTools judge
// (font_facts.py run by /usr/bin/python3), and byte builders for hand-made
// TrueType and CFF programs.
#ifndef LECTIO_CONTENT_FONT_TESTS_FONT_TEST_SUPPORT_H
#define LECTIO_CONTENT_FONT_TESTS_FONT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kel_test/RunCommand.h"

namespace fonttest {

using Bytes = std::string;

// Debian font files the tests read; scripts/deps/lectio-fonts.txt installs them.
struct DebianFont {
  const char* package;
  const char* path;
};
const DebianFont dejaVuSans{"fonts-dejavu-core", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
const DebianFont wqyZenHei{"fonts-wqy-zenhei", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"};
const DebianFont notoSansCJK{"fonts-noto-cjk",
                             "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"};
const DebianFont texGyreTermes{
    "fonts-texgyre", "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-regular.otf"};
const DebianFont urwNimbusOtf{"fonts-urw-base35",
                              "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf"};
const DebianFont urwDingbatsOtf{"fonts-urw-base35",
                                "/usr/share/fonts/opentype/urw-base35/D050000L.otf"};
const DebianFont urwSymbolOtf{"fonts-urw-base35",
                              "/usr/share/fonts/opentype/urw-base35/StandardSymbolsPS.otf"};
const DebianFont urwNimbusPfa{"fonts-urw-base35",
                              "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1"};
const DebianFont urwDingbatsPfa{"fonts-urw-base35", "/usr/share/fonts/type1/urw-base35/D050000L.t1"};
const DebianFont urwNimbusPfb{"fonts-urw-base35", "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb"};

inline std::string requireFont(const DebianFont& font) {
  EXPECT_TRUE(std::filesystem::exists(font.path))
      << font.path << " is missing: install " << font.package << " (scripts/install-deps)";
  return font.path;
}

inline Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline const unsigned char* bytesOf(const Bytes& b) {
  return reinterpret_cast<const unsigned char*>(b.data());
}

// The judge's lines for one question (see font_facts.py).
inline std::vector<std::string> facts(const std::string& arguments) {
  const std::string script =
      std::string(KEL_SOURCE_DIR) + "/lectio/content/font/tests/font_facts.py";
  kel_test::CommandResult result =
      kel_test::RunCommand("/usr/bin/python3 '" + script + "' " + arguments);
  EXPECT_EQ(result.exitCode, 0) << "font_facts.py " << arguments << ": " << result.output;
  std::vector<std::string> lines;
  std::istringstream in(result.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Big-endian integers.
inline Bytes u16(unsigned v) { return Bytes{char(v >> 8), char(v)}; }
inline Bytes u32(unsigned v) { return u16(v >> 16) + u16(v & 0xffff); }

// An sfnt with the tables in tag order; offsets count from the start of the
// file plus base (for a font placed inside a collection or resource fork).
inline Bytes sfnt(const std::map<std::string, Bytes>& tables, const Bytes& version = u32(0x10000),
                  unsigned base = 0) {
  Bytes directory = version + u16(unsigned(tables.size())) + u16(0) + u16(0) + u16(0);
  Bytes body;
  unsigned offset = base + 12 + 16 * unsigned(tables.size());
  for (const auto& [tag, data] : tables) {
    directory += tag + u32(0) + u32(offset + unsigned(body.size())) + u32(unsigned(data.size()));
    body += data;
    while (body.size() % 4) body += '\0';
  }
  return directory + body;
}

// The tables every TrueType program needs: head (with the loca format), hhea,
// maxp (with the glyph count), hmtx, loca and glyf.
inline std::map<std::string, Bytes> minimalTrueType(int glyphs, int locaFormat, int locaBytes) {
  Bytes head(54, '\0');
  head[50] = char(locaFormat >> 8);
  head[51] = char(locaFormat);
  return {{"head", head},
          {"hhea", Bytes(36, '\0')},
          {"maxp", u32(0x5000) + u16(unsigned(glyphs))},
          {"hmtx", Bytes(4, '\0')},
          {"loca", Bytes(size_t(locaBytes), '\0')},
          {"glyf", Bytes(4, '\0')}};
}

// A cmap table holding the given subtables as (platform, encoding, bytes).
struct CmapSubtableBytes {
  unsigned platform, encoding;
  Bytes bytes;
};
inline Bytes cmapTable(const std::vector<CmapSubtableBytes>& subtables) {
  Bytes records, bodies;
  const unsigned start = 4 + 8 * unsigned(subtables.size());
  for (const auto& s : subtables) {
    records += u16(s.platform) + u16(s.encoding) + u32(start + unsigned(bodies.size()));
    bodies += s.bytes;
  }
  return u16(0) + u16(unsigned(subtables.size())) + records + bodies;
}

}  // namespace fonttest

#endif  // LECTIO_CONTENT_FONT_TESTS_FONT_TEST_SUPPORT_H
