// Fonts loaded for the renderer: the files written to the reader's working folder, the
// tables the glyphs are drawn with, the installed-font search and the side files a
// renderer that writes PDF reads. Glyph indices are judged by fontTools.
#include <lectio/Lectio.h>

#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>

#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>
#include <pictor/NullRenderer.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/PdfObject.h"
#include "document/tests/DocumentTestSupport.h"
#include "reader/InstalledFontSelection.h"
#include "reader/StandardFontFiles.h"
#include "reader/tests/ReaderFixtures.h"

namespace {

namespace fs = std::filesystem;
using readertest::installedFontFile;
using readertest::readFile;
using readertest::squarePage;
using readertest::streamObject;

// What the device told the renderer about fonts and text.
struct TextRecorder : CNullRenderer {
  long type = 0;
  std::vector<std::wstring> paths;
  std::vector<double> sizes;
  std::wstring text;
  std::vector<unsigned> gids;  // 0 for a glyph sent without index
  long get_Type(long* value) override {
    *value = type;
    return 0;
  }
  long put_FontPath(const std::wstring& path) override {
    paths.push_back(path);
    return 0;
  }
  long put_FontSize(const double& size) override {
    sizes.push_back(size);
    return 0;
  }
  long CommandDrawTextEx(const std::wstring& unit, const uint32_t* glyphs, uint32_t count,
                         const double&, const double&, const double&, const double&) override {
    text += unit;
    gids.push_back(count ? glyphs[0] : 0);
    return 0;
  }
};

struct Fonts {
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> p{
      NSFonts::NSApplicationFontsWorker::Create()};
};

// A reader over a working folder of the test's own, holding one PDF.
struct Reader {
  kel_test::TempFolder work;
  Fonts fonts;
  Lectio::CLectio reader{fonts.p.get()};
  std::string bytes;

  explicit Reader(const std::string& pdf) : bytes(pdf) {
    reader.SetTempDirectory(work.Path().wstring());
    EXPECT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(bytes.data()),
                                      unsigned(bytes.size())));
  }
  void Draw(TextRecorder* renderer) { reader.DrawPageOnRenderer(renderer, 0, nullptr); }
  // The files in the working folder by extension.
  std::map<std::string, std::vector<fs::path>> Files() const {
    std::map<std::string, std::vector<fs::path>> out;
    for (const auto& entry : fs::recursive_directory_iterator(work.Path()))
      if (entry.is_regular_file()) out[entry.path().extension().string()].push_back(entry.path());
    return out;
  }
};

std::vector<unsigned> numbers(const std::string& text) {
  std::vector<unsigned> out;
  for (const char* p = text.c_str();;) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(p, &end, 10);
    if (end == p) break;
    out.push_back(unsigned(n));
    p = end;
  }
  return out;
}

// fontTools' glyph indices in `file`: `expression` (Python, over the font f and the
// argument a) names the glyphs.
std::vector<unsigned> fontToolsGids(const std::string& file, const std::string& expression,
                                    const std::string& argument) {
  return numbers(kel_test::RunCommand(
                     "/usr/bin/python3 -c 'import sys\nfrom fontTools.ttLib import TTFont\n"
                     "f = TTFont(sys.argv[1]); a = sys.argv[2]\n"
                     "print(\" \".join(str(f.getGlyphID(n)) for n in " + expression + "))' '" +
                     file + "' '" + argument + "'")
                     .output);
}

// Each character's glyph through the file's best character map.
std::vector<unsigned> gidsByCharacterMap(const std::string& file, const std::string& text) {
  return fontToolsGids(file, "[f.getBestCmap()[ord(c)] for c in a]", text);
}

const char kWord[] = "BT /F1 28 Tf 10 150 Td (Hamburg) Tj ET";

std::string embeddedTrueType(const std::string& subtype) {
  return readertest::embeddedTrueTypePage(subtype, kWord);
}

TEST(FontLoading, TheSamePageDrawnTwiceWritesEachEmbeddedFontOnce) {
  Reader reader(embeddedTrueType("TrueType"));
  TextRecorder first, second;
  reader.Draw(&first);
  const auto before = reader.Files();
  reader.Draw(&second);
  ASSERT_EQ(reader.Files()[".ttf"].size(), 1u);
  EXPECT_EQ(reader.Files(), before) << "the second draw wrote no file";
  ASSERT_FALSE(first.paths.empty());
  EXPECT_EQ(first.paths, second.paths);
  EXPECT_EQ(fs::path(first.paths.back()), reader.Files()[".ttf"][0]);
  EXPECT_EQ(first.gids, second.gids);
}

