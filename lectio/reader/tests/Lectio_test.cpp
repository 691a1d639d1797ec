/*
 * Drives the reader's public class over PDFs built in memory or written by qpdf, and checks what
 * it answers about errors, pages, passwords, temporary folders, document information and extracted
 * images. Nearly every test takes the same path: bytes or a file are made, a reader loads them,
 * and its answers are compared with literals or with what mutool, qpdf and pikepdf say of the same
 * file. Readers share one process-wide settings object that lives while a reader holds it, so the
 * settings test needs to begin with no reader alive. Several tests run outside tools, which have
 * to be installed.
 */
#include <lectio/Lectio.h>

#include <gtest/gtest.h>

#include <kel_test/ReaderFaults.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <lectio/LectioDocument.h>

#include <pictor/Fonts.h>
#include <tessel/File.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "content/ReaderSettings.h"
#include "core/GlobalSettings.h"
#include "document/tests/DocumentTestSupport.h"
#include "reader/tests/ReaderFixtures.h"

namespace {

namespace fs = std::filesystem;
using Lectio::CLectio;
using readertest::onePage;

std::wstring wide(const fs::path& path) { return path.wstring(); }

std::string utf8(const std::wstring& text) {
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
}

// The one password goes in both password places, so a test need not say whether it is the user's
// or the owner's. The bytes come by non-const reference because the load call takes a mutable
// pointer; callers therefore pass a named string, which outlives the call.
bool loadBytes(CLectio& reader, std::string& bytes, const std::wstring& password = L"") {
  return reader.LoadFromMemory(reinterpret_cast<unsigned char*>(bytes.data()),
                               static_cast<unsigned>(bytes.size()), L"", password, password);
}

TEST(CLectioSettings, TwoReadersHoldTheSettingsTogether) {
  // A reader left alive by an earlier test would fail here, and would also upset the holder count
  // below.
  ASSERT_EQ(globalSettings, nullptr);
  auto first = std::make_unique<CLectio>(nullptr);
  // Kept aside to show that the second reader joins the same object rather than putting a new one
  // in its place.
  GlobalSettings* shared = globalSettings;
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(shared->getErrQuiet());
  auto second = std::make_unique<CLectio>(nullptr);
  EXPECT_EQ(globalSettings, shared);
  EXPECT_EQ(ReaderSettings::holders(), 2);
  first.reset();
  // The second reader still reads with the settings in place.
  EXPECT_EQ(globalSettings, shared);
  std::string pdf = onePage("<< /Title (T) >>");
  EXPECT_TRUE(loadBytes(*second, pdf));
  EXPECT_EQ(second->GetPagesCount(), 1);
  second.reset();
  // The last holder takes the settings away: the count goes 2, 1, 0, and the pointer turns null
  // only at 0.
  EXPECT_EQ(globalSettings, nullptr);
  EXPECT_EQ(ReaderSettings::holders(), 0);
}

TEST(CLectioLoad, FailuresKeepTheirCodeAndLeaveNoDocument) {
  kel_test::TempFolder dir;
  std::string plain = onePage("");
  const auto fixtures = readertest::qpdfFixtures(dir.Path(), plain);
  CLectio reader(nullptr);
  EXPECT_EQ(reader.GetError(), 0);
  EXPECT_FALSE(reader.LoadFromFile(wide(fs::path(dir.Path()) / "missing.pdf")));
  EXPECT_EQ(reader.GetError(), Lectio::pdfErrorOpenFile);
  EXPECT_EQ(reader.GetPagesCount(), 0);
  // For bytes that are no PDF the test asks only for some error code, not for a particular one.
  std::string garbage = "this is no PDF at all";
  EXPECT_FALSE(loadBytes(reader, garbage));
  EXPECT_NE(reader.GetError(), 0);
  for (const auto& f : fixtures) {
    // Fixtures without a user password open with none given, so they cannot show the refusal.
    if (f.userPassword.empty()) continue;
    SCOPED_TRACE(f.name);
    EXPECT_FALSE(reader.LoadFromFile(wide(f.path)));
    EXPECT_EQ(reader.GetError(), Lectio::pdfErrorEncrypted);
    EXPECT_EQ(reader.GetPagesCount(), 0);
    EXPECT_FALSE(reader.LoadFromFile(wide(f.path), L"", L"wrong", L"wrong"));
    EXPECT_EQ(reader.GetError(), Lectio::pdfErrorEncrypted);
    // The same reader has just failed twice on this file; a good load must clear the old error
    // code as well as open the document.
    EXPECT_TRUE(reader.LoadFromFile(wide(f.path), L"", L"user", L"user"));
    EXPECT_EQ(reader.GetError(), 0);
    EXPECT_EQ(reader.GetPagesCount(), 1);
    // The owner password opens it with every permission.
    EXPECT_TRUE(reader.LoadFromFile(wide(f.path), L"", L"owner", L"owner"));
    EXPECT_EQ(reader.GetPermissions(), 28);
    // A closed reader must answer as one that never loaded: zero pages and version 0, not the
    // values of the document it held.
    reader.Close();
    EXPECT_EQ(reader.GetPagesCount(), 0);
    EXPECT_EQ(reader.GetVersion(), 0);
  }
}

// Passwords outside ASCII, as qpdf encrypts with them: revisions 2 to 4 hash them in
// PDFDocEncoding, revision 6 in UTF-8 after SASLprep. Both open the file; another does not.
TEST(CLectioLoad, NonAsciiPasswordsOpenEveryRevision) {
  kel_test::TempFolder dir;
  const fs::path plain = fs::path(dir.Path()) / "plain.pdf";
  {
    std::ofstream(plain, std::ios::binary) << onePage("");
  }
  // Both words hold a letter that is one byte in PDFDocEncoding and two in UTF-8 (U+00EF is EF
  // against C3 AF), so a reader using one coding for every revision fails some of the files.
  const std::wstring user = L"na\u00EFve", owner = L"caf\u00E8";
  // These make revision 2, revision 3 (RC4), revision 4 (AES) and revision 6 in turn.
  for (const char* options : {"40", "128 --use-aes=n", "128 --use-aes=y", "256"}) {
    SCOPED_TRACE(options);
    const fs::path file = fs::path(dir.Path()) / "locked.pdf";
    // The weak-crypto switch is for the RC4 files, which newer qpdf releases do not write without
    // it. The passwords are quoted for the shell and given as UTF-8.
    const auto made = kel_test::RunCommand(
        "qpdf --allow-weak-crypto --encrypt '" + utf8(user) + "' '" + utf8(owner) + "' " +
        options + " -- " + plain.string() + " " + file.string() + " 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    CLectio reader(nullptr);
    EXPECT_TRUE(reader.LoadFromFile(wide(file), L"", user, user)) << reader.GetError();
    EXPECT_EQ(reader.GetPagesCount(), 1);
    EXPECT_TRUE(reader.LoadFromFile(wide(file), L"", owner, owner)) << reader.GetError();
    EXPECT_EQ(reader.GetPermissions(), 28);
    // Differs from the user password only by the diaeresis, so dropping or folding accents would
    // show up as a wrong success.
    EXPECT_FALSE(reader.LoadFromFile(wide(file), L"", L"naive", L"naive"));
    EXPECT_EQ(reader.GetError(), Lectio::pdfErrorEncrypted);
  }
}

// mutool's drawing of page 1 at 72 dpi as PPM bytes, empty when it draws nothing.
std::string mutoolPage(const fs::path& pdf, const fs::path& ppm) {
  // The callers reuse one output path; without this, a failed drawing would leave the previous
  // picture to be read as the new one.
  fs::remove(ppm);
  // The exit code is not looked at: whether the picture file exists decides the answer.
  kel_test::RunCommand("mutool draw -q -r 72 -o '" + ppm.string() + "' '" + pdf.string() +
                       "' 1 >/dev/null 2>&1");
  return fs::exists(ppm) ? readertest::readFile(ppm) : std::string();
}

// Our pixels of page 1 at 200 x 100, empty when the file does not load.
std::string ourPage(std::string bytes) {
  CLectio reader(nullptr);
  if (!loadBytes(reader, bytes)) return {};
  // The caller owns the returned array. At four bytes a pixel it holds 200 * 100 * 4 = 80000
  // bytes, copied into a string so that two drawings compare with ==.
  std::unique_ptr<unsigned char[]> pixels(reader.ConvertToPixels(0, 200, 100));
  return pixels ? std::string(reinterpret_cast<char*>(pixels.get()), 200 * 100 * 4) : "";
}

// One byte changed at a time in the compressed object stream that holds the catalog, the
// page tree, the page and 40 graphics states: wherever mutool still draws the page as it
// was, so do we.
TEST(CLectioLoad, OneChangedByteInAnObjectStreamKeepsThePageWhereMutoolDoes) {
  kel_test::TempFolder dir;
  std::string states, objects;
  // Names /E0 to /E39 point at objects 5 to 44, which is why the trailer says /Size 45. The page's
  // content selects none of these states, so damage confined to them need not change the picture.
  for (int i = 0; i < 40; ++i) {
    states += "/E" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
    objects += std::to_string(5 + i) + " 0 obj<</Type/ExtGState/CA 1/ca 1/LW " +
               std::to_string(i) + ">>endobj\n";
  }
  // Written without a cross-reference table, which qpdf rebuilds. The page content is itself a
  // stream, and a stream cannot lie inside an object stream, so the bytes changed below never
  // touch the drawing operators.
  const std::string raw =
      "%PDF-1.5\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
      "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Contents 4 0 R"
      "/Resources<</ExtGState<<" + states + ">>>>>>endobj\n"
      "4 0 obj<</Length 52>>stream\n1 0 0 rg 10 10 50 50 re f 0 0 1 rg 100 20 60 60 re f\n"
      "endstream endobj\n" + objects + "trailer<</Root 1 0 R/Size 45>>\n%%EOF\n";
  const fs::path rawFile = fs::path(dir.Path()) / "raw.pdf", good = fs::path(dir.Path()) / "good.pdf",
                 damaged = fs::path(dir.Path()) / "damaged.pdf", ppm = fs::path(dir.Path()) / "p.ppm";
  readertest::writeFile(rawFile, raw);
  // qpdf exits with a nonzero code when it only warns, as it does on rebuilding the table; the
  // checks on its output below decide whether it worked.
  readertest::run("qpdf --object-streams=generate " + rawFile.string() + " " + good.string() +
                  " || true");
  const std::string original = readertest::readFile(good);
  const size_t dict = original.find("/ObjStm");
  ASSERT_NE(dict, std::string::npos);
  // The 7 is the length of "stream\n", so the range starts at the first compressed byte and ends
  // before the closing keyword.
  const size_t from = original.find("stream\n", dict) + 7, to = original.find("endstream", from);
  ASSERT_LT(from, to);
  const std::string mutoolGood = mutoolPage(good, ppm), oursGood = ourPage(original);
  // Two empty pictures would compare equal, so both sound drawings must exist before damaged ones
  // are held against them.
  ASSERT_FALSE(mutoolGood.empty());
  ASSERT_FALSE(oursGood.empty());
  int judged = 0;
  std::string lost;
  // Every seventh byte is tried, as each try costs a run of mutool.
  for (size_t at = from; at < to; at += 7) {
    std::string bytes = original;
    // Flipping one bit guarantees a byte that differs from the original, which writing a fixed
    // value would not.
    bytes[at] = char(bytes[at] ^ 0x10);
    readertest::writeFile(damaged, bytes);
    // Where mutool loses or alters the page too, the damage counts as beyond repair and our result
    // is not judged.
    if (mutoolPage(damaged, ppm) != mutoolGood) continue;
    ++judged;
    // Offsets are gathered instead of failing at the first, so one run lists every byte that loses
    // the page.
    if (ourPage(bytes) != oursGood) lost += " " + std::to_string(at - from);
  }
  // Without this the test would pass when mutool survived no change at all and nothing had been
  // compared.
  EXPECT_GT(judged, 3);
  EXPECT_EQ(lost, "") << "changed bytes (from the stream's start) that lose the page";
}

TEST(CLectioPages, RotatedPagesExchangeWidthAndHeightAndIndexesAreChecked) {
  struct Case {
    int rotate;
    bool exchanged;
  };
  // Angles count modulo a full turn: -90 is 270 and 450 is 90, so both exchange the sides, while
  // 360 and -180 do not.
  const Case cases[] = {{90, true},  {270, true},   {-90, true}, {450, true},
                        {0, false},  {180, false},  {360, false}, {-180, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotate);
    // The crop box does not start at the origin: its size is 110 - 10 = 100 by 320 - 20 = 300, so
    // taking the far corner as the size would give 110 by 320.
    std::string pdf = onePage("", "", "/CropBox [10 20 110 320] /Rotate " + std::to_string(c.rotate));
    CLectio reader(nullptr);
    ASSERT_TRUE(loadBytes(reader, pdf));
    double w = 0, h = 0, dx = 0, dy = 0;
    reader.GetPageInfo(0, &w, &h, &dx, &dy);
    EXPECT_EQ(w, c.exchanged ? 300 : 100);
    EXPECT_EQ(h, c.exchanged ? 100 : 300);
    EXPECT_EQ(dx, 72);
    EXPECT_EQ(dy, 72);
    // The document has one page, so 1 is the first index past the end.
    for (int page : {-1, 1, 1000000}) {
      double untouched = -5;
      // One variable stands for all four results, so a write through any of the pointers shows.
      reader.GetPageInfo(page, &untouched, &untouched, &untouched, &untouched);
      EXPECT_EQ(untouched, -5) << page;
      // The renderer is null, so the index has to be refused before the renderer is used; coming
      // back from the call is the whole check.
      reader.DrawPageOnRenderer(nullptr, page, nullptr);
    }
  }
}

TEST(CLectioTempFolder, NamesTheFirstFreeFolderAndRemovesTheLastOne) {
  kel_test::TempFolder dir;
  const fs::path root(dir.Path());
  // With the plain name and _1 taken, the first free name is _2.
  fs::create_directory(root / "pdftemp");
  fs::create_directory(root / "pdftemp_1");
  {
    CLectio reader(nullptr);
    reader.SetTempDirectory(wide(root));
    // The path is compared as text, so the doubled slash before the folder's name is part of what
    // is expected.
    EXPECT_EQ(reader.GetTempDirectory(), wide(root) + L"//pdftemp_2");
    EXPECT_TRUE(fs::is_directory(root / "pdftemp_2"));
    // The shared settings must name the same folder as the reader does.
    EXPECT_EQ(utf8(reader.GetTempDirectory()),
              globalSettings ? utf8(globalSettings->getTempFolder()) : "");
    // An empty path gives up the folder: the name is cleared and the directory removed from disk.
    reader.SetTempDirectory(L"");
    EXPECT_EQ(reader.GetTempDirectory(), L"");
    EXPECT_FALSE(fs::exists(root / "pdftemp_2"));
    // A memory load makes none; a file load makes one under the temporary folder.
    std::string pdf = onePage("");
    ASSERT_TRUE(loadBytes(reader, pdf));
    EXPECT_EQ(reader.GetTempDirectory(), L"");
    readertest::writeFile(root / "one.pdf", pdf);
    const std::string savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    // Set before the load, since that is when the folder is made. The old value is put back
    // straight after, with an empty one treated as unset.
    setenv("TMPDIR", dir.Path().c_str(), 1);
    ASSERT_TRUE(reader.LoadFromFile(wide(root / "one.pdf")));
    if (savedTmp.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", savedTmp.c_str(), 1);
    // The number 2 is free again because the earlier folder was removed, so the search ends at the
    // same name.
    EXPECT_EQ(reader.GetTempDirectory(), wide(root) + L"//pdftemp_2");
    EXPECT_TRUE(fs::is_directory(root / "pdftemp_2"));
  }
  // The reader removes its folder when it goes, and only that one.
  EXPECT_FALSE(fs::exists(root / "pdftemp_2"));
  EXPECT_TRUE(fs::is_directory(root / "pdftemp_1"));
}

TEST(CLectioInfo, WritesTheMembersInOrderWithJsonEscapes) {
  struct Case {
    const char* name;
    std::string info;
    std::string catalogExtra;
    std::string pageExtra;
    std::wstring expected;
  };
  // Page sizes are in hundredths of a point, after rotation: 612 x 792 turned by 90 gives a width
  // of 79200 and a height of 61200. Entries the file lacks are left out, and so is the
  // modification date that has no time of day. A tagged file marked as suspect counts as untagged.
  const Case cases[] = {
      {"title only", "<< /Title (Report) >>", "", "",
       L"{\"Title\":\"Report\",\"Version\":1.7,\"PageWidth\":59500,\"PageHeight\":84200,"
       L"\"NumberOfPages\":1,\"FastWebView\":false,\"Tagged\":false}"},
      {"quote, backslash and control",
       "<< /Title (say \\\"hi\\\" \\\\ now\\n) /Author <FEFF00E9004100D8> /Producer (P) >>", "", "",
       L"{\"Title\":\"say \\\"hi\\\" \\\\ now\\u000a\",\"Author\":\"\u00e9A\u00d8\","
       L"\"Producer\":\"P\",\"Version\":1.7,\"PageWidth\":59500,\"PageHeight\":84200,"
       L"\"NumberOfPages\":1,\"FastWebView\":false,\"Tagged\":false}"},
      {"dates", "<< /CreationDate (D:20230115123456+03'00') /ModDate (D:20230115) >>", "", "",
       L"{\"CreationDate\":\"2023-01-15T12:34:56.000+03:00\",\"Version\":1.7,"
       L"\"PageWidth\":59500,\"PageHeight\":84200,\"NumberOfPages\":1,\"FastWebView\":false,"
       L"\"Tagged\":false}"},
      {"tagged", "", "/MarkInfo << /Marked true >>", "/MediaBox [0 0 612 792] /Rotate 90",
       L"{\"Version\":1.7,\"PageWidth\":79200,\"PageHeight\":61200,\"NumberOfPages\":1,"
       L"\"FastWebView\":false,\"Tagged\":true}"},
      {"suspects", "", "/MarkInfo << /Marked true /Suspects true >>", "",
       L"{\"Version\":1.7,\"PageWidth\":59500,\"PageHeight\":84200,\"NumberOfPages\":1,"
       L"\"FastWebView\":false,\"Tagged\":false}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pdf = onePage(c.info, c.catalogExtra, c.pageExtra);
    CLectio reader(nullptr);
    ASSERT_TRUE(loadBytes(reader, pdf));
    EXPECT_EQ(reader.GetInfo(), c.expected);
  }
  // With no document the answer is an empty string, not an empty JSON object.
  CLectio empty(nullptr);
  EXPECT_EQ(empty.GetInfo(), L"");
}

TEST(CLectioInfo, VersionTwoAndTheLinearizationLength) {
  std::string pdf = onePage("");
  // Overwrites the digits after "%PDF-" with as many characters, so the byte offsets in the file
  // stay right.
  pdf.replace(5, 3, "2.0");
  CLectio reader(nullptr);
  ASSERT_TRUE(loadBytes(reader, pdf));
  // The comma in the sought text pins the number as 2.0; a plain 2 would not match.
  EXPECT_NE(reader.GetInfo().find(L"\"Version\":2.0,"), std::wstring::npos);

  kel_test::TempFolder dir;
  const auto fixtures = readertest::qpdfFixtures(dir.Path(), onePage("<< /Title (L) >>"));
  // Relies on the linearized file being second in the fixture list; reordering that list would
  // break this test.
  const fs::path linearized = fixtures[1].path;
  ASSERT_TRUE(reader.LoadFromFile(wide(linearized)));
  EXPECT_NE(reader.GetInfo().find(L"\"FastWebView\":true"), std::wstring::npos);
  // One byte more than the linearization dictionary says: not fast web view.
  std::string longer = readertest::readFile(linearized) + "\n";
  readertest::writeFile(fs::path(dir.Path()) / "longer.pdf", longer);
  ASSERT_TRUE(reader.LoadFromFile(wide(fs::path(dir.Path()) / "longer.pdf")));
  EXPECT_NE(reader.GetInfo().find(L"\"FastWebView\":false"), std::wstring::npos);
}

// mutool (pages, version, encryption), qpdf (permissions) and pikepdf (the decoded
// text entries) judge the information of the qpdf-made fixtures and Debian's manuals.
TEST(CLectioInfo, AgreesWithMutoolQpdfAndPikepdf) {
  kel_test::TempFolder dir;
  const std::string titled = onePage(
      "<< /Title <FEFF004C00E9007400740072006500200031> /Creator (Kel \\(test\\)) "
      "/Producer (qpdf fixture) >>");
  std::vector<std::pair<fs::path, std::string>> files;
  for (const auto& f : readertest::qpdfFixtures(dir.Path(), titled))
    files.emplace_back(f.path, f.userPassword);
  const fs::path manuals = fs::path(dir.Path()) / "manuals";
  fs::create_directory(manuals);
  for (const fs::path& m : readertest::debianManuals(manuals)) files.emplace_back(m, "");
  // Keeps the comparison from passing on a handful of files when the fixtures or manuals are not
  // found.
  ASSERT_GE(files.size(), 8u);
  int agreed = 0;
  for (const auto& [path, password] : files) {
    SCOPED_TRACE(path.string());
    CLectio reader(nullptr);
    // Widens byte by byte, which is right for ASCII passwords only.
    const std::wstring pw(password.begin(), password.end());
    ASSERT_TRUE(reader.LoadFromFile(wide(path), L"", pw, pw));
    const fs::path json = fs::path(dir.Path()) / "ours.json";
    readertest::writeFile(json, utf8(reader.GetInfo()));
    // The script gets the file, its password, our JSON and our permission value, and prints
    // exactly "agree" and a newline when all is well; any other output becomes the failure
    // message.
    const std::string verdict = readertest::run(
        "/usr/bin/python3 " KEL_SOURCE_DIR "/lectio/reader/tests/info_judge.py '" +
        path.string() + "' '" + password + "' " + json.string() + " " +
        std::to_string(reader.GetPermissions()));
    EXPECT_EQ(verdict, "agree\n");
    if (verdict == "agree\n") ++agreed;
  }
  // The count is only reported; the comparison in the loop is what fails the test.
  RecordProperty("agreed", agreed);
  std::printf("information agrees with the judges on %d of %zu files\n", agreed, files.size());
}

}  // namespace

namespace {

TEST(CLectioImages, ExtractsEveryPageImageUnderTheFileRoot) {
  kel_test::TempFolder dir;
  const fs::path root(dir.Path());
  // Both entries of the page list name object 3, so the document has two pages drawing one and the
  // same image.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /Contents 4 0 R "
      "/Resources << /XObject << /Im1 5 0 R >> >> >>",
      "<< /Length 28 >>\nstream\nq 10 0 0 10 0 0 cm /Im1 Do Q\nendstream",
      std::string("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                  "/BitsPerComponent 8 /Length 4 >>\nstream\n") +
          std::string("\x00\x40\x80\xff", 4) + "\nendstream",
  };
  std::string pdf = doctest::buildPdf(objects);
  CLectio reader(nullptr);
  EXPECT_FALSE(reader.ExtractAllImages(root.wstring().c_str(), L"img"));  // no document
  ASSERT_TRUE(loadBytes(reader, pdf));
  EXPECT_FALSE(reader.ExtractAllImages(L"", L"img"));
  // A folder without a closing slash gets one; one that ends in a backslash is used as
  // it stands (on Linux the backslash is part of the file name).
  ASSERT_TRUE(reader.ExtractAllImages(root.wstring().c_str(), L"img"));
  // A binary PGM: a header with the size and the top value 255, then the four grey samples as
  // stored. The length 4 is given because the first sample is a zero byte, which would otherwise
  // end the string at once.
  const std::string expected = std::string("P5\n2 2\n255\n") + std::string("\x00\x40\x80\xff", 4);
  EXPECT_EQ(readertest::readFile(root / "img-0000.pgm"), expected);
  // Numbering runs on across pages, and an image met again on a later page is written again.
  EXPECT_EQ(readertest::readFile(root / "img-0001.pgm"), expected);  // the second page
  ASSERT_TRUE(reader.ExtractAllImages((root.wstring() + L"/a\\").c_str(), L"img"));
  EXPECT_TRUE(fs::exists(root / "a\\img-0000.pgm"));
  // A null name counts as an empty one, leaving just the number with its dash.
  ASSERT_TRUE(reader.ExtractAllImages((root.wstring() + L"/").c_str(), nullptr));
  EXPECT_TRUE(fs::exists(root / "-0000.pgm"));
  // Images that cannot reach their files fail the extraction.
  EXPECT_FALSE(reader.ExtractAllImages((root.wstring() + L"/missing").c_str(), L"img"));
}

}  // namespace

// A FIFO with no writer or /dev/zero named like a PDF is refused soon with the usual failure to
// open, never waited on or read without end.
TEST(LectioLoading, RefusesAFifoAndADeviceNamedLikeAPdf) {
  using kel_test::SReaderCase;
  // Each call answers true when the file was not refused as it should be, so a correct reader
  // gives false in every case.
  const std::vector<SReaderCase> cases = {
      {"CLectio::LoadFromFile", "report.pdf",
       [](const std::string& path) {
         Lectio::CLectio reader(nullptr);
         return reader.LoadFromFile(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(path));
       }},
      // Refused as a file that cannot be opened, not as a damaged PDF.
      {"LectioDocument::open", "report.pdf",
       [](const std::string& path) {
         // Starts as no error, so an open that fails without setting a code also counts as a wrong
         // answer.
         lectio::OpenError error = lectio::OpenError::kNone;
         const bool opened = lectio::LectioDocument::open(path, "", "", &error) != nullptr;
         return opened || error != lectio::OpenError::kCannotOpenFile;
       }},
  };
  kel_test::ExpectNoDocumentsRefused(cases);
}
