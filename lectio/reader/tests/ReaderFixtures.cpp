/*
 * Supplies the reader tests with input: PDFs built in memory, variants of them written by qpdf,
 * copies of installed manuals and font data. The in-memory builders stack on one another and
 * number objects by position, so the references written into their text hold only while the order
 * of the objects stays the same. The functions that call outside tools go through a shell command
 * and need those tools installed.
 */
#include "reader/tests/ReaderFixtures.h"

#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/ShippedManuals.h>

#include <cstdint>
#include <fstream>
#include <iterator>

#include "document/tests/DocumentTestSupport.h"

namespace readertest {

namespace fs = std::filesystem;

// The catalog and the page tree are objects 1 and 2 and the page is 3, so the info dictionary,
// added last, is the 4 that the trailer text names. With empty info neither the object nor the
// trailer entry is written.
std::string onePage(const std::string& info, const std::string& catalogExtra,
                    const std::string& pageExtra) {
  std::vector<std::string> objects = doctest::catalogAndPages(
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", catalogExtra);
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] " + pageExtra + " >>");
  if (info.empty()) return doctest::buildPdf(objects);
  objects.push_back(info);
  return doctest::buildPdf(objects, "/Info 4 0 R");
}

std::string streamObject(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// The content stream is object 4, so the first body in extra becomes object 5.
std::string squarePage(const std::string& content, const std::string& resources,
                       const std::vector<std::string>& extra) {
  std::vector<std::string> objects =
      doctest::catalogAndPages("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << " +
                    resources + " >> /Contents 4 0 R >>");
  objects.push_back(streamObject("", content));
  objects.insert(objects.end(), extra.begin(), extra.end());
  return doctest::buildPdf(objects);
}

// The font, its descriptor and the font file come first in the list and so become objects 5, 6 and
// 7; the caller's extra bodies start at 8. The content selects the font as /F1, and resources
// should bring no second /Font entry.
std::string embeddedTrueTypePage(const std::string& subtype, const std::string& content,
                                 const std::string& resources,
                                 const std::vector<std::string>& extra) {
  const std::string ttf = readFile(installedFontFile("Liberation Serif"));
  std::vector<std::string> objects = {
      "<< /Type /Font /Subtype /" + subtype +
          " /BaseFont /LiberationSerif "
          "/Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 /FontDescriptor 6 0 R >>",
      "<< /Type /FontDescriptor /FontName /LiberationSerif /Flags 34 /FontBBox "
      "[0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
      "/StemV 80 /FontFile2 7 0 R >>",
      streamObject("", ttf)};
  objects.insert(objects.end(), extra.begin(), extra.end());
  return squarePage(content, "/Font << /F1 5 0 R >> " + resources, objects);
}

// fc-match names the closest font when the pattern has no exact match, so the result may be
// another font's file. The format prints no line break, which lets the output serve directly as a
// path.
std::string installedFontFile(const std::string& pattern) {
  return kel_test::RunCommand("fc-match -f '%{file}' '" + pattern + "'").output;
}

std::string cffTable(const std::string& otf) {
  // The cast to uint8_t keeps bytes of 0x80 and above from turning negative where char is signed.
  // The numbers are big-endian: bytes 1 and 2 give 258.
  auto u16 = [&](size_t at) { return unsigned(uint8_t(otf[at])) << 8 | uint8_t(otf[at + 1]); };
  auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  if (otf.size() < 12) return "";
  const unsigned tables = u16(4);
  // The table directory starts at byte 12 with 16 bytes per record, so the first record needs a
  // file of at least 28 bytes. A record holds the tag at 0, the offset at 8 and the length at 12.
  for (unsigned i = 0; i < tables && 12 + 16 * (i + 1) <= otf.size(); ++i) {
    const size_t entry = 12 + 16 * i;
    if (otf.compare(entry, 4, "CFF ") == 0) return otf.substr(u32(entry + 8), u32(entry + 12));
  }
  return "";
}

void writeFile(const fs::path& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // a command reads the file.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string run(const std::string& command) {
  const kel_test::CommandResult result = kel_test::RunCommand(command);
  // qpdf answers 3 for warnings (it repairs our hand-written files silently otherwise).
  EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 3) << command;
  return result.output;
}

std::vector<QpdfFixture> qpdfFixtures(const fs::path& folder, const std::string& plainPdf) {
  const fs::path source = folder / "source.pdf";
  writeFile(source, plainPdf);
  struct Recipe {
    const char* name;
    const char* options;
    const char* user;
  };
  // The last field is the password that opens the file. The rc4-40 recipe sets an empty user
  // password, so it is encrypted yet opens without one.
  const Recipe recipes[] = {
      {"plain", "", ""},
      {"linearized", "--linearize", ""},
      {"objstm", "--object-streams=generate", ""},
      {"aes256", "--encrypt user owner 256 --print=none --", "user"},
      {"rc4-128", "--allow-weak-crypto --encrypt user owner 128 --use-aes=n --extract=n --", "user"},
      {"rc4-40", "--allow-weak-crypto --encrypt '' owner 40 --modify=n --", ""},
  };
  std::vector<QpdfFixture> out;
  for (const Recipe& r : recipes) {
    const fs::path path = folder / (std::string(r.name) + ".pdf");
    // The paths stand unquoted in the command, so the folder's name must hold no spaces.
    run("qpdf " + std::string(r.options) + " " + source.string() + " " + path.string() +
        " 2>&1");
    out.push_back({r.name, path, r.user});
  }
  return out;
}

std::vector<fs::path> debianManuals(const fs::path& folder) {
  std::vector<fs::path> out;
  int n = 0;
  for (const char* file : kel_test::kShippedManuals) {
    EXPECT_TRUE(fs::exists(file)) << file << " is missing: run scripts/install-deps";
    const fs::path copy = folder / ("manual" + std::to_string(n++) + ".pdf");
    // With -f, zcat passes on files that are not compressed, so packed and plain manuals take the
    // same route.
    run("zcat -f '" + std::string(file) + "' > " + copy.string());
    // Only copies that begin with the PDF signature are returned, so the result can be shorter
    // than the list of manuals.
    if (readFile(copy).rfind("%PDF", 0) == 0) out.push_back(copy);
  }
  return out;
}

}  // namespace readertest