// The raster renderer takes embedded programs in memory; a renderer that reads files, drawing
// the same reader's page afterwards, still gets a file holding the program.
TEST(FontLoading, ARendererOfFilesGetsAFileAfterPixelsWereDrawn) {
  Reader reader(embeddedTrueType("TrueType"));
  std::unique_ptr<unsigned char[]> pixels(reader.reader.ConvertToPixels(0, 50, 50));
  ASSERT_TRUE(pixels);
  EXPECT_TRUE(reader.Files().empty()) << "the pixels were drawn from memory";
  TextRecorder renderer;
  reader.Draw(&renderer);
  ASSERT_FALSE(renderer.paths.empty());
  EXPECT_TRUE(readFile(fs::path(renderer.paths.back()).string()) ==
              readFile(installedFontFile("Liberation Serif")))
      << "the file holds the program";
  EXPECT_EQ(renderer.gids, gidsByCharacterMap(installedFontFile("Liberation Serif"), "Hamburg"));
}

// Both the declared TrueType font and the TrueType program behind a Type 1 font (re-typed
// once FreeType calls it TrueType) reach their glyphs through the program's character map.
TEST(FontLoading, TrueTypeProgramsDrawTheirCharacterMapsGlyphs) {
  const std::vector<unsigned> expected =
      gidsByCharacterMap(installedFontFile("Liberation Serif"), "Hamburg");
  ASSERT_EQ(expected.size(), 7u);
  for (const char* subtype : {"TrueType", "Type1"}) {
    Reader reader(embeddedTrueType(subtype));
    TextRecorder renderer;
    reader.Draw(&renderer);
    EXPECT_EQ(renderer.gids, expected) << subtype;
    EXPECT_EQ(renderer.text, L"Hamburg") << subtype;
  }
}

// Each glyph's index in a Type 1 program as t1disasm (t1utils) lists its CharStrings,
// .notdef moved to index 0 as font managers number them.
std::vector<unsigned> type1GidsByName(const std::string& file, const std::string& names) {
  return numbers(kel_test::RunCommand(
                     "t1disasm '" + file + "' | /usr/bin/python3 -c 'import sys, re\n"
                     "text = sys.stdin.read(); text = text[text.index(\"/CharStrings\"):]\n"
                     "g = re.findall(r\"^/(\\S+) \\{\", text, re.M)\n"
                     "i = g.index(\".notdef\"); g[0], g[i] = g[i], g[0]\n"
                     "print(\" \".join(str(g.index(n)) for n in sys.argv[1].split()))' '" +
                     names + "'")
                     .output);
}

