#include "reader/EditingBridge.h"

#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <tessel/StringExt.h>

#include <lectio/Lectio.h>
#include <pictor/GrObjectPtr.h>
#include <pictor/IRenderer.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/PdfDict.h"
#include "core/XRefTable.h"
#include "document/tests/DocumentTestSupport.h"
#include "reader/tests/RecordingWriter.h"
#include "reader/tests/ReaderFixtures.h"
#include "RecordingRenderer.h"
#include "RendererFixture.h"

namespace {

namespace fs = std::filesystem;
using readertest::RecordingWriter;

std::unique_ptr<doctest::OpenedDocument> open(const std::vector<std::string>& objects,
                                              const std::string& trailerExtra = "") {
  auto opened = doctest::openBytes(doctest::buildPdf(objects, trailerExtra));
  EXPECT_TRUE(opened->doc->isOk());
  return opened;
}

TEST(EditingBridge, SignatureNumberIsOneBelowTheFirstFreeSigName) {
  struct Case {
    const char* fields;
    int expected;
  };
  const Case cases[] = {
      {"", 0},
      {"/AcroForm << /Fields [4 0 R 5 0 R] >>", 2},   // Sig1, Sig2: Sig3 is free
      {"/AcroForm << /Fields [6 0 R 7 0 R 8 0 R] >>", 6},  // Sig4..Sig6
      {"/AcroForm << /Fields [] >>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    auto objects = doctest::catalogAndPages("<< /Type /Pages /Kids [] /Count 0 >>", c.fields);
    objects.push_back("<< /Type /Catalog >>");  // 3: unused
    for (int n = 1; n <= 2; ++n) objects.push_back("<< /FT /Sig /T (Sig" + std::to_string(n) + ") >>");
    for (int n = 4; n <= 6; ++n) objects.push_back("<< /FT /Sig /T (Sig" + std::to_string(n) + ") >>");
    auto opened = open(objects);
    EXPECT_EQ(Lectio::SignatureNumber(opened->doc.get()), c.expected);
  }
}

// New objects are numbered above the file's dangling references too (in a dictionary, an
// array, a stream's dictionary, an object stream), not only above the objects it holds.
TEST(EditingBridge, NewObjectsAreNumberedAboveEveryReferenceOfTheFile) {
  struct Case {
    const char* name;
    const char* page;
    int expected;
  };
  const Case cases[] = {
      {"none dangling", "<< /Type /Page /Parent 2 0 R >>", 4},
      {"in the page", "<< /Type /Page /Parent 2 0 R /Annots [99 0 R] >>", 100},
      {"deep", "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /X [[41 0 R]] >> >> >>", 42},
      {"in a stream", "<< /Length 0 /Foo 77 0 R >>\nstream\n\nendstream", 78},
      {"beyond PDF's bound", "<< /Type /Page /Parent 2 0 R /A 9999999 0 R >>", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto objects = doctest::catalogAndPages("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    objects.push_back(c.page);
    for (bool packed : {false, true}) {
      if (packed && std::string(c.page).find("stream") != std::string::npos) continue;
      auto opened = doctest::openBytes(packed ? doctest::buildPdfWithObjectStreams(objects, 2)
                                              : doctest::buildPdf(objects));
      XRefTable* xref = opened->doc->getXRef();
      ASSERT_TRUE(xref);
      EXPECT_EQ(Lectio::FirstNewObjectNumber(xref),
                std::max(c.expected, xref->getLastObjectNumber() + 1));
      if (packed) continue;
      RecordingWriter writer;
      ASSERT_TRUE(Lectio::StartEditing(opened->doc.get(), writer, L"/x/out.pdf", L""));
      EXPECT_EQ(writer.started.objectCount, c.expected);
    }
  }
}

// The names of the form's root fields reach the writer, decoded, so that new fields take others.
TEST(EditingBridge, StartReservesTheFormsRootFieldNames) {
  auto objects = doctest::catalogAndPages("<< /Type /Pages /Kids [] /Count 0 >>",
                                          "/AcroForm << /Fields [3 0 R 4 0 R 5 0 R] >>");
  objects.push_back("<< /FT /Tx /T (A) /Kids [5 0 R] >>");
  objects.push_back("<< /FT /Btn /T <FEFF00E9> >>");
  objects.push_back("<< /FT /Tx >>");
  auto opened = open(objects);
  RecordingWriter writer;
  ASSERT_TRUE(Lectio::StartEditing(opened->doc.get(), writer, L"/x/out.pdf", L""));
  EXPECT_EQ(writer.fieldNames, (std::vector<std::wstring>{L"A", L"\u00e9"}));
}

TEST(EditingBridge, StartSendsTheCatalogThenThePageTreeDepthFirst) {
  auto objects = doctest::catalogAndPages(
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "/Direct << /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objects.push_back("<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 2 0 R] /Count 1 >>");  // a cycle back
  objects.push_back("<< /Type /Page /Parent 2 0 R >>");
  objects.push_back("<< /Type /Page /Parent 3 0 R >>");
  auto opened = open(objects);
  RecordingWriter writer;
  ASSERT_TRUE(Lectio::StartEditing(opened->doc.get(), writer, L"/x/out.pdf", L"pw"));
  EXPECT_EQ(writer.started.path, L"/x/out.pdf");
  EXPECT_EQ(writer.started.catalog,
            L"<Catalog num=\"1\" gen=\"0\" type=\"Dict\"><Type type=\"Name\" num=\"Catalog\">"
            L"</Type><Pages type=\"Ref\" gen=\"0\" num=\"2\"></Pages><Direct type=\"Dict\">"
            L"<Type type=\"Name\" num=\"Pages\"></Type><Kids type=\"Array\"><item type=\"Ref\" "
            L"gen=\"0\" num=\"3\"></item></Kids><Count type=\"Int\" num=\"1\"></Count></Direct>"
            L"</Catalog>");
  EXPECT_EQ(writer.started.catalogNumber, 1);
  EXPECT_EQ(writer.started.objectCount, 6);
  EXPECT_EQ(writer.started.offset, opened->doc->getXRef()->getLastXRefPosition());
  EXPECT_EQ(writer.started.encrypt, L"");
  EXPECT_EQ(writer.started.algorithm, -1);
  EXPECT_EQ(writer.started.signature, 0);
  EXPECT_EQ(writer.started.password, L"pw");
  EXPECT_EQ(writer.treeNumbers, (std::vector<int>{2, 3}));
  ASSERT_EQ(writer.trees.size(), 2u);
  EXPECT_EQ(writer.trees[1].rfind(L"<PageTree num=\"3\" gen=\"0\" type=\"Dict\">", 0), 0u);

  // A page-tree node given directly, not by reference, sends no tree text.
  PdfObject catalog, direct;
  XRefTable* xref = opened->doc->getXRef();
  xref->fetch(1, 0, &catalog);
  catalog.getDict()->lookupRaw("Direct", &direct);
  RecordingWriter second;
  ASSERT_TRUE(direct.isDict());
  Lectio::SendPageTreeToWriter(xref, second, direct);
  direct.free();
  catalog.free();
  EXPECT_TRUE(second.trees.empty());
}

// The form's DR goes in place with its categories, like a page's Resources: the writer adds
// the fonts of new fields to it and must keep the ones the file's fields name.
TEST(EditingBridge, TheFormsResourcesAreSentInPlace) {
  auto objects = doctest::catalogAndPages("<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                          "/AcroForm 4 0 R");
  objects.push_back("<< /Type /Page /Parent 2 0 R >>");
  objects.push_back("<< /Fields [] /DR 5 0 R >>");
  objects.push_back("<< /Font 6 0 R >>");
  objects.push_back("<< /Helv 7 0 R >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  auto opened = open(objects);
  RecordingWriter writer;
  ASSERT_TRUE(Lectio::StartEditing(opened->doc.get(), writer, L"/x/out.pdf", L""));
  EXPECT_NE(writer.started.catalog.find(
                L"<AcroForm type=\"Dict\"><Fields type=\"Array\"></Fields><DR type=\"Dict\">"
                L"<Font type=\"Dict\"><Helv type=\"Ref\" gen=\"0\" num=\"7\"></Helv></Font></DR>"
                L"</AcroForm>"),
            std::wstring::npos)
      << NSStringExt::WideToUtf8(writer.started.catalog);
}

TEST(EditingBridge, EncryptedFilesSendTheEncryptDictionaryWithTheIdInside) {
  kel_test::TempFolder dir;
  const auto fixtures = readertest::qpdfFixtures(dir.Path(), readertest::onePage(""));
  struct Case {
    const char* name;
    int algorithm;
  };
  for (const Case& c : {Case{"aes256", 2}, Case{"rc4-128", 0}, Case{"rc4-40", 0}}) {
    SCOPED_TRACE(c.name);
    for (const auto& f : fixtures) {
      if (f.name != c.name) continue;
      auto opened = doctest::openFile(f.path.string(), f.userPassword.c_str());
      ASSERT_TRUE(opened->doc->isOk());
      int algorithm = -2;
      const std::wstring text = Lectio::EncryptionText(opened->doc->getXRef(), &algorithm);
      EXPECT_EQ(algorithm, c.algorithm);
      EXPECT_EQ(text.rfind(L"<Encrypt type=\"Dict\">", 0), 0u);
      const size_t id = text.find(L"<ID type=\"Binary\" num=\"16\">");
      ASSERT_NE(id, std::wstring::npos);
      EXPECT_EQ(text.substr(text.size() - 15), L"</ID></Encrypt>");
    }
  }
}

TEST(EditingBridge, PagesAndCloseHandTheirObjects) {
  auto objects = doctest::catalogAndPages("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R /Rotate 90 >>");
  objects.push_back("<< /Title (Doc) >>");
  auto opened = open(objects, "/Info 4 0 R");
  RecordingWriter writer;
  EXPECT_FALSE(Lectio::EditPageThrough(opened->doc.get(), writer, 0));  // no page ref
  writer.pageRef = {4, 0};  // not a page, but a dictionary all the same
  EXPECT_TRUE(Lectio::EditPageThrough(opened->doc.get(), writer, 0));
  writer.pageRef = {3, 0};
  EXPECT_TRUE(Lectio::EditPageThrough(opened->doc.get(), writer, 0));
  EXPECT_NE(writer.editedPage.find(L"<Rotate type=\"Int\" num=\"90\"></Rotate>"),
            std::wstring::npos);
  writer.pageRef = {9, 0};  // no such object
  EXPECT_FALSE(Lectio::EditPageThrough(opened->doc.get(), writer, 0));
  EXPECT_TRUE(Lectio::CloseEditing(opened->doc.get(), writer));
  EXPECT_EQ(writer.trailer.rfind(L"<Trailer type=\"Dict\"><Size type=\"Int\" num=\"5\">", 0), 0u);
  EXPECT_EQ(writer.info, L"<Info type=\"Dict\"><Title type=\"String\" num=\"Doc\"></Title></Info>");
}

// The text the bridge hands for editing page 3 0 R, whose dictionary is `page`, followed by
// objects 4, 5, ...
std::wstring EditedPageText(const std::string& page, const std::vector<std::string>& more) {
  auto objects = doctest::catalogAndPages("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objects.push_back(page);
  objects.insert(objects.end(), more.begin(), more.end());
  auto opened = open(objects);
  RecordingWriter writer;
  writer.pageRef = {3, 0};
  EXPECT_TRUE(Lectio::EditPageThrough(opened->doc.get(), writer, 0));
  return writer.editedPage;
}

// A page's annotation list held by reference goes in place: the writer adds new links and
// widgets to it, and must not replace the page's own annotations.
TEST(EditingBridge, APagesAnnotationListIsSentInPlace) {
  const std::wstring page =
      EditedPageText("<< /Type /Page /Parent 2 0 R /Annots 4 0 R >>",
                     {"[5 0 R]", "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>"});
  EXPECT_NE(page.find(L"<Annots type=\"Array\"><item type=\"Ref\" gen=\"0\" num=\"5\">"
                      L"</item></Annots>"),
            std::wstring::npos)
      << NSStringExt::WideToUtf8(page);
}

// Values the writer reads or extends go in place when the page holds them by reference: a
// Contents array (a single stream stays a reference) and the rotation.
TEST(EditingBridge, APagesContentsArrayAndRotationAreSentInPlace) {
  const std::string stream = "<< /Length 0 >>\nstream\n\nendstream";
  const struct {
    const char* name;
    std::vector<std::string> objects;  // 4, 5, ...
    const wchar_t* expected;
  } cases[] = {
      {"array", {"[5 0 R]", stream},
       L"<Contents type=\"Array\"><item type=\"Ref\" gen=\"0\" num=\"5\"></item></Contents>"},
      {"stream", {stream, "null"}, L"<Contents type=\"Ref\" gen=\"0\" num=\"4\"></Contents>"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<std::string> more = test.objects;
    more.push_back("90");
    const std::wstring page = EditedPageText(
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Rotate 6 0 R >>", more);
    EXPECT_NE(page.find(test.expected), std::wstring::npos) << NSStringExt::WideToUtf8(page);
    EXPECT_NE(page.find(L"<Rotate type=\"Int\" num=\"90\"></Rotate>"), std::wstring::npos);
  }
}

// Resources that lead back to themselves (each entry's object holding the Resources again)
// are written once each: written again in place at every level they would double 64 times.
TEST(EditingBridge, LoopingResourcesAreWrittenOnce) {
  auto objects = doctest::catalogAndPages("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R /Resources 4 0 R >>");
  objects.push_back("<< /A 5 0 R /B 5 0 R >>");
  objects.push_back("<< /Resources 4 0 R >>");
  auto opened = open(objects);
  RecordingWriter writer;
  writer.pageRef = {3, 0};
  ASSERT_TRUE(Lectio::EditPageThrough(opened->doc.get(), writer, 0));
  EXPECT_LT(writer.editedPage.size(), 1000u) << writer.editedPage.size();
  EXPECT_NE(writer.editedPage.find(L"<A type=\"Dict\"><Resources type=\"Ref\" gen=\"0\" "
                                   L"num=\"4\"></Resources></A><B type=\"Ref\" gen=\"0\" "
                                   L"num=\"5\"></B>"),
            std::wstring::npos)
      << std::string(writer.editedPage.begin(), writer.editedPage.end());
}

// The reader's own calls refuse what is not Scribo's renderer, even one claiming its type.
TEST(CLectioEditing, RefusesOtherRenderersEvenOfTheWritersType) {
  kel_test::TempFolder dir;
  const fs::path source = fs::path(dir.Path()) / "in.pdf";
  readertest::writeFile(source, readertest::onePage(""));
  Lectio::CLectio reader(nullptr);
  CRecordingRenderer other;  // get_Type answers 0
  EXPECT_FALSE(reader.EditPdf(&other, source.wstring()));  // no document yet
  ASSERT_TRUE(reader.LoadFromFile(source.wstring()));
  EXPECT_FALSE(reader.EditPdf(nullptr, source.wstring()));
  EXPECT_FALSE(reader.EditPdf(&other, source.wstring()));
  struct WriterType : CRecordingRenderer {
    long get_Type(long* type) override {
      *type = c_nPDFWriter;
      return 0;
    }
  };
  auto* writer = new WriterType;
  const fs::path copy = fs::path(dir.Path()) / "copy.pdf";
  EXPECT_FALSE(reader.EditPdf(writer, copy.wstring()));
  EXPECT_TRUE(fs::exists(copy));  // the destination was checked for writing
  EXPECT_FALSE(reader.EditPage(0));
  EXPECT_FALSE(reader.AddPage(0));
  EXPECT_FALSE(reader.DeletePage(0));
  EXPECT_FALSE(reader.EditClose());
  EXPECT_EQ(reader.GetPagesCount(), 1);  // the loaded document stays usable
  writer->Release();  // the reader keeps its own reference until it goes
}

// A 200 x 100 point page with a red square in its lower left.
const char kRedSquarePage[] =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Contents 4 0 R>>endobj\n"
    "4 0 obj<</Length 26>>stream\n1 0 0 rg 10 10 50 50 re f\nendstream endobj\n"
    "trailer<</Root 1 0 R/Size 5>>\n%%EOF\n";

// Loads `loaded` and edits it into `edited`, adding a page with a green square behind page 1
// through Scribo's renderer: the reader's page count afterwards, or -1 where a step failed.
int addGreenPage(const fs::path& loaded, const fs::path& edited) {
  const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
  Lectio::CLectio reader(nullptr);
  if (!reader.LoadFromFile(loaded.wstring()) ||
      !reader.EditPdf(renderer.get(), edited.wstring()) || !reader.AddPage(1))
    return -1;
  renderer->put_BrushColor1(0x00FF00);
  ScriboTest::FillRect(*renderer, 5, 5, 20, 20);
  return reader.EditClose() ? reader.GetPagesCount() : -1;
}

// An update into another file goes behind a copy of the loaded bytes: the loaded file
// stays as it was, and the new file is whole (qpdf checks it, mutool counts its pages).
TEST(CLectioEditing, EditsIntoAnotherFileBehindACopyOfTheLoadedBytes) {
  kel_test::TempFolder dir;
  const fs::path source = fs::path(dir.Path()) / "in.pdf";
  const fs::path edited = fs::path(dir.Path()) / "out.pdf";
  const fs::path raw = fs::path(dir.Path()) / "raw.pdf";
  readertest::writeFile(raw, kRedSquarePage);
  readertest::run("qpdf " + raw.string() + " " + source.string());
  const std::string original = readertest::readFile(source);
  readertest::writeFile(edited, "old contents of the destination");
  EXPECT_EQ(addGreenPage(source, edited), 1);  // the loaded file is still the one read
  EXPECT_EQ(readertest::readFile(source), original);
  EXPECT_EQ(readertest::readFile(edited).substr(0, original.size()), original);
  const std::string check = readertest::run("qpdf --check " + edited.string());
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  const std::string info = readertest::run("mutool info " + edited.string());
  EXPECT_NE(info.find("Pages: 2"), std::string::npos) << info;
}

// The loaded file under another name is still the loaded file: the update goes behind its
// bytes, never behind an emptied copy of them. The edit's result is judged by qpdf and mutool.
TEST(CLectioEditing, AnotherNameOfTheLoadedFileKeepsItsBytes) {
  enum class Spelling { Relative, SymbolicLink, HardLink };
  const struct {
    const char* name;
    Spelling spelling;
  } cases[] = {{"relative loaded, absolute edited", Spelling::Relative},
               {"symbolic link", Spelling::SymbolicLink},
               {"hard link", Spelling::HardLink}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    kel_test::TempFolder dir;
    const fs::path source = fs::path(dir.Path()) / "in.pdf";
    const fs::path raw = fs::path(dir.Path()) / "raw.pdf";
    readertest::writeFile(raw, kRedSquarePage);
    readertest::run("qpdf " + raw.string() + " " + source.string());
    const std::string original = readertest::readFile(source);
    fs::path loaded = source, edited = source;
    switch (test.spelling) {
      case Spelling::Relative:
        loaded = fs::relative(source);
        ASSERT_TRUE(loaded.is_relative());
        break;
      case Spelling::SymbolicLink:
        edited = fs::path(dir.Path()) / "link.pdf";
        fs::create_symlink(source, edited);
        break;
      case Spelling::HardLink:
        edited = fs::path(dir.Path()) / "hard.pdf";
        fs::create_hard_link(source, edited);
        break;
    }
    ASSERT_GT(addGreenPage(loaded, edited), 0);
    const std::string result = readertest::readFile(edited);
    EXPECT_GT(result.size(), original.size());
    EXPECT_EQ(result.substr(0, original.size()), original);
    // The loaded name holds the result too, or (a hard link the rename split) its old bytes.
    const std::string atSource = readertest::readFile(source);
    EXPECT_TRUE(atSource == result || atSource == original);
    EXPECT_EQ(fs::is_symlink(edited), test.spelling == Spelling::SymbolicLink);
    const std::string check = readertest::run("qpdf --check " + edited.string());
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    const std::string info = readertest::run("mutool info " + edited.string());
    EXPECT_NE(info.find("Pages: 2"), std::string::npos) << info;
  }
}

// An update that cannot be written is answered false, and the loaded file is left whole.
TEST(CLectioEditing, CloseAnswersFalseWhenTheUpdateCannotBeWritten) {
  kel_test::TempFolder dir;
  const fs::path source = fs::path(dir.Path()) / "in.pdf";
  const fs::path folder = fs::path(dir.Path()) / "gone";
  const fs::path edited = folder / "out.pdf";
  const fs::path raw = fs::path(dir.Path()) / "raw.pdf";
  readertest::writeFile(raw, kRedSquarePage);
  readertest::run("qpdf " + raw.string() + " " + source.string());
  const std::string original = readertest::readFile(source);
  fs::create_directory(folder);
  const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
  Lectio::CLectio reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(source.wstring()));
  ASSERT_TRUE(reader.EditPdf(renderer.get(), edited.wstring()));
  ASSERT_TRUE(reader.AddPage(1));
  fs::remove_all(folder);
  EXPECT_FALSE(reader.EditClose());
  EXPECT_FALSE(fs::exists(edited));
  EXPECT_EQ(readertest::readFile(source), original);
  EXPECT_EQ(reader.GetPagesCount(), 1);
}

// The red, green and blue ("rrggbb") of a pixel of mutool's drawing of a page at 72 dpi
// ("none" outside it); the page's size goes to `size` ("WxH") when asked.
std::string MutoolPixel(const fs::path& file, int page, int x, int y, const std::string& folder,
                        const std::string& password = "", std::string* size = nullptr) {
  const fs::path ppm = fs::path(folder) / "page.ppm";
  readertest::run("mutool draw -q -r 72 -p '" + password + "' -o " + ppm.string() + " " +
                  file.string() + " " + std::to_string(page));
  const std::string bytes = readertest::readFile(ppm);
  int width = 0, height = 0, maxValue = 0, consumed = 0;
  if (sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &consumed) != 3)
    return "none";
  if (size) *size = std::to_string(width) + "x" + std::to_string(height);
  if (x >= width || y >= height) return "none";
  const size_t at = static_cast<size_t>(consumed) + 1 + (size_t(y) * width + x) * 3;
  if (at + 3 > bytes.size()) return "none";
  char text[8];
  snprintf(text, sizeof text, "%02x%02x%02x", uint8_t(bytes[at]), uint8_t(bytes[at + 1]),
           uint8_t(bytes[at + 2]));
  return text;
}

// Loads qpdf's copy of a one-page file, edits it in place through Scribo's renderer
// (a blue square on page 1, a green second page) and lets the outside tools judge it.
TEST(CLectioEditing, EditsThroughScribosRendererBehindTheOriginalBytes) {
  const std::string base = kRedSquarePage;
  struct Case {
    const char* name;
    const char* qpdfOptions;
    const char* password;
    bool passwordAtClose;  // else the edited file is read again with the edit's password
  };
  const Case cases[] = {
      {"plain", "", "", true},
      {"AES-256", "--encrypt u o 256 --", "u", true},
      {"AES-256-objstm-closed-without-password",
       "--object-streams=generate --encrypt u o 256 --", "u", false}};
  kel_test::TempFolder dir;
  const fs::path raw = fs::path(dir.Path()) / "raw.pdf";
  readertest::writeFile(raw, base);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path file = fs::path(dir.Path()) / (std::string(test.name) + ".pdf");
    const fs::path original = fs::path(dir.Path()) / (std::string(test.name) + "-orig.pdf");
    readertest::run("qpdf " + std::string(test.qpdfOptions) + " " + raw.string() + " " +
                    file.string());
    fs::copy_file(file, original, fs::copy_options::overwrite_existing);
    const std::wstring password = NSStringExt::Utf8ToWide(test.password);

    const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
    {
      Lectio::CLectio reader(nullptr);
      ASSERT_TRUE(reader.LoadFromFile(file.wstring(), L"", password, password));
      ASSERT_TRUE(reader.EditPdf(renderer.get(), file.wstring(), password));
      ASSERT_TRUE(reader.EditPage(0));
      renderer->put_BrushColor1(0xFF0000);  // BGR: blue
      ScriboTest::FillRect(*renderer, 30, 5, 10, 10);  // mm from the top left
      ASSERT_TRUE(reader.AddPage(1));
      renderer->put_BrushColor1(0x00FF00);
      ScriboTest::FillRect(*renderer, 5, 5, 20, 20);
      ASSERT_TRUE(reader.EditClose(test.passwordAtClose ? password : L""));
      // The reader reads the edited file again: the new page counts, the square draws.
      EXPECT_EQ(reader.GetPagesCount(), 2);
      double width = 0, height = 0, dpiX = 0, dpiY = 0;
      reader.GetPageInfo(1, &width, &height, &dpiX, &dpiY);
      EXPECT_GT(width, 0);
      std::unique_ptr<unsigned char[]> pixels(reader.ConvertToPixels(0, 200, 100));
      ASSERT_TRUE(pixels);
      const unsigned char* blue = &pixels[(20 * 200 + 90) * 4];  // blue, green, red, alpha
      EXPECT_EQ(blue[0] * 65536 + blue[1] * 256 + blue[2], 0xFF0000);
    }

    readertest::run("cmp -n " + std::to_string(fs::file_size(original)) + " " +
                    original.string() + " " + file.string());
    EXPECT_GT(fs::file_size(file), fs::file_size(original));
    const std::string check =
        readertest::run("qpdf --check --password='" + std::string(test.password) + "' " +
                        file.string());
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    const std::string info =
        readertest::run("mutool info -p '" + std::string(test.password) + "' " + file.string());
    EXPECT_NE(info.find("Pages: 2"), std::string::npos) << info;
    // Pixels of mutool's drawing at 72 dpi: page 1 keeps red, gains blue; page 2 is green.
    auto pixel = [&](int page, int x, int y) {
      return MutoolPixel(file, page, x, y, dir.Path(), test.password);
    };
    EXPECT_EQ(pixel(1, 20, 80), "ff0000");
    EXPECT_EQ(pixel(1, 90, 20), "0000ff");
    EXPECT_EQ(pixel(1, 150, 50), "ffffff");
    EXPECT_EQ(pixel(2, 30, 30), "00ff00");
  }
}

// The field the signing pass adds in one edit is a root field name to the next edit, also in
// an encrypted file whose updates end with cross-reference streams: the reader reads its
// name as pikepdf does, so a field of the next edit cannot repeat it.
TEST(CLectioEditing, TheSigningPassesFieldNameIsReservedInTheNextEdit) {
  kel_test::TempFolder dir;
  const fs::path raw = fs::path(dir.Path()) / "raw.pdf";
  const fs::path file = fs::path(dir.Path()) / "signed.pdf";
  readertest::writeFile(raw, kRedSquarePage);
  readertest::run("qpdf --object-streams=generate --encrypt u o 256 -- " + raw.string() + " " +
                  file.string());
  {
    const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
    Lectio::CLectio reader(nullptr);
    ASSERT_TRUE(reader.LoadFromFile(file.wstring(), L"", L"u", L"u"));
    ASSERT_TRUE(reader.EditPdf(renderer.get(), file.wstring(), L"u"));
    ASSERT_TRUE(reader.EditPage(0));
    renderer->Sign(5, 5, 40, 15, L"", nullptr);  // an unsigned field named by the pass
    ASSERT_TRUE(reader.EditClose(L"u"));
  }
  const std::string names =
      "import pikepdf,sys\n"
      "pdf = pikepdf.open(sys.argv[1], password='u')\n"
      "print(sorted(str(f.T) for f in pdf.Root.AcroForm.Fields))\n";
  EXPECT_EQ(readertest::run("/usr/bin/python3 -c \"" + names + "\" " + file.string()),
            "['Sig1']\n");
  auto opened = doctest::openFile(file.string(), "u");
  ASSERT_TRUE(opened->doc->isOk());
  EXPECT_EQ(Lectio::SignatureNumber(opened->doc.get()), 1);
  RecordingWriter writer;
  ASSERT_TRUE(Lectio::StartEditing(opened->doc.get(), writer, file.wstring(), L"u"));
  EXPECT_EQ(writer.fieldNames, std::vector<std::wstring>{L"Sig1"});
}

// The objects of a 100 x 100 point file through doctest::buildPdf: `objects` follow the
// catalog and the root node (object 2, `rootBody`); qpdf --check judges the edited file.
fs::path WriteTree(const fs::path& file, const std::string& rootBody,
                   const std::vector<std::string>& objects, const std::string& catalogExtra = "") {
  std::vector<std::string> all = doctest::catalogAndPages(rootBody, catalogExtra);
  all.insert(all.end(), objects.begin(), objects.end());
  readertest::writeFile(file, doctest::buildPdf(all));
  return file;
}

std::string Square(const char* colour, int x, int y) {
  const std::string content =
      std::string(colour) + " rg " + std::to_string(x) + " " + std::to_string(y) + " 20 20 re f";
  return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
         "\nendstream";
}

// A file of the objects 1..n, each at the generation paired with it; the trailer's Root is
// "1 G R" with the catalog's generation.
std::string FileWithGenerations(const std::vector<std::pair<int, std::string>>& objects) {
  std::string out = "%PDF-1.7\n";
  std::string table = "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t i = 0; i < objects.size(); ++i) {
    char entry[24];
    snprintf(entry, sizeof entry, "%010zu %05d n \n", out.size(), objects[i].first);
    table += entry;
    out += std::to_string(i + 1) + " " + std::to_string(objects[i].first) + " obj\n" +
           objects[i].second + "\nendobj\n";
  }
  const size_t at = out.size();
  return out + table + "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 " + std::to_string(objects[0].first) + " R >>\nstartxref\n" +
         std::to_string(at) + "\n%%EOF\n";
}

// The signing pass writes the catalog and the signed page again at the generation they
// have: a page or catalog at generation 1 stays the one the tree and the trailer name.
TEST(CLectioEditing, TheSigningPassKeepsTheGenerationOfWhatItWritesAgain) {
  const struct {
    const char* name;
    int catalog, page;  // generations
  } cases[] = {{"page at generation 1", 0, 1}, {"catalog at generation 1", 1, 0}};
  kel_test::TempFolder dir;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path file = fs::path(dir.Path()) / "generation.pdf";
    const std::string page = std::to_string(test.page);
    readertest::writeFile(
        file, FileWithGenerations(
                  {{test.catalog, "<< /Type /Catalog /Pages 2 0 R >>"},
                   {0, "<< /Type /Pages /Kids [3 " + page + " R] /Count 1 /MediaBox [0 0 100 100] >>"},
                   {test.page, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"},
                   {0, Square("1 0 0", 10, 10)}}));
    {
      const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
      Lectio::CLectio reader(nullptr);
      ASSERT_TRUE(reader.LoadFromFile(file.wstring()));
      ASSERT_TRUE(reader.EditPdf(renderer.get(), file.wstring()));
      ASSERT_TRUE(reader.EditPage(0));
      renderer->Sign(5, 5, 40, 15, L"", nullptr);  // an unsigned field: the pass still writes
      ASSERT_TRUE(reader.EditClose());
    }
    const kel_test::CommandResult check = kel_test::RunCommand("qpdf --check " + file.string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(readertest::run("qpdf --show-npages " + file.string() + " 2>&1"), "1\n");
    EXPECT_EQ(MutoolPixel(file, 1, 20, 80, dir.Path()), "ff0000");
    // qpdf keeps an older generation of a number beside the newest: the signature's widget
    // and field are only seen where the tree and the trailer name what the pass wrote.
    const std::string seen =
        "import pikepdf,sys\n"
        "pdf = pikepdf.open(sys.argv[1])\n"
        "print(len(pdf.pages), len(pdf.pages[0].obj.get('/Annots', [])),"
        " len(pdf.Root.get('/AcroForm', {}).get('/Fields', [])))\n";
    EXPECT_EQ(readertest::run("/usr/bin/python3 -c \"" + seen + "\" " + file.string()), "1 1 1\n");
    Lectio::CLectio again(nullptr);
    ASSERT_TRUE(again.LoadFromFile(file.wstring()));
    EXPECT_EQ(again.GetPagesCount(), 1);
  }
}

// A form whose field list is an object of its own keeps its fields when the signing pass
// adds one: pikepdf finds the old field beside the new one.
TEST(CLectioEditing, AFieldListOfItsOwnKeepsItsFieldsWhenOneIsAdded) {
  kel_test::TempFolder dir;
  const fs::path file = WriteTree(
      fs::path(dir.Path()) / "fields.pdf", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [5 0 R] >>", "[5 0 R]",
       "<< /FT /Tx /T (Old) /Type /Annot /Subtype /Widget /Rect [10 10 60 30] /P 3 0 R >>"},
      "/AcroForm << /Fields 4 0 R >>");
  {
    const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
    Lectio::CLectio reader(nullptr);
    ASSERT_TRUE(reader.LoadFromFile(file.wstring()));
    ASSERT_TRUE(reader.EditPdf(renderer.get(), file.wstring()));
    ASSERT_TRUE(reader.EditPage(0));
    renderer->Sign(5, 5, 40, 15, L"", nullptr);
    ASSERT_TRUE(reader.EditClose());
  }
  const kel_test::CommandResult check = kel_test::RunCommand("qpdf --check " + file.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const std::string names =
      "import pikepdf,sys\n"
      "pdf = pikepdf.open(sys.argv[1])\n"
      "print(sorted(str(f.T)[:3] for f in pdf.Root.AcroForm.Fields))\n";
  EXPECT_EQ(readertest::run("/usr/bin/python3 -c \"" + names + "\" " + file.string()),
            "['Old', 'Sig']\n");
}

// A clip set on a visit to an edited page ends with the visit: a second visit to the page
// (at once, after another page, or in a later edit) draws outside it. The clip keeps a
// 5 mm square in the top left; the later visit fills points 100..120 by 10..30 from the top.
TEST(CLectioEditing, AClipOfOneVisitToAPageDoesNotCutTheNextVisit) {
  enum Between { kNothing, kAnotherPage, kAnotherEdit };
  const struct {
    const char* name;
    Between between;
  } cases[] = {{"the page again at once", kNothing},
               {"after a new page", kAnotherPage},
               {"in a second edit", kAnotherEdit}};
  kel_test::TempFolder dir;
  const fs::path raw = fs::path(dir.Path()) / "raw.pdf";
  const fs::path file = fs::path(dir.Path()) / "clip.pdf";
  readertest::writeFile(raw, kRedSquarePage);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    readertest::run("qpdf " + raw.string() + " " + file.string());
    Lectio::CLectio reader(nullptr);
    ASSERT_TRUE(reader.LoadFromFile(file.wstring()));
    NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
    ASSERT_TRUE(reader.EditPdf(renderer.get(), file.wstring()));
    ASSERT_TRUE(reader.EditPage(0));
    renderer->BeginCommand(c_nClipType);
    renderer->PathCommandStart();
    renderer->PathCommandMoveTo(0, 0);
    renderer->PathCommandLineTo(5, 0);
    renderer->PathCommandLineTo(5, 5);
    renderer->PathCommandLineTo(0, 5);
    renderer->PathCommandClose();
    renderer->EndCommand(c_nClipType);
    renderer->PathCommandEnd();
    if (test.between == kAnotherPage) ASSERT_TRUE(reader.AddPage(1));
    if (test.between == kAnotherEdit) {
      ASSERT_TRUE(reader.EditClose());
      renderer.reset(new CPdfRenderer(nullptr));
      ASSERT_TRUE(reader.EditPdf(renderer.get(), file.wstring()));
    }
    ASSERT_TRUE(reader.EditPage(0));
    renderer->put_BrushColor1(0xFF0000);  // BGR: blue
    ScriboTest::FillRect(*renderer, 100 * 25.4 / 72, 10 * 25.4 / 72, 20 * 25.4 / 72,
                         20 * 25.4 / 72);
    ASSERT_TRUE(reader.EditClose());
    EXPECT_EQ(MutoolPixel(file, 1, 110, 20, dir.Path()), "0000ff");
    EXPECT_EQ(MutoolPixel(file, 1, 20, 80, dir.Path()), "ff0000");  // the old square stays
  }
}

// Pages whose box, rotation and resources sit on the tree node, or whose box and resource
// categories are objects of their own: the edit draws where the page is (not on a 0 x 0 page)
// with its fill alpha, keeps the old content and its resources, and turns the page from the
// rotation it inherits.
TEST(CLectioEditing, InheritedIndirectAndRotatedPagesAreEditedInPlace) {
  const std::string content = "4 0 obj<</Length 32>>stream\n/E1 gs 1 0 0 rg 10 10 50 50 re f\n"
                              "endstream endobj\n";
  const std::string state = "5 0 obj<</Type/ExtGState/ca 1>>endobj\n";
  const std::string head = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n";
  const std::string tail = "trailer<</Root 1 0 R/Size 8>>\n%%EOF\n";
  struct Case {
    const char* name;
    std::string pdf;
    int rotate;  // the turn the edit adds
    const char* size;
    int redX, redY;  // a pixel of the old square
  };
  const Case cases[] = {
      {"inherited", head +
           "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1/MediaBox[0 0 200 100]"
           "/Resources<</ExtGState<</E1 5 0 R>>>>>>endobj\n"
           "3 0 obj<</Type/Page/Parent 2 0 R/Contents 4 0 R>>endobj\n" + content + state + tail,
       0, "200x100", 20, 80},
      {"indirect", head +
           "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox 6 0 R/Contents 4 0 R"
           "/Resources<</ExtGState 7 0 R>>>>endobj\n" + content + state +
           "6 0 obj[0 0 200 100]endobj\n7 0 obj<</E1 5 0 R>>endobj\n" + tail,
       0, "200x100", 20, 80},
      // Rotate 90 on the node, 90 more from the edit: the red square's corner near the lower
      // left is now near the top right.
      {"rotated", head +
           "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1/Rotate 90>>endobj\n"
           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Contents 4 0 R"
           "/Resources<</ExtGState<</E1 5 0 R>>>>>>endobj\n" + content + state + tail,
       90, "200x100", 180, 20},
  };
  kel_test::TempFolder dir;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path raw = fs::path(dir.Path()) / "raw.pdf";
    const fs::path file = fs::path(dir.Path()) / (std::string(test.name) + ".pdf");
    readertest::writeFile(raw, test.pdf);
    readertest::run("qpdf " + raw.string() + " " + file.string());
    const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
    {
      Lectio::CLectio reader(nullptr);
      ASSERT_TRUE(reader.LoadFromFile(file.wstring(), L"", L"", L""));
      ASSERT_TRUE(reader.EditPdf(renderer.get(), file.wstring(), L""));
      ASSERT_TRUE(reader.EditPage(0));
      double width = 0, height = 0;
      renderer->get_Width(&width);
      renderer->get_Height(&height);
      EXPECT_NEAR(width, 200 * 25.4 / 72, 1e-9);
      EXPECT_NEAR(height, 100 * 25.4 / 72, 1e-9);
      renderer->PageRotate(test.rotate);
      renderer->put_BrushColor1(0xFF0000);  // BGR: blue
      renderer->put_BrushAlpha1(128);
      ScriboTest::FillRect(*renderer, 100 * 25.4 / 72, 10 * 25.4 / 72, 20 * 25.4 / 72,
                           20 * 25.4 / 72);  // points 100..120 from the left, 10..30 from the top
      ASSERT_TRUE(reader.EditClose(L""));
    }
    const std::string check = readertest::run("qpdf --check " + file.string());
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    std::string size;
    EXPECT_EQ(MutoolPixel(file, 1, test.redX, test.redY, dir.Path(), "", &size), "ff0000");
    // Half-transparent blue over white, at the turned place for the rotated page.
    const int blueX = test.rotate ? 200 - 110 : 110, blueY = test.rotate ? 100 - 20 : 20;
    const std::string blue = MutoolPixel(file, 1, blueX, blueY, dir.Path());
    EXPECT_TRUE(blue == "7f7fff" || blue == "8080ff") << blue;
    EXPECT_EQ(size, test.size);
  }
}

// An edited page keeps the entries it did not change: keys that are no XML names and reals
// that five decimals would lose. qpdf's JSON of the edited file is the judge.
TEST(CLectioEditing, AnEditedPageKeepsOddKeysAndSmallReals) {
  kel_test::TempFolder dir;
  const fs::path raw = fs::path(dir.Path()) / "raw.pdf";
  const fs::path file = fs::path(dir.Path()) / "odd.pdf";
  readertest::writeFile(
      raw, "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
           "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/1st 1/A#20B 2/x:y 3"
           "/Sl#2Fash 4/Small 0.0000001/Third [-0.333333333]>>endobj\n"
           "trailer<</Root 1 0 R/Size 4>>\n%%EOF\n");
  readertest::run("qpdf " + raw.string() + " " + file.string() + " || true");
  const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
  {
    Lectio::CLectio reader(nullptr);
    ASSERT_TRUE(reader.LoadFromFile(file.wstring(), L"", L"", L""));
    ASSERT_TRUE(reader.EditPdf(renderer.get(), file.wstring(), L""));
    ASSERT_TRUE(reader.EditPage(0));
    ASSERT_TRUE(reader.EditClose(L""));
  }
  // The first page's entries as "key=value" lines, values as qpdf's JSON gives them.
  const std::string entries = readertest::run(
      "qpdf --json=2 --json-key=pages --json-key=qpdf " + file.string() +
      " | /usr/bin/python3 -c 'import json, sys\n"
      "d = json.load(sys.stdin); objects = d[\"qpdf\"][1]\n"
      "page = objects[\"obj:\" + d[\"pages\"][0][\"object\"]][\"value\"]\n"
      "for k in (\"/1st\", \"/A B\", \"/x:y\", \"/Sl/ash\", \"/Small\", \"/Third\"):\n"
      "  print(k + \"=\" + json.dumps(page.get(k)))'");
  EXPECT_EQ(entries,
            "/1st=1\n/A B=2\n/x:y=3\n/Sl/ash=4\n/Small=1e-07\n/Third=[-0.333333333]\n");
}

// Deletes the page at `index` through the reader and Scribo's renderer in one edit; the
// reader's page count after the edit, -1 when the edit did not close.
int DeleteThroughReader(const fs::path& file, int index) {
  const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
  Lectio::CLectio reader(nullptr);
  if (!reader.LoadFromFile(file.wstring()) || !reader.EditPdf(renderer.get(), file.wstring()))
    return -1;
  EXPECT_TRUE(reader.DeletePage(index));
  return reader.EditClose() ? reader.GetPagesCount() : -1;
}

// Page trees whose Kids hold entries that are no pages (a dangling reference to object 20,
// a reference back to the root): the reader numbers the pages without them, and deleting
// page i through the reader removes the page it shows as page i. Objects 3 to 5 are the red,
// green and blue pages (contents 6 to 8), 9 an inner node or nothing.
TEST(CLectioEditing, DeletesTheReadersPageFromDamagedPageTrees) {
  auto tree = [](const std::string& rootKids, const std::string& ninth) {
    std::vector<std::string> objects = doctest::catalogAndPages(
        "<< /Type /Pages /Kids [" + rootKids + "] /Count 3 /MediaBox [0 0 100 100] >>");
    const char* colours[] = {"1 0 0", "0 1 0", "0 0 1"};
    for (int i = 0; i < 3; ++i)
      objects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(6 + i) +
                        " 0 R >>");
    for (const char* colour : colours) {
      const std::string content = std::string(colour) + " rg 0 0 100 100 re f";
      objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                        content + "\nendstream");
    }
    objects.push_back(ninth);
    return doctest::buildPdf(objects);
  };
  const struct {
    const char* name;
    std::string pdf;
  } trees[] = {
      {"a dangling reference between pages", tree("3 0 R 20 0 R 4 0 R 5 0 R", "null")},
      {"a dangling reference in an inner node, the root again after it",
       tree("3 0 R 9 0 R 2 0 R",
            "<< /Type /Pages /Parent 2 0 R /Kids [20 0 R 4 0 R 5 0 R] /Count 2 >>")},
  };
  const char* colours[] = {"ff0000", "00ff00", "0000ff"};
  kel_test::TempFolder dir;
  for (const auto& t : trees) {
    for (int deleted = 0; deleted < 3; ++deleted) {
      SCOPED_TRACE(std::string(t.name) + ", page " + std::to_string(deleted));
      const fs::path file = fs::path(dir.Path()) / "tree.pdf";
      readertest::writeFile(file, t.pdf);
      const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
      {
        Lectio::CLectio reader(nullptr);
        ASSERT_TRUE(reader.LoadFromFile(file.wstring()));
        ASSERT_EQ(reader.GetPagesCount(), 3);
        ASSERT_TRUE(reader.EditPdf(renderer.get(), file.wstring()));
        EXPECT_TRUE(reader.DeletePage(deleted));
        ASSERT_TRUE(reader.EditClose());
        EXPECT_EQ(reader.GetPagesCount(), 2);
      }
      // The update's nodes keep only the pages: qpdf finds nothing to warn of.
      const kel_test::CommandResult check = kel_test::RunCommand("qpdf --check " + file.string());
      EXPECT_EQ(check.exitCode, 0) << check.output;
      const std::string info = readertest::run("mutool info " + file.string() + " 2>&1");
      EXPECT_NE(info.find("Pages: 2"), std::string::npos) << info;
      std::vector<std::string> left;
      for (int i = 0; i < 3; ++i)
        if (i != deleted) left.push_back(colours[i]);
      for (int page = 1; page <= 2; ++page)
        EXPECT_EQ(MutoolPixel(file, page, 50, 50, dir.Path()), left[size_t(page - 1)]);
    }
  }
}

// A node whose Count also counted an entry the reader skips (a dangling reference) reaches
// the update counting only its leaves: every reader then finds the pages the file claims.
TEST(CLectioEditing, ANodesCountOfSkippedEntriesBecomesItsLeaves) {
  const struct {
    const char* name;
    const char* rootKids;
    int rootCount;
    const char* ninth;
  } trees[] = {
      {"in the root", "3 0 R 20 0 R 4 0 R 5 0 R", 4, "null"},
      {"in an inner node", "3 0 R 9 0 R", 5,
       "<< /Type /Pages /Parent 2 0 R /Kids [20 0 R 4 0 R 5 0 R] /Count 3 >>"},
  };
  kel_test::TempFolder dir;
  for (const auto& t : trees) {
    SCOPED_TRACE(t.name);
    std::vector<std::string> objects = doctest::catalogAndPages(
        "<< /Type /Pages /Kids [" + std::string(t.rootKids) + "] /Count " +
        std::to_string(t.rootCount) + " /MediaBox [0 0 100 100] >>");
    for (int i = 0; i < 3; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R >>");
    for (int i = 0; i < 3; ++i) objects.push_back("null");
    objects.push_back(t.ninth);
    const fs::path file = fs::path(dir.Path()) / "count.pdf";
    readertest::writeFile(file, doctest::buildPdf(objects));
    EXPECT_EQ(DeleteThroughReader(file, 0), 2);
    const std::string info = readertest::run("mutool info " + file.string() + " 2>&1");
    EXPECT_NE(info.find("Pages: 2"), std::string::npos) << info;
    const std::string drawn =
        readertest::run("mutool draw -o /dev/null -F png " + file.string() + " 2>&1");
    EXPECT_EQ(drawn.find("cannot find page"), std::string::npos) << drawn;
  }
}

// Edits page 1 through the reader and Scribo's renderer, a blue square at points 40..60 from
// the left and 10..30 from the top; false where a step failed.
bool DrawBlueOnFirstPage(const fs::path& file) {
  const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
  Lectio::CLectio reader(nullptr);
  if (!reader.LoadFromFile(file.wstring()) || !reader.EditPdf(renderer.get(), file.wstring()) ||
      !reader.EditPage(0))
    return false;
  renderer->put_BrushColor1(0xFF0000);  // BGR: blue
  const double mm = 25.4 / 72;
  ScriboTest::FillRect(*renderer, 40 * mm, 10 * mm, 20 * mm, 20 * mm);
  return reader.EditClose();
}

// A page whose Contents is an array, given in place or as an object of its own: the edit
// keeps both old squares (red and green) and adds the blue one; qpdf finds nothing to warn of.
TEST(CLectioEditing, AnEditedPageKeepsEveryStreamOfItsContentsArray) {
  const struct {
    const char* name;
    const char* contents;
    const char* fourth;
  } pages[] = {
      {"array in place", "[5 0 R 6 0 R]", "null"},
      {"array of its own", "4 0 R", "[5 0 R 6 0 R]"},
  };
  kel_test::TempFolder dir;
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    const fs::path file = WriteTree(
        fs::path(dir.Path()) / "contents.pdf",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>",
        {"<< /Type /Page /Parent 2 0 R /Contents " + std::string(page.contents) + " >>",
         page.fourth, Square("1 0 0", 10, 10), Square("0 1 0", 60, 10)});
    ASSERT_TRUE(DrawBlueOnFirstPage(file));
    const kel_test::CommandResult check = kel_test::RunCommand("qpdf --check " + file.string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(MutoolPixel(file, 1, 20, 80, dir.Path()), "ff0000");
    EXPECT_EQ(MutoolPixel(file, 1, 70, 80, dir.Path()), "00ff00");
    EXPECT_EQ(MutoolPixel(file, 1, 50, 20, dir.Path()), "0000ff");
  }
}

// A page entry that could be inherited but has the wrong type counts as absent, as the
// reader shows the page: after an edit the old drawing still finds the node's resources,
// the page keeps the node's box and rotation, and the new square shows beside the old one.
// A page without a box anywhere keeps the US Letter box the reader and mutool give it.
TEST(CLectioEditing, AMistypedPageEntryLetsThePageInheritAsTheReaderShowsIt) {
  const std::string red = "1 0 0 rg 10 10 20 20 re f";
  const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length " +
                           std::to_string(red.size()) + " >>\nstream\n" + red + "\nendstream";
  const std::string resources = " /Resources << /XObject << /X1 5 0 R >> >>";
  const std::string drawForm = "<< /Length 6 >>\nstream\n/X1 Do\nendstream";
  const struct {
    const char* name;
    std::string node;  // entries of the root node besides its Kids and Count
    std::string page;  // entries of the page besides its Parent and Contents
    const char* size;
    int redX, redY;
    bool blue;  // the new square is checked (not on the turned page)
  } cases[] = {
      {"Resources an array", "/MediaBox [0 0 100 100]" + resources, "/Resources [0 0 100 100]",
       "100x100", 20, 80, true},
      {"Resources a number", "/MediaBox [0 0 100 100]" + resources, "/Resources 7", "100x100", 20,
       80, true},
      {"MediaBox a number", "/MediaBox [0 0 200 100]" + resources, "/MediaBox 7", "200x100", 20,
       80, true},
      {"Rotate a name", "/MediaBox [0 0 200 100] /Rotate 90" + resources, "/Rotate /Ninety",
       "100x200", 20, 20, false},
      {"no MediaBox anywhere", resources, "", "612x792", 20, 772, true},
  };
  kel_test::TempFolder dir;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path file = WriteTree(
        fs::path(dir.Path()) / "mistyped.pdf",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 " + test.node + " >>",
        {"<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + test.page + " >>", drawForm, form});
    ASSERT_TRUE(DrawBlueOnFirstPage(file));
    const kel_test::CommandResult check = kel_test::RunCommand("qpdf --check " + file.string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
    std::string size;
    EXPECT_EQ(MutoolPixel(file, 1, test.redX, test.redY, dir.Path(), "", &size), "ff0000");
    EXPECT_EQ(size, test.size);
    if (test.blue) {
      EXPECT_EQ(MutoolPixel(file, 1, 50, 20, dir.Path()), "0000ff");
    }
  }
}

// A node whose Kids is an object of its own (the root's or an inner node's): the reader and
// the writer number its pages alike, so deleting or editing page i reaches the page the
// reader shows as page i. Pages 5 (red) and 6 (green) sit in node 3.
TEST(CLectioEditing, KidsHeldByReferenceNumberThePagesAsTheReaderDoes) {
  const struct {
    const char* name;
    const char* rootKids;
  } trees[] = {{"inner node's Kids", "[3 0 R]"}, {"both nodes' Kids", "9 0 R"}};
  const char* colours[] = {"ff0000", "00ff00"};
  kel_test::TempFolder dir;
  for (const auto& tree : trees) {
    for (int step = 0; step < 3; ++step) {  // delete page 1, delete page 2, edit page 1
      SCOPED_TRACE(std::string(tree.name) + ", step " + std::to_string(step));
      const fs::path file = WriteTree(
          fs::path(dir.Path()) / "kids.pdf",
          "<< /Type /Pages /Kids " + std::string(tree.rootKids) +
              " /Count 2 /MediaBox [0 0 100 100] >>",
          {"<< /Type /Pages /Parent 2 0 R /Kids 4 0 R /Count 2 >>", "[5 0 R 6 0 R]",
           "<< /Type /Page /Parent 3 0 R /Contents 7 0 R >>",
           "<< /Type /Page /Parent 3 0 R /Contents 8 0 R >>", Square("1 0 0", 0, 0),
           Square("0 1 0", 0, 0), "[3 0 R]"});
      if (step < 2) {
        EXPECT_EQ(DeleteThroughReader(file, step), 1);
      } else {
        ASSERT_TRUE(DrawBlueOnFirstPage(file));
      }
      const kel_test::CommandResult check = kel_test::RunCommand("qpdf --check " + file.string());
      EXPECT_EQ(check.exitCode, 0) << check.output;
      const std::string info = readertest::run("mutool info " + file.string() + " 2>&1");
      EXPECT_NE(info.find(step < 2 ? "Pages: 1" : "Pages: 2"), std::string::npos) << info;
      EXPECT_EQ(MutoolPixel(file, 1, 10, 90, dir.Path()), colours[step == 0 ? 1 : 0]);
      if (step == 2) {
        EXPECT_EQ(MutoolPixel(file, 1, 50, 20, dir.Path()), "0000ff");
        EXPECT_EQ(MutoolPixel(file, 2, 10, 90, dir.Path()), "00ff00");
      }
    }
  }
}

// A page added below a node that gives its pages a rotation and a crop box shows what was
// drawn on it, whole and upright; the file's own page keeps what it inherits.
TEST(CLectioEditing, AnAddedPageInheritsNeitherRotationNorCropBox) {
  kel_test::TempFolder dir;
  const fs::path file = WriteTree(
      fs::path(dir.Path()) / "inherit.pdf",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] /CropBox [0 0 50 50]"
      " /Rotate 90 >>",
      {"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", Square("1 0 0", 0, 0)});
  {
    const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
    Lectio::CLectio reader(nullptr);
    ASSERT_TRUE(reader.LoadFromFile(file.wstring()));
    ASSERT_TRUE(reader.EditPdf(renderer.get(), file.wstring()));
    ASSERT_TRUE(reader.AddPage(1));
    renderer->put_BrushColor1(0x00FF00);
    ScriboTest::FillRect(*renderer, 5, 5, 20, 20);  // mm from the top left
    ASSERT_TRUE(reader.EditClose());
  }
  const kel_test::CommandResult check = kel_test::RunCommand("qpdf --check " + file.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  std::string size;
  EXPECT_EQ(MutoolPixel(file, 2, 30, 30, dir.Path(), "", &size), "00ff00");
  EXPECT_EQ(size, "596x842");
  EXPECT_EQ(MutoolPixel(file, 1, 10, 10, dir.Path(), "", &size), "ff0000");
  EXPECT_EQ(size, "50x50");
}

// A link to a page that an edit deletes must not lead to the freed page object (mutool:
// "invalid page object"): it stays on its page without a destination. Links to pages that
// stay, and other annotations, are not touched. Object 3 is page 1 with the links 6 (to
// page 3 by Dest), 7 (to page 3 by a go-to action), 8 (to page 2) and 9 (a text note).
TEST(CLectioEditing, LinksToADeletedPageLoseTheirDestination) {
  std::vector<std::string> objects = doctest::catalogAndPages(
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 100 100] >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R /Annots [6 0 R 7 0 R 8 0 R 9 0 R] >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R >>");
  objects.push_back("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [5 0 R /Fit] >>");
  objects.push_back("<< /Type /Annot /Subtype /Link /Rect [0 10 10 20] /A << /S /GoTo "
                    "/D [5 0 R /XYZ null null null] >> >>");
  objects.push_back("<< /Type /Annot /Subtype /Link /Rect [0 20 10 30] /Dest [4 0 R /Fit] >>");
  objects.push_back("<< /Type /Annot /Subtype /Text /Rect [0 30 10 40] /Contents (n) >>");
  kel_test::TempFolder dir;
  const fs::path file = fs::path(dir.Path()) / "links.pdf";
  readertest::writeFile(file, doctest::buildPdf(objects));
  const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
  {
    Lectio::CLectio reader(nullptr);
    ASSERT_TRUE(reader.LoadFromFile(file.wstring()));
    ASSERT_TRUE(reader.EditPdf(renderer.get(), file.wstring()));
    EXPECT_TRUE(reader.DeletePage(2));
    ASSERT_TRUE(reader.EditClose());
    EXPECT_EQ(reader.GetPagesCount(), 2);
  }
  const kel_test::CommandResult check = kel_test::RunCommand("qpdf --check " + file.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const std::string shown = readertest::run("mutool draw -F stext -o /dev/null " + file.string() +
                                            " 2>&1");
  EXPECT_EQ(shown.find("invalid page object"), std::string::npos) << shown;
  const std::string links = readertest::run(
      "/usr/bin/python3 -c \"import pikepdf,sys\n"
      "p=pikepdf.open(sys.argv[1])\n"
      "for a in p.pages[0].Annots: print(a.Subtype, '/Dest' in a, '/A' in a, a.get('/Dest') is not None and a.Dest[0].objgen == p.pages[1].objgen)\" " +
      file.string());
  EXPECT_EQ(links,
            "/Link False False False\n/Link False False False\n/Link True False True\n"
            "/Text False False False\n");
}

}  // namespace

namespace {

// The objects that name the deleted page's reference in the file's latest revision, by
// qpdf's JSON (which lists every object the cross-reference data holds).
std::string ObjectsNaming(const fs::path& file, const std::string& ref) {
  return readertest::run(
      "qpdf --json=2 --json-key=qpdf " + file.string() +
      " | /usr/bin/python3 -c \"import json,re,sys\n"
      "o=json.load(sys.stdin)['qpdf'][1]\n"
      "n=re.compile('(?<![0-9])'+sys.argv[1])\n"
      "print(sorted(k for k,v in o.items() if k!='trailer' and n.search(json.dumps(v))))\" '" +
      ref + "'");
}

}  // namespace

// After an edit that deletes a page, no link or destination of the written file names it:
// links written inside a page's annotation list (a direct one, and one held by an array of
// its own) and inside a page the edit draws on, a link the edit itself added before it
// deleted the target, named destinations (the catalog's Dests, the Dests name tree, an
// indirect destination), outline items and the open action. Each keeps everything but the
// destination; destinations to pages that stay are kept. Page 3 (object 5) is deleted.
TEST(CLectioEditing, NoLinkOrDestinationNamesADeletedPage) {
  std::vector<std::string> objects = doctest::catalogAndPages(
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 100 100] >>",
      "/Dests << /gone [5 0 R /Fit] /kept [4 0 R /Fit] >> /Names << /Dests 8 0 R >> "
      "/Outlines 9 0 R /OpenAction [5 0 R /Fit]");
  objects.push_back(
      "<< /Type /Page /Parent 2 0 R /Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] "
      "/Dest [5 0 R /Fit] >> << /Type /Annot /Subtype /Link /Rect [0 10 10 20] /A << /S /GoTo "
      "/D [5 0 R /XYZ 0 0 0] >> >> << /Type /Annot /Subtype /Link /Rect [0 20 10 30] "
      "/Dest [4 0 R /Fit] >>] >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R /Annots 6 0 R >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R >>");
  objects.push_back("[<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest 7 0 R >>]");
  objects.push_back("[5 0 R /FitH 10]");
  objects.push_back("<< /Names [(a) 7 0 R (b) [3 0 R /Fit] (c) << /D [5 0 R /Fit] >>] >>");
  objects.push_back("<< /Type /Outlines /First 10 0 R /Last 11 0 R /Count 2 >>");
  objects.push_back("<< /Title (one) /Parent 9 0 R /Next 11 0 R /Dest [5 0 R /Fit] >>");
  objects.push_back("<< /Title (two) /Parent 9 0 R /Prev 10 0 R /A 12 0 R >>");
  objects.push_back("<< /S /GoTo /D 7 0 R >>");
  for (bool drawn : {false, true}) {
    SCOPED_TRACE(drawn ? "page 1 drawn on" : "page 1 untouched");
    kel_test::TempFolder dir;
    const fs::path file = fs::path(dir.Path()) / "dests.pdf";
    readertest::writeFile(file, doctest::buildPdf(objects));
    const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(nullptr));
    {
      Lectio::CLectio reader(nullptr);
      ASSERT_TRUE(reader.LoadFromFile(file.wstring()));
      ASSERT_TRUE(reader.EditPdf(renderer.get(), file.wstring()));
      if (drawn) {
        ASSERT_TRUE(reader.EditPage(0));
        EXPECT_EQ(renderer->AddLink(1, 1, 5, 5, 0, 0, 2), 0);
      }
      EXPECT_TRUE(reader.DeletePage(2));
      ASSERT_TRUE(reader.EditClose());
    }
    const kel_test::CommandResult check = kel_test::RunCommand("qpdf --check " + file.string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(ObjectsNaming(file, "5 0 R"), "[]\n");
    const std::string kept = readertest::run(
        "/usr/bin/python3 -c \"import pikepdf,sys\n"
        "p=pikepdf.open(sys.argv[1])\n"
        "print([(str(a.Subtype), '/Dest' in a, '/A' in a) for a in p.pages[0].Annots])\n"
        "print([('/Dest' in a, a.Dest[0].objgen == p.pages[1].objgen if '/Dest' in a else None) for a in p.pages[1].Annots])\n"
        "print(sorted(p.Root.Dests.keys()), [str(n) for n in list(p.Root.Names.Dests.Names)[::2]], '/OpenAction' in p.Root)\n"
        "o=p.Root.Outlines.First\n"
        "print(str(o.Title), '/Dest' in o, str(o.Next.Title), '/A' in o.Next)\" " +
        file.string());
    EXPECT_EQ(kept,
              std::string("[('/Link', False, False), ('/Link', False, False), ('/Link', True, False)") +
                  (drawn ? ", ('/Link', False, False)]\n" : "]\n") +
                  "[(False, None)]\n"
                  "['/kept'] ['b'] False\n"
                  "one False two False\n");
  }
}