// A standard font without program is drawn from the stored program where the build put it
// (no copy is written), its glyphs by their names.
TEST(FontLoading, AStandardFontWithoutFileGetsTheStoredProgramAndGlyphsByName) {
  Reader reader(squarePage(kWord, "/Font << /F1 5 0 R >>",
                           {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"}));
  TextRecorder renderer;
  reader.Draw(&renderer);
  EXPECT_TRUE(reader.Files().empty());
  const std::wstring stored = Lectio::StandardFontFilePath(L"Helvetica-Bold");
  ASSERT_FALSE(stored.empty());
  ASSERT_FALSE(renderer.paths.empty());
  EXPECT_EQ(fs::path(renderer.paths.back()), fs::path(stored));
  EXPECT_EQ(renderer.gids, type1GidsByName(fs::path(stored).string(), "H a m b u r g"));
  EXPECT_EQ(renderer.text, L"Hamburg");
}

// The Unicode text sent with each glyph: the ToUnicode map's value, and for a code the font
// maps to nothing, the code itself.
TEST(FontLoading, GlyphTextComesFromTheToUnicodeMapOrTheCode) {
  const std::string toUnicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
      "1 begincodespacerange <00> <FF> endcodespacerange "
      "1 beginbfchar <42> <263A> endbfchar endcmap CMapName currentdict /CMap defineresource "
      "pop end end";
  Reader reader(squarePage("BT /F1 20 Tf 10 100 Td <414201> Tj ET", "/Font << /F1 5 0 R >>",
                           {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
                            streamObject("", toUnicode)}));
  TextRecorder renderer;
  reader.Draw(&renderer);
  EXPECT_EQ(renderer.text, std::wstring(L"A\x263A\x01"));
}

// Two direct font dictionaries whose 31-bit identity hashes collide (the /K values were
// found by a birthday search: random integers for each, hashed as the identity is, until
// one of each matched). Each must still draw with its own font.
TEST(FontLoading, DirectFontsSharingAHashIdentityKeepTheirOwnFiles) {
  Reader reader(squarePage(
      "BT /F1 20 Tf 10 150 Td (Ab) Tj /F2 20 Tf (Ab) Tj /F1 20 Tf (Ab) Tj ET",
      "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /K -1732780205 >> "
      "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier /K 2008120868 >> >>"));
  TextRecorder renderer;
  reader.Draw(&renderer);
  const std::wstring times = Lectio::StandardFontFilePath(L"Times-Bold");
  const std::wstring courier = Lectio::StandardFontFilePath(L"Courier");
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(std::set<std::wstring>(renderer.paths.begin(), renderer.paths.end()),
            (std::set<std::wstring>{times, courier}));
  const std::vector<unsigned> timesGids = type1GidsByName(fs::path(times).string(), "A b");
  const std::vector<unsigned> courierGids = type1GidsByName(fs::path(courier).string(), "A b");
  std::vector<unsigned> expected = timesGids;
  expected.insert(expected.end(), courierGids.begin(), courierGids.end());
  expected.insert(expected.end(), timesGids.begin(), timesGids.end());
  EXPECT_EQ(renderer.gids, expected);
}

TEST(FontLoading, AType3FontSendsOnlyTheFontSize) {
  Reader reader(squarePage(
      "BT /F1 40 Tf 20 80 Td (a) Tj ET", "/Font << /F1 5 0 R >>",
      {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 "
       "0 0] /CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
       "/LastChar 97 /Widths [1000] /Resources << >> >>",
       streamObject("", "1000 0 0 0 1000 1000 d1 100 0 800 1000 re f")}));
  TextRecorder renderer;
  reader.Draw(&renderer);
  EXPECT_TRUE(renderer.paths.empty());
  EXPECT_TRUE(renderer.gids.empty()) << "glyphs come from the procedures";
  EXPECT_NE(std::find(renderer.sizes.begin(), renderer.sizes.end(), 40.0), renderer.sizes.end());
  EXPECT_TRUE(reader.Files().empty());
}

// The installed-font search asks for the family without subset tag and style words, bold
// and italic from the names, the descriptor's flags and its slant; semibold is not bold.
TEST(FontLoading, TheInstalledFontSearchAsksForFamilyAndStyle) {
  const struct {
    const char* baseFont;
    const char* descriptor;  // "" for none
    const wchar_t* family;
    bool bold, italic;
  } rows[] = {
      {"ABCDEF+Arial-BoldItalicMT", "", L"Arial", true, true},
      {"Arial-SemiBold", "", L"Arial", false, false},
      {"TimesNewRomanPS-ItalicMT", "", L"TimesNewRomanPS", false, true},
      {"ABCDEF+Calibri", "<< /FontName /ABCDEF+Calibri-Light /Flags 32 /ItalicAngle -12 >>",
       L"Calibri-Light", false, true},
      {"Foo", "<< /FontName /Foo /Flags 262176 /ItalicAngle 0 >>", L"Foo", true, false},
      {"Foo", "<< /FontName /Foo /Flags 32 /ItalicAngle -12.5 >>", L"Foo", false, false},
      {"Foo", "<< /FontName (not a name) /Flags 96 >>", L"Foo", false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.baseFont);
    std::vector<std::string> objects =
        doctest::catalogAndPages("<< /Type /Pages /Kids [] /Count 0 >>");
    objects.push_back(std::string("<< /Type /Font /Subtype /TrueType /BaseFont /") +
                      row.baseFont + (*row.descriptor ? " /FontDescriptor 4 0 R" : "") + " >>");
    objects.push_back(*row.descriptor ? row.descriptor : "null");
    auto opened = doctest::openBytes(doctest::buildPdf(objects));
    ASSERT_TRUE(opened->doc);
    const std::string name = row.baseFont;
    const NSFonts::CFontSelectFormat format = Lectio::InstalledFontSelection(
        opened->doc->getXRef(), PdfRef{3, 0}, std::wstring(name.begin(), name.end()));
    EXPECT_EQ(format.wsName, row.family);
    EXPECT_EQ(format.bBold, row.bold);
    EXPECT_EQ(format.bItalic, row.italic);
  }
}

TEST(FontLoading, TheInstalledFontSearchCarriesTheDescriptorsMetrics) {
  std::vector<std::string> objects = doctest::catalogAndPages("<< /Type /Pages /Kids [] /Count 0 >>");
  objects.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /Foo /FontDescriptor 4 0 R >>");
  objects.push_back("<< /FontName /Foo /Flags 32 /Ascent 905 /Descent -212 /Leading 33 "
                    "/CapHeight 716.5 /XHeight 519 /AvgWidth (wide) >>");
  auto opened = doctest::openBytes(doctest::buildPdf(objects));
  ASSERT_TRUE(opened->doc);
  const NSFonts::CFontSelectFormat format =
      Lectio::InstalledFontSelection(opened->doc->getXRef(), PdfRef{3, 0}, L"Foo");
  EXPECT_EQ(format.shAscent, std::optional<int16_t>(905));
  EXPECT_EQ(format.shDescent, std::optional<int16_t>(-212));
  EXPECT_EQ(format.shLineGap, std::optional<int16_t>(33));
  EXPECT_EQ(format.shXHeight, std::optional<int16_t>(519));
  EXPECT_FALSE(format.shCapHeight) << "a real number is no integer";
  EXPECT_FALSE(format.shAvgWidth) << "a string is no number";
}

// A font whose program FreeType refuses is drawn from the installed face of its name; for a
// renderer that writes PDF that face is copied into the working folder (".non" for a
// simple font, ".cid_non" for a composite one) with the document's encoding beside it.
struct CopiedFace {
  Reader reader;
  TextRecorder renderer;
  std::map<std::string, std::vector<fs::path>> files;
  std::vector<std::wstring>& paths = renderer.paths;

  explicit CopiedFace(const std::string& pdf) : reader(pdf) {
    renderer.type = 1;
    reader.Draw(&renderer);
    files = reader.Files();
  }
};

// The XML file's root tag and the tags below it, in document order, by Python's parser.
std::string xmlOutline(const fs::path& file) {
  return kel_test::RunCommand(
             "/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E\n"
             "r = E.parse(sys.argv[1]).getroot()\n"
             "print(\" \".join(e.tag + \"\".join(\"[%s=%s]\" % a for a in sorted(e.attrib.items()))"
             " for e in r.iter()))' '" + file.string() + "' 2>&1")
      .output;
}

TEST(FontLoading, APdfWriterGetsACopyOfTheInstalledFaceWithTheEncodingBesideIt) {
  const std::string simple = squarePage(
      kWord, "/Font << /F1 5 0 R >>",
      {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans-Bold /FirstChar 32 "
       "/LastChar 126 /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [32 /space] >> "
       "/FontDescriptor 6 0 R >>",
       "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans-Bold /Flags 32 /FontBBox [0 0 1000 "
       "1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
       streamObject("", "not a font program")});
  const CopiedFace face(simple);
  ASSERT_EQ(face.files.count(".non"), 1u);
  const fs::path copy = face.files.at(".non")[0];
  ASSERT_FALSE(face.paths.empty());
  EXPECT_EQ(fs::path(face.paths.back()), copy);
  EXPECT_EQ(readFile(copy), readFile(installedFontFile("DejaVu Sans:bold")));
  // The encoding-only document was replaced by the simple font's whole document.
  fs::path enc = copy;
  enc.replace_extension(".enc");
  EXPECT_EQ(xmlOutline(enc),
            "PDF-resources Encoding[base=2][type=1] Differences[count=2] Code[value=32] "
            "Name[value=space] FontBase[value=ABCDEF+DejaVuSans-Bold] FontDescriptor "
            "FontName[value=ABCDEF+DejaVuSans-Bold] Flags[value=32] FontBBox[value0=0][value1=0]"
            "[value2=1000][value3=1000] ItalicAngle[value=0] Ascent[value=900] "
            "CapHeight[value=700] StemV[value=80] Descent[value=-200]\n");
}

TEST(FontLoading, APdfWriterGetsACopyOfAnInstalledCidFaceWithEncodingAndCMap) {
  const std::string composite = squarePage(
      "BT /F1 20 Tf 10 100 Td <0001> Tj ET", "/Font << /F1 5 0 R >>",
      {"<< /Type /Font /Subtype /Type0 /BaseFont /NoSuchFace-Xyz /Encoding /Identity-H "
       "/DescendantFonts [6 0 R] >>",
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /NoSuchFace-Xyz /CIDSystemInfo << "
       "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 >>"});
  const CopiedFace face(composite);
  ASSERT_EQ(face.files.count(".cid_non"), 1u);
  const fs::path copy = face.files.at(".cid_non")[0];
  ASSERT_FALSE(face.paths.empty());
  EXPECT_EQ(fs::path(face.paths.back()), copy);
  fs::path enc = copy, cmap = copy;
  enc.replace_extension(".enc");
  cmap.replace_extension(".cmap");
  EXPECT_EQ(xmlOutline(enc), "Encoding[base=-1][type=255]\n");
  EXPECT_EQ(xmlOutline(cmap),
            "PDF-resources Type0[value=NoSuchFace-Xyz] Encoding[name=Identity-H] DescendantFonts "
            "Subtype[name=CIDFontType2] BaseFont[name=NoSuchFace-Xyz] CIDSystemInfo "
            "Registry[string=Adobe] Ordering[string=Identity] Supplement[integer=0] "
            "DW[integer=1000]\n");
}

// A file the reader's settings name for the font (here the installed face of a standard
// font's alias) is copied the same way, so that nothing is written beside installed fonts.
TEST(FontLoading, APdfWriterGetsExternalFontFilesCopiedWithTheDocumentBeside) {
  const CopiedFace face(squarePage(
      kWord, "/Font << /F1 5 0 R >>",
      {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding >>"}));
  ASSERT_EQ(face.files.count(".non"), 1u);
  const fs::path copy = face.files.at(".non")[0];
  ASSERT_FALSE(face.paths.empty());
  EXPECT_EQ(fs::path(face.paths.back()), copy);
  EXPECT_EQ(readFile(copy), readFile(installedFontFile("Arial")));
  fs::path enc = copy;
  enc.replace_extension(".enc");
  EXPECT_EQ(xmlOutline(enc),
            "PDF-resources Encoding[base=2][type=0] FontBase[value=Arial] FontDescriptor\n");
}

// The font files a draw writes into the working folder while the disk fills at several points:
// an embedded program for a renderer of files, and the installed face a PDF writer gets a copy
// of with its encoding beside it. A file cut short is neither handed to the renderer nor left
// in the folder; the encoding beside a copy is whole XML.
TEST(FontLoading, FontFilesCutByAFullDiskAreNeitherHandedOnNorLeft) {
  const struct {
    const char* name;
    std::string pdf;
    long type;
    std::string program;
  } rows[] = {
      {"embedded program", embeddedTrueType("TrueType"), 0,
       readFile(installedFontFile("Liberation Serif"))},
      {"copy of an installed face",
       squarePage(kWord, "/Font << /F1 5 0 R >>",
                  {"<< /Type /Font /Subtype /TrueType /BaseFont /Arial "
                   "/Encoding /WinAnsiEncoding >>"}),
       1, readFile(installedFontFile("Arial"))},
  };
  for (const auto& row : rows) {
    const long long size = static_cast<long long>(row.program.size());
    for (const long long limit : {0LL, 4096LL, size / 2, size - 1}) {
      SCOPED_TRACE(std::string(row.name) + ", file-size limit " + std::to_string(limit));
      Reader reader(row.pdf);
      kel_test::SChildLimits limits;
      limits.fileSizeLimit = limit;
      const int answer = kel_test::RunCallInChild(
          [&] {
            TextRecorder renderer;
            renderer.type = row.type;
            reader.Draw(&renderer);
            for (const std::wstring& path : renderer.paths) {
              const fs::path file(path);
              if (file.parent_path() == reader.work.Path() && readFile(file) != row.program)
                return 1;
            }
            return 0;
          },
          limits);
      EXPECT_EQ(answer, 0) << "a cut font file was handed to the renderer";
      for (const auto& [extension, files] : reader.Files())
        for (const fs::path& file : files) {
          if (extension == ".enc")
            EXPECT_EQ(xmlOutline(file).find("Error"), std::string::npos) << file;
          else
            EXPECT_TRUE(readFile(file) == row.program) << "a cut font file is left: " << file;
        }
    }
  }
}

// Another renderer draws the installed face where it is: nothing is copied.
TEST(FontLoading, OtherRenderersUseTheInstalledFileItself) {
  Reader reader(squarePage(
      kWord, "/Font << /F1 5 0 R >>",
      {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FontDescriptor 6 0 R >>",
       "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontFile2 7 0 R >>",
       streamObject("", "not a font program")}));
  TextRecorder renderer;
  reader.Draw(&renderer);
  ASSERT_FALSE(renderer.paths.empty());
  EXPECT_EQ(fs::path(renderer.paths.back()).filename(),
            fs::path(installedFontFile("DejaVu Sans")).filename());
  EXPECT_EQ(reader.Files().count(".non"), 0u);
  EXPECT_EQ(reader.Files().count(".enc"), 0u);
}

}  // namespace
