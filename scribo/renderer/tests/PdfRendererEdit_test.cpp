// Editing an existing file in place through the renderer, as the reader's editing bridge does
// it. The objects come as PdfObjectXml made from qpdf's JSON of fixtures qpdf made (see
// edit_xml.py); qpdf judges the updated file, cmp that the old bytes are untouched, and mutool
// what the pages look like.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <HeldFile.h>
#include <kel_test/HostileStrings.h>
#include <sealkit/Certificate.h>
#include <tessel/StringExt.h>

#include "RendererFixture.h"
#include "SignedRanges.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "fonts/tests/FontPaths.h"
#include "objects/Objects.h"
#include "pictor/FormFieldInfo.h"
#include "pictor/Fonts.h"
#include "pictor/GrObjectPtr.h"
#include "scribo/PdfRenderer.h"

using ScriboTest::RunTool;

namespace {

namespace fs = std::filesystem;

// One page: a red square in the lower left of a 200 x 100 point page.
const char kBasePdf[] =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Contents 4 0 R>>endobj\n"
    "4 0 obj<</Length 26>>stream\n1 0 0 rg 10 10 50 50 re f\nendstream endobj\n"
    "trailer<</Root 1 0 R/Size 5>>\n%%EOF\n";

std::wstring Wide(const std::string& text) {
  return NSStringExt::Utf8ToWide(text);
}

// What edit_xml.py printed for a file.
struct TEditInputs {
  long startxref = 0;
  int first = 0;
  int catalogNumber = 0;
  std::string catalog, encrypt, trailer, info;
  int cipher = -1;
  std::vector<std::pair<int, std::string>> nodes, pages;
};

TEditInputs Describe(const fs::path& file, const std::string& password) {
  const auto out = RunTool(std::string(KEL_SOURCE_DIR) + "/scribo/renderer/tests/edit_xml.py " +
                           file.string() + " '" + password + "'");
  EXPECT_EQ(out.exitCode, 0) << out.output;
  TEditInputs in;
  std::istringstream lines(out.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    auto rest = [&words]() {
      std::string text;
      std::getline(words >> std::ws, text);
      return text;
    };
    int number = 0;
    if (key == "startxref") words >> in.startxref;
    if (key == "first") words >> in.first;
    if (key == "cipher") words >> in.cipher;
    if (key == "catalog") words >> in.catalogNumber, in.catalog = rest();
    if (key == "encrypt") in.encrypt = rest();
    if (key == "node") words >> number, in.nodes.emplace_back(number, rest());
    if (key == "page") words >> number, in.pages.emplace_back(number, rest());
    if (key == "trailer") in.trailer = rest();
    if (key == "info") in.info = rest();
  }
  return in;
}

using ScriboTest::TPicture;

class PdfRendererEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    Scribo::SetInfoClockForTests(ScriboTest::FixedClock);
    ScriboTest::WriteFile(dir / "base.pdf", kBasePdf);
    ASSERT_EQ(Qpdf("base.pdf --object-streams=disable classic.pdf"), 0);
  }

  // qpdf's exit code; 3 (warnings) counts as made, as the hand-made base file has warnings.
  int Qpdf(const std::string& arguments) {
    const auto made = RunTool("cd " + dir.path().string() + " && qpdf " + arguments);
    return made.exitCode == 3 ? 0 : made.exitCode;
  }

  void TearDown() override { Scribo::SetInfoClockForTests(nullptr); }

  fs::path Path(const std::string& name) { return dir / name; }

  // Three copies of the one-page file.
  fs::path ThreePages() {
    EXPECT_EQ(Qpdf("--empty --pages classic.pdf classic.pdf classic.pdf -- three.pdf"), 0);
    return Path("three.pdf");
  }

  // A self-signed certificate made by openssl at `cert` (its key beside it), read by sealkit.
  std::unique_ptr<ICertificate> MakeCertificate(const fs::path& cert) {
    const fs::path key = Path("key.pem");
    const auto made = RunTool("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=Scribo -days 2 "
                              "-keyout " + key.string() + " -out " + cert.string());
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return std::unique_ptr<ICertificate>(NSCertificate::FromFiles(
        Wide(key.string()), "", Wide(cert.string()), ""));
  }

  bool Start(CPdfRenderer& renderer, const fs::path& file, const TEditInputs& in,
             const std::string& password) {
    if (!renderer.EditPdf(Wide(file.string()), int(in.startxref), in.first, Wide(in.catalog),
                          in.catalogNumber, Wide(in.encrypt), Wide(password), in.cipher, 0))
      return false;
    for (const auto& node : in.nodes) renderer.CreatePageTree(Wide(node.second), node.first);
    return true;
  }

  // Starts the edit and edits page 0.
  bool EditFirstPage(CPdfRenderer& renderer, const fs::path& file, const TEditInputs& in) {
    return Start(renderer, file, in, "") &&
           renderer.EditPage(Wide(in.pages[0].second), in.pages[0].first);
  }

  // The same, with DejaVu Sans at 12 points as the current font.
  bool EditFirstPageWithFont(CPdfRenderer& renderer, const fs::path& file,
                             const TEditInputs& in) {
    if (!EditFirstPage(renderer, file, in)) return false;
    renderer.put_FontPath(Wide(FontTest::DEJAVU));
    renderer.put_FontSize(12);
    return true;
  }

  bool Close(CPdfRenderer& renderer, const TEditInputs& in) {
    return renderer.EditClose(Wide(in.trailer), Wide(in.info));
  }

  // Fills a rectangle (mm from the top left) in the colour.
  void Square(CPdfRenderer& renderer, long color, double x, double y, double size) {
    renderer.put_BrushColor1(color);
    ScriboTest::FillRect(renderer, x, y, size, size);
  }

  TPicture Draw(const fs::path& file, int page, const std::string& password = "") {
    return ScriboTest::DrawPage(file.string(), page, dir.path().string(), password);
  }

  // qpdf finds no fault in the file; answers what the pikepdf script prints about it (opened
  // as `pdf`).
  std::string CheckedPikepdf(const fs::path& file, const std::string& script) {
    const auto check = RunTool("qpdf --check " + file.string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const auto out = RunTool("/usr/bin/python3 -c \"import pikepdf,re,sys\n"
                             "pdf = pikepdf.open(sys.argv[1])\n" + script + "\" " + file.string());
    EXPECT_EQ(out.exitCode, 0) << out.output;
    return out.output;
  }

  // annots.pdf, made afresh: one page whose annotation list (object 4) is an object of its
  // own holding a URI link.
  fs::path AnnotsFile() {
    ScriboTest::WriteFile(
        dir / "annots-base.pdf",
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
        "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Annots 4 0 R>>endobj\n"
        "4 0 obj[5 0 R]endobj\n"
        "5 0 obj<</Type/Annot/Subtype/Link/Rect[0 0 10 10]/A<</S/URI/URI(https://old.example/)>>>>"
        "endobj\ntrailer<</Root 1 0 R/Size 6>>\n%%EOF\n");
    fs::remove(Path("annots.pdf"));
    EXPECT_EQ(Qpdf("annots-base.pdf --object-streams=disable annots.pdf"), 0);
    return Path("annots.pdf");
  }

  int PageCount(const fs::path& file, const std::string& password = "") {
    const auto shown = RunTool("qpdf --show-npages --password='" + password + "' " + file.string());
    return shown.exitCode == 0 ? std::stoi(shown.output) : -1;
  }

  ScriboTest::ScratchDir dir;
};

// 0x0000FF in the renderer's colour order (BGR) is red; these are blue and green.
constexpr long kBlue = 0xFF0000;
constexpr long kGreen = 0x00FF00;

TEST_F(PdfRendererEdit, UpdateKeepsTheOriginalBytesForEveryKindOfFile) {
  struct TCase {
    const char* name;
    const char* make;  // qpdf arguments from classic.pdf
    const char* password;
    bool xrefStream;
  };
  const TCase cases[] = {
      {"classic", "classic.pdf --object-streams=disable out.pdf", "", false},
      {"object streams", "classic.pdf --object-streams=generate out.pdf", "", true},
      {"RC4", "--allow-weak-crypto --encrypt usr own 128 --use-aes=n -- classic.pdf out.pdf",
       "usr", false},
      {"RC4 40-bit", "--allow-weak-crypto --encrypt usr own 40 -- classic.pdf out.pdf", "own",
       false},
      {"AES-256", "--encrypt usr own 256 -- classic.pdf out.pdf", "usr", false},
      {"AES-256 with object streams",
       "--encrypt usr own 256 -- --object-streams=generate classic.pdf out.pdf", "own", true},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.name);
    fs::remove(Path("out.pdf"));
    ASSERT_EQ(Qpdf(test.make), 0);
    const fs::path file = Path("out.pdf");
    fs::copy_file(file, Path("original.pdf"), fs::copy_options::overwrite_existing);
    const TEditInputs in = Describe(file, test.password);
    ASSERT_EQ(in.pages.size(), 1u);

    CPdfRenderer renderer(nullptr);
    ASSERT_TRUE(Start(renderer, file, in, test.password));
    ASSERT_TRUE(renderer.EditPage(Wide(in.pages[0].second), in.pages[0].first));
    Square(renderer, kBlue, 30, 5, 10);  // mm from the top left
    ASSERT_TRUE(renderer.AddPage(1));
    Square(renderer, kGreen, 5, 5, 20);
    ASSERT_TRUE(Close(renderer, in));

    const auto prefix = RunTool("cmp -n " + std::to_string(fs::file_size(Path("original.pdf"))) +
                                " " + Path("original.pdf").string() + " " + file.string());
    EXPECT_EQ(prefix.exitCode, 0) << prefix.output;
    EXPECT_GT(fs::file_size(file), fs::file_size(Path("original.pdf")));
    const auto check = RunTool("qpdf --check --password='" + std::string(test.password) + "' " +
                               file.string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos)
        << check.output;
    const std::string update =
        ScriboTest::ReadFile(file).substr(fs::file_size(Path("original.pdf")));
    EXPECT_EQ(update.find("/Type /XRef") != std::string::npos, test.xrefStream) << update;
    EXPECT_EQ(update.find("\ntrailer\n") != std::string::npos, !test.xrefStream);
    EXPECT_NE(update.find("/Prev " + std::to_string(in.startxref)), std::string::npos);

    const auto info = RunTool("mutool info -p '" + std::string(test.password) + "' " + file.string());
    EXPECT_NE(info.output.find("Pages: 2"), std::string::npos) << info.output;
    // Page 1 keeps its red square and shows the blue one over it; page 2 is the new one.
    const TPicture first = Draw(file, 1, test.password);
    EXPECT_EQ(first.width, 200);
    EXPECT_EQ(first.At(20, 80), "ff0000");
    EXPECT_EQ(first.At(90, 20), "0000ff");
    EXPECT_EQ(first.At(150, 50), "ffffff");
    const TPicture second = Draw(file, 2, test.password);
    EXPECT_EQ(second.At(30, 30), "00ff00");
  }
}

TEST_F(PdfRendererEdit, PagesAddedRemovedAndRotatedShowInTheFile) {
  const fs::path file = ThreePages();
  const TEditInputs in = Describe(file, "");
  ASSERT_EQ(in.pages.size(), 3u);
  CPdfRenderer renderer(nullptr);
  ASSERT_TRUE(Start(renderer, file, in, ""));

  // A new first page, then the old second page (now the third) removed, then the last one
  // rotated with a blue square added.
  ASSERT_TRUE(renderer.AddPage(0));
  EXPECT_EQ(renderer.put_Width(50), 0);
  EXPECT_EQ(renderer.put_Height(80), 0);
  Square(renderer, kGreen, 0, 0, 10);
  ASSERT_TRUE(renderer.DeletePage(2));
  const auto last = renderer.GetPageRef(2);
  ASSERT_EQ(last.first, in.pages[2].first);
  ASSERT_TRUE(renderer.EditPage(Wide(in.pages[2].second), last.first));
  renderer.PageRotate(90);
  Square(renderer, kBlue, 30, 5, 10);
  ASSERT_TRUE(Close(renderer, in));

  const auto check = RunTool("qpdf --check " + file.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const auto info = RunTool("mutool info " + file.string());
  EXPECT_NE(info.output.find("Pages: 3"), std::string::npos) << info.output;
  const TPicture added = Draw(file, 1);
  EXPECT_EQ(added.width, 142);  // 50 mm
  EXPECT_EQ(added.height, 227);  // 80 mm
  EXPECT_EQ(added.At(5, 5), "00ff00");
  const TPicture kept = Draw(file, 2);
  EXPECT_EQ(kept.width, 200);
  EXPECT_EQ(kept.At(90, 20), "ffffff");
  const TPicture rotated = Draw(file, 3);
  EXPECT_EQ(rotated.width, 100);
  EXPECT_EQ(rotated.height, 200);
  // Turned a quarter clockwise: the red square's corner at (10, 10) from the lower left is
  // now near the top left, the blue one's further down.
  EXPECT_EQ(rotated.At(20, 20), "ff0000");
  EXPECT_EQ(rotated.At(80, 90), "0000ff");
  // The removed page's number is free in the update, with the next generation.
  const std::string update = ScriboTest::ReadFile(file);
  EXPECT_NE(update.find(" 00001 f\r\n"), std::string::npos);
}

// Another process holding the file as our programs do while they change it in place (an edit,
// a signing, an open document) makes the edit fail without a change; a reader that lets others
// write does not. And while an edit is open, another process cannot take the file to change it.
TEST_F(PdfRendererEdit, AnEditTakesTurnsWithAnotherProcessChangingTheFile) {
  struct TCase {
    const char* name;
    DWORD access, share;
    bool edited;
  };
  const TCase cases[] = {
      {"another change in place", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, false},
      {"a reader that shares writing", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = Path("turns.pdf");
    fs::copy_file(Path("classic.pdf"), file, fs::copy_options::overwrite_existing);
    const std::string before = ScriboTest::ReadFile(file);
    const TEditInputs in = Describe(file, "");
    KelFileHeldByOtherProcess other(Wide(file.string()), c.access, c.share);
    ASSERT_TRUE(other.held());
    CPdfRenderer renderer(nullptr);
    const bool edited = EditFirstPage(renderer, file, in);
    if (edited) Square(renderer, kBlue, 10, 10, 20);
    EXPECT_EQ(edited && Close(renderer, in), c.edited);
    if (!c.edited) EXPECT_EQ(ScriboTest::ReadFile(file), before);
    if (c.edited) EXPECT_GT(ScriboTest::ReadFile(file).size(), before.size());
  }

  const fs::path file = Path("classic.pdf");
  const std::string before = ScriboTest::ReadFile(file);
  const TEditInputs in = Describe(file, "");
  CPdfRenderer renderer(nullptr);
  ASSERT_TRUE(EditFirstPage(renderer, file, in));
  {
    KelFileHeldByOtherProcess writer(Wide(file.string()), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ);
    EXPECT_FALSE(writer.held());
    KelFileHeldByOtherProcess reader(Wide(file.string()), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_TRUE(reader.held());
  }
  Square(renderer, kBlue, 10, 10, 20);
  EXPECT_TRUE(Close(renderer, in));
  EXPECT_EQ(ScriboTest::ReadFile(file).substr(0, before.size()), before);
  KelFileHeldByOtherProcess after(Wide(file.string()), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ);
  EXPECT_TRUE(after.held()) << "the lock ends with the edit";
}

TEST_F(PdfRendererEdit, WrongPasswordFailsAndLeavesTheFileAsItWas) {
  ASSERT_EQ(Qpdf("--encrypt usr own 256 -- classic.pdf aes.pdf"), 0);
  const fs::path file = Path("aes.pdf");
  const std::string before = ScriboTest::ReadFile(file);
  const TEditInputs in = Describe(file, "usr");
  CPdfRenderer renderer(nullptr);
  EXPECT_FALSE(Start(renderer, file, in, "wrong"));
  EXPECT_FALSE(renderer.EditPage(Wide(in.pages[0].second), in.pages[0].first));
  EXPECT_FALSE(Close(renderer, in));
  EXPECT_EQ(ScriboTest::ReadFile(file), before);
  EXPECT_TRUE(renderer.GetEditPdfPath().empty());
}

TEST_F(PdfRendererEdit, KidsCycleIsRefused) {
  const TEditInputs in = Describe(Path("classic.pdf"), "");
  CPdfRenderer renderer(nullptr);
  ASSERT_TRUE(Start(renderer, Path("classic.pdf"), in, ""));
  // A node below the root whose Kids lead back to the root: the root given again is refused.
  const std::wstring inner =
      L"<PageTree type=\"Dict\" num=\"3\" gen=\"0\"><Type type=\"Name\" num=\"Pages\"></Type>"
      L"<Count type=\"Int\" num=\"1\"></Count><Kids type=\"Array\"><item type=\"Ref\" gen=\"0\" "
      L"num=\"2\"></item></Kids></PageTree>";
  EXPECT_TRUE(renderer.CreatePageTree(inner, 3));
  EXPECT_FALSE(renderer.CreatePageTree(Wide(in.nodes[0].second), 2));
  EXPECT_FALSE(renderer.CreatePageTree(inner, 3));
  // Numbers the file does not use are no nodes of it either.
  EXPECT_FALSE(renderer.CreatePageTree(inner, in.first));
}

// A node the writer cannot walk (Kids not an array) and a node's text given as a page name no
// page: GetPageRef answers none, DeletePage and EditPage refuse, the update leaves them alone.
TEST_F(PdfRendererEdit, ATreeNodeIsNeverTakenForAPage) {
  const TEditInputs in = Describe(Path("classic.pdf"), "");
  ASSERT_EQ(in.pages.size(), 1u);
  const int number = in.pages[0].first;
  const std::wstring node = L"<PageTree type=\"Dict\" num=\"" + std::to_wstring(number) +
                            L"\" gen=\"0\"><Type type=\"Name\" num=\"Pages\"></Type>"
                            L"<Count type=\"Int\" num=\"1\"></Count><Kids type=\"Ref\" "
                            L"gen=\"0\" num=\"1\"></Kids></PageTree>";
  CPdfRenderer renderer(nullptr);
  ASSERT_TRUE(Start(renderer, Path("classic.pdf"), in, ""));
  EXPECT_FALSE(renderer.EditPage(node, number));
  EXPECT_FALSE(renderer.CreatePageTree(node, number));
  EXPECT_EQ(renderer.GetPageRef(0).first, 0);
  EXPECT_FALSE(renderer.DeletePage(0));
}

// Another dictionary of the file is written again only inside an edit, at a number the file
// uses and not yet rewritten, from XML that carries that number.
TEST_F(PdfRendererEdit, AnObjectOfTheFileIsRewrittenOnceAtItsOwnNumber) {
  const fs::path file = Path("classic.pdf");
  const TEditInputs in = Describe(file, "");
  ASSERT_FALSE(in.pages.empty());
  const int number = in.pages[0].first;  // not edited here: any of the file's dictionaries
  auto link = [](int n) {
    return L"<Annot num=\"" + std::to_wstring(n) +
           L"\" gen=\"0\" type=\"Dict\"><Subtype type=\"Name\" num=\"Link\"></Subtype></Annot>";
  };
  CPdfRenderer renderer(nullptr);
  EXPECT_FALSE(renderer.EditObject(link(number), number));
  ASSERT_TRUE(Start(renderer, file, in, ""));
  EXPECT_FALSE(renderer.EditObject(link(number + 1), number));
  EXPECT_FALSE(renderer.EditObject(link(in.first), in.first));
  EXPECT_FALSE(renderer.EditObject(link(in.catalogNumber), in.catalogNumber));
  EXPECT_TRUE(renderer.EditObject(link(number), number));
  EXPECT_FALSE(renderer.EditObject(link(number), number));
}

TEST_F(PdfRendererEdit, EditingCallsNeedAnEditAndKeepTheFilesPageSize) {
  const fs::path file = Path("classic.pdf");
  const TEditInputs in = Describe(file, "");
  CPdfRenderer renderer(nullptr);
  EXPECT_FALSE(renderer.CreatePageTree(Wide(in.nodes[0].second), in.nodes[0].first));
  EXPECT_FALSE(renderer.EditPage(Wide(in.pages[0].second), in.pages[0].first));
  EXPECT_FALSE(renderer.DeletePage(0));
  EXPECT_FALSE(renderer.AddPage(0));
  EXPECT_FALSE(Close(renderer, in));
  EXPECT_TRUE(renderer.GetEditPdfPath().empty());

  ASSERT_TRUE(Start(renderer, file, in, ""));
  EXPECT_EQ(renderer.GetEditPdfPath(), Wide(file.string()));
  EXPECT_EQ(renderer.NewPage(), 1);
  // A 612 x 792 point page edited: its size in mm, which put_Width cannot change.
  std::wstring letter = Wide(in.pages[0].second);
  letter.replace(letter.find(L"num=\"200\""), 9, L"num=\"612\"");
  letter.replace(letter.find(L"num=\"100\""), 9, L"num=\"792\"");
  ASSERT_TRUE(renderer.EditPage(letter, in.pages[0].first));
  double width = 0, height = 0;
  renderer.get_Width(&width);
  renderer.get_Height(&height);
  EXPECT_NEAR(width, 215.9, 1e-9);
  EXPECT_NEAR(height, 279.4, 1e-9);
  EXPECT_EQ(renderer.put_Width(100), 0);
  renderer.get_Width(&width);
  EXPECT_NEAR(width, 215.9, 1e-9);
  // A page added at 0 goes first, and takes sizes again.
  ASSERT_TRUE(renderer.AddPage(0));
  EXPECT_EQ(renderer.GetPageRef(1).first, in.pages[0].first);
  EXPECT_EQ(renderer.put_Width(100), 0);
  renderer.get_Width(&width);
  EXPECT_EQ(width, 100);
  ASSERT_TRUE(Close(renderer, in));
  EXPECT_TRUE(renderer.GetEditPdfPath().empty());
  EXPECT_FALSE(Close(renderer, in));
  const auto check = RunTool("qpdf --check " + file.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // The Info the file lacked is a new object, and the ID keeps its first element.
  const auto json = RunTool("qpdf --json --json-key=qpdf " + file.string());
  EXPECT_NE(json.output.find("\"/Producer\""), std::string::npos) << json.output;
}

TEST_F(PdfRendererEdit, RendererSignsTheEditedFile) {
  const fs::path cert = Path("cert.pem");
  std::unique_ptr<ICertificate> certificate = MakeCertificate(cert);
  ASSERT_TRUE(certificate);

  for (const char* password : {"", "usr"}) {
    SCOPED_TRACE(password);
    const fs::path file = Path("signed.pdf");
    fs::remove(file);
    ASSERT_EQ(Qpdf(*password ? "--encrypt usr own 256 -- classic.pdf signed.pdf"
                             : "classic.pdf signed.pdf"),
              0);
    const std::string original = ScriboTest::ReadFile(file);
    const TEditInputs in = Describe(file, password);
    CPdfRenderer renderer(nullptr);
    ASSERT_TRUE(Start(renderer, file, in, password));
    ASSERT_TRUE(renderer.EditPage(Wide(in.pages[0].second), in.pages[0].first));
    Square(renderer, kBlue, 30, 5, 10);
    renderer.Sign(5, 5, 40, 15, L"", certificate.get());
    ASSERT_TRUE(Close(renderer, in));

    const std::string bytes = ScriboTest::ReadFile(file);
    EXPECT_EQ(bytes.compare(0, original.size(), original), 0);
    const auto check = RunTool("qpdf --check --password='" + std::string(password) + "' " +
                               file.string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const auto sigs = ScriboTest::SignaturesOf(bytes);
    ASSERT_EQ(sigs.size(), 1u);
    // The signature covers the whole file: the original, the edit and its own update.
    EXPECT_EQ(sigs[0].range[0], 0);
    EXPECT_EQ(sigs[0].range[2] + sigs[0].range[3], static_cast<long long>(bytes.size()));
    const auto verified = ScriboTest::VerifySigned(bytes, sigs[0], dir.path(), cert);
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    const auto mutool = RunTool("mutool sign -v -p '" + std::string(password) + "' " + file.string());
    EXPECT_NE(mutool.output.find("The document is unchanged since signing."), std::string::npos)
        << mutool.output;
    EXPECT_NE(mutool.output.find("Verifying signature"), std::string::npos) << mutool.output;
  }
}

// A signature queued while no page is current, when the edit never read the first page,
// has no page to sit on: the close fails and leaves the file as it was, instead of
// answering success for a file without the signature. With the page read it is signed.
TEST_F(PdfRendererEdit, ASignatureWithoutAPageFailsTheClose) {
  std::unique_ptr<ICertificate> certificate = MakeCertificate(Path("cert.pem"));
  ASSERT_TRUE(certificate);
  for (bool readPage : {false, true}) {
    SCOPED_TRACE(readPage);
    const fs::path file = Path("pageless.pdf");
    fs::remove(file);
    ASSERT_EQ(Qpdf("classic.pdf pageless.pdf"), 0);
    const std::string original = ScriboTest::ReadFile(file);
    const TEditInputs in = Describe(file, "");
    CPdfRenderer renderer(nullptr);
    ASSERT_TRUE(Start(renderer, file, in, ""));
    if (readPage) ASSERT_TRUE(renderer.EditPage(Wide(in.pages[0].second), in.pages[0].first));
    renderer.Sign(5, 5, 40, 15, L"", certificate.get());
    EXPECT_EQ(Close(renderer, in), readPage);
    const std::string bytes = ScriboTest::ReadFile(file);
    EXPECT_EQ(ScriboTest::SignaturesOf(bytes).size(), readPage ? 1u : 0u);
    if (!readPage) EXPECT_EQ(bytes, original);
  }
}

// A close that fails frees the update it made, the rewritten Info of the file too (the leak
// checker of the sanitizer build sees what stays behind); the file is as it was.
TEST_F(PdfRendererEdit, AFailedCloseFreesTheUpdateItMadeForTheFilesInfo) {
  std::unique_ptr<ICertificate> certificate = MakeCertificate(Path("cert.pem"));
  ASSERT_TRUE(certificate);
  std::string withInfo = kBasePdf;
  withInfo.replace(withInfo.find("trailer<</Root 1 0 R/Size 5>>"), 29,
                   "5 0 obj<</Title(old)/Producer(p)>>endobj\ntrailer<</Root 1 0 R/Info 5 0 R/Size 6>>");
  ScriboTest::WriteFile(dir / "info-base.pdf", withInfo);
  ASSERT_EQ(Qpdf("info-base.pdf --object-streams=disable info.pdf"), 0);
  const fs::path file = Path("info.pdf");
  const std::string original = ScriboTest::ReadFile(file);
  const TEditInputs in = Describe(file, "");
  ASSERT_FALSE(in.info.empty());
  CPdfRenderer renderer(nullptr);
  ASSERT_TRUE(Start(renderer, file, in, ""));
  renderer.Sign(5, 5, 40, 15, L"", certificate.get());  // no page: the close must fail
  EXPECT_FALSE(Close(renderer, in));
  EXPECT_FALSE(Close(renderer, in));
  EXPECT_EQ(ScriboTest::ReadFile(file), original);
}

// A signature field the edit declares (a form field of kind 5) is the one the signing pass
// fills: one field in the tree, with V, at the rectangle it was declared with (not the one
// given to Sign), carrying its signer's name, reason, contact and the signing time.
TEST_F(PdfRendererEdit, RendererSignsTheSignatureFieldTheEditDeclares) {
  SKIP_WITHOUT_FONT(FontTest::DEJAVU);
  const fs::path cert = Path("cert.pem");
  std::unique_ptr<ICertificate> certificate = MakeCertificate(cert);
  ASSERT_TRUE(certificate);
  const fs::path file = Path("declared.pdf");
  ASSERT_EQ(Qpdf("classic.pdf declared.pdf"), 0);
  const std::string original = ScriboTest::ReadFile(file);
  const TEditInputs in = Describe(file, "");
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  {
    CPdfRenderer renderer(fonts.get());
    ASSERT_TRUE(EditFirstPageWithFont(renderer, file, in));
    CFormFieldInfo field;
    field.kind = 5;
    field.x = 5, field.y = 5, field.w = 40, field.h = 15;
    field.name = L"Approval";
    field.signatureName = L"Ann Signer";
    field.signatureReason = L"checked";
    field.signatureContact = L"ann@example.org";
    field.signatureDate = true;
    EXPECT_EQ(renderer.AddFormField(field), 0);
    renderer.Sign(50, 10, 20, 10, L"", certificate.get());
    ASSERT_TRUE(Close(renderer, in));
  }

  const std::string bytes = ScriboTest::ReadFile(file);
  EXPECT_EQ(bytes.compare(0, original.size(), original), 0);
  const auto check = RunTool("qpdf --check " + file.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const auto read = RunTool(
      "/usr/bin/python3 -c \"import pikepdf,sys\n"
      "pdf = pikepdf.open(sys.argv[1])\n"
      "form = pdf.Root.AcroForm\n"
      "print(len(form.Fields), len(pdf.pages[0].Annots), int(form.SigFlags))\n"
      "f = form.Fields[0]\n"
      "v = f.V\n"
      "print(f.T, f.FT, [round(float(x), 1) for x in f.Rect], v.Name, v.Reason, v.ContactInfo, "
      "len(v.ByteRange), str(v.M)[:2])\n"
      "\" " + file.string());
  ASSERT_EQ(read.exitCode, 0) << read.output;
  EXPECT_EQ(read.output, "1 1 3\nApproval /Sig [14.2, 43.3, 127.6, 85.8] Ann Signer checked "
                         "ann@example.org 4 D:\n");
  const auto sigs = ScriboTest::SignaturesOf(bytes);
  ASSERT_EQ(sigs.size(), 1u);
  EXPECT_EQ(sigs[0].range[2] + sigs[0].range[3], static_cast<long long>(bytes.size()));
  const auto verified = ScriboTest::VerifySigned(bytes, sigs[0], dir.path(), cert);
  EXPECT_EQ(verified.exitCode, 0) << verified.output;
  const auto mutool = RunTool("mutool sign -v " + file.string());
  EXPECT_NE(mutool.output.find("The document is unchanged since signing."), std::string::npos)
      << mutool.output;
}

TEST_F(PdfRendererEdit, NestedTreeTakesPagesInsideItsInnerNode) {
  // Root 2 holds node 5 (pages 3 and 6) and then page 7: three pages, two levels.
  const std::string page = "/Type/Page/MediaBox[0 0 200 100]/Contents 4 0 R>>endobj\n";
  const std::string nested =
      "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
      "2 0 obj<</Type/Pages/Kids[5 0 R 7 0 R]/Count 3>>endobj\n"
      "3 0 obj<</Parent 5 0 R" + page +
      "4 0 obj<</Length 26>>stream\n1 0 0 rg 10 10 50 50 re f\nendstream endobj\n"
      "5 0 obj<</Type/Pages/Parent 2 0 R/Kids[3 0 R 6 0 R]/Count 2>>endobj\n"
      "6 0 obj<</Parent 5 0 R" + page + "7 0 obj<</Parent 2 0 R" + page +
      "trailer<</Root 1 0 R/Size 8>>\n%%EOF\n";
  ScriboTest::WriteFile(Path("nested-raw.pdf"), nested);
  ASSERT_EQ(Qpdf("nested-raw.pdf --object-streams=disable nested.pdf"), 0);
  const fs::path file = Path("nested.pdf");
  const TEditInputs in = Describe(file, "");
  ASSERT_EQ(in.nodes.size(), 2u);
  ASSERT_EQ(in.pages.size(), 3u);
  CPdfRenderer renderer(nullptr);
  ASSERT_TRUE(Start(renderer, file, in, ""));
  // A page between the inner node's two, then the inner node's first page removed.
  ASSERT_TRUE(renderer.AddPage(1));
  Square(renderer, kGreen, 5, 5, 20);
  EXPECT_EQ(renderer.GetPageRef(2).first, in.pages[1].first);
  ASSERT_TRUE(renderer.DeletePage(0));
  EXPECT_EQ(renderer.GetPageRef(2).first, in.pages[2].first);
  EXPECT_EQ(renderer.GetPageRef(3).first, 0);
  ASSERT_TRUE(Close(renderer, in));

  const auto check = RunTool("qpdf --check " + file.string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(PageCount(file), 3);
  EXPECT_EQ(Draw(file, 1).At(30, 30), "00ff00");
  EXPECT_EQ(Draw(file, 2).At(20, 80), "ff0000");
}

}  // namespace

namespace {

// A file edited twice: the second update chains to the first, a page removed in the first
// (its number freed with the next generation) stays removed, and both earlier states stay
// byte for byte at the start of the file.
TEST_F(PdfRendererEdit, ASecondEditChainsToTheFirstUpdate) {
  const struct {
    const char* name;
    const char* make;
  } cases[] = {
      {"classic", "--empty --pages classic.pdf classic.pdf -- two.pdf"},
      {"object streams",
       "--empty --object-streams=generate --pages classic.pdf classic.pdf -- two.pdf"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    fs::remove(Path("two.pdf"));
    ASSERT_EQ(Qpdf(test.make), 0);
    const fs::path file = Path("two.pdf");
    std::vector<uintmax_t> sizes{fs::file_size(file)};
    fs::copy_file(file, Path("state0.pdf"), fs::copy_options::overwrite_existing);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const TEditInputs in = Describe(file, "");
      CPdfRenderer renderer(nullptr);
      ASSERT_TRUE(Start(renderer, file, in, ""));
      if (round == 0) {
        ASSERT_EQ(in.pages.size(), 2u);
        ASSERT_TRUE(renderer.DeletePage(1));
        ASSERT_TRUE(renderer.EditPage(Wide(in.pages[0].second), in.pages[0].first));
        Square(renderer, kBlue, 30, 5, 10);
      } else {
        ASSERT_EQ(in.pages.size(), 1u);
        ASSERT_TRUE(renderer.AddPage(1));
        Square(renderer, kGreen, 5, 5, 20);
      }
      ASSERT_TRUE(Close(renderer, in));
      const auto check = RunTool("qpdf --check " + file.string());
      EXPECT_EQ(check.exitCode, 0) << check.output;
      EXPECT_NE(ScriboTest::ReadFile(file).rfind("/Prev " + std::to_string(in.startxref)),
                std::string::npos);
      sizes.push_back(fs::file_size(file));
      fs::copy_file(file, Path("state" + std::to_string(round + 1) + ".pdf"),
                    fs::copy_options::overwrite_existing);
    }
    for (size_t state = 0; state + 1 < sizes.size(); ++state) {
      const auto prefix = RunTool("cmp -n " + std::to_string(sizes[state]) + " " +
                                  Path("state" + std::to_string(state) + ".pdf").string() + " " +
                                  file.string());
      EXPECT_EQ(prefix.exitCode, 0) << state << " " << prefix.output;
    }
    EXPECT_EQ(PageCount(file), 2);
    const TPicture first = Draw(file, 1);
    EXPECT_EQ(first.At(20, 80), "ff0000");
    EXPECT_EQ(first.At(90, 20), "0000ff");
    EXPECT_EQ(Draw(file, 2).At(30, 30), "00ff00");
  }
}

}  // namespace

// A form whose DR holds Helv, by reference, and a field that names it.
const char kFormPdf[] =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R/AcroForm<</Fields[5 0 R]/DR 6 0 R>>>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Contents 4 0 R/Annots[5 0 R]>>"
    "endobj\n"
    "4 0 obj<</Length 26>>stream\n1 0 0 rg 10 10 50 50 re f\nendstream endobj\n"
    "5 0 obj<</Type/Annot/Subtype/Widget/FT/Tx/T(Old)/V(kept)/DA(/Helv 12 Tf 0 g)"
    "/Rect[100 10 190 30]/P 3 0 R>>endobj\n"
    "6 0 obj<</Font<</Helv 7 0 R>>>>endobj\n"
    "7 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>endobj\n"
    "trailer<</Root 1 0 R/Size 8>>\n%%EOF\n";

// A one-line text field near the top left corner.
CFormFieldInfo NamedTextField(const std::wstring& name, const std::wstring& value) {
  CFormFieldInfo info;
  info.kind = 1;
  info.x = 5, info.y = 5, info.w = 30, info.h = 6, info.baseline = 5;
  info.name = name;
  info.value = value;
  return info;
}

// The file's DR stays the form's resources: a field added while editing names its font
// beside the old ones, and every field's DA font is found in it.
TEST_F(PdfRendererEdit, AFieldAddedWhileEditingKeepsTheFormsResources) {
  SKIP_WITHOUT_FONT(FontTest::DEJAVU);
  ScriboTest::WriteFile(dir / "form-base.pdf", kFormPdf);
  ASSERT_EQ(Qpdf("form-base.pdf --object-streams=disable form.pdf"), 0);
  const fs::path file = Path("form.pdf");
  const TEditInputs in = Describe(file, "");
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  {
    CPdfRenderer renderer(fonts.get());
    ASSERT_TRUE(EditFirstPageWithFont(renderer, file, in));
    EXPECT_EQ(renderer.AddFormField(NamedTextField(L"New", L"new")), 0);
    ASSERT_TRUE(Close(renderer, in));
  }
  const std::string fields = CheckedPikepdf(
      file,
      "form = pdf.Root.AcroForm\n"
      "fonts = form.DR.Font\n"
      "print(sorted(str(k) for k in fonts.keys() if k == '/Helv'))\n"
      "for f in form.Fields:\n"
      "  font = re.search(r'/(\\\\S+) [0-9.]+ Tf', str(f.DA)).group(1)\n"
      "  print(str(f.T), ('/' + font) in fonts)\n");
  EXPECT_EQ(fields, "['/Helv']\nOld True\nNew True\n");
}

// A new field named as one of the file's root fields (the reader reserves their names) takes
// a free name: one name never names two root fields.
TEST_F(PdfRendererEdit, AFieldAddedWhileEditingDoesNotRepeatAFieldNameOfTheFile) {
  SKIP_WITHOUT_FONT(FontTest::DEJAVU);
  ScriboTest::WriteFile(dir / "form-base.pdf", kFormPdf);
  ASSERT_EQ(Qpdf("form-base.pdf --object-streams=disable form.pdf"), 0);
  const fs::path file = Path("form.pdf");
  const TEditInputs in = Describe(file, "");
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  {
    CPdfRenderer renderer(fonts.get());
    ASSERT_TRUE(EditFirstPageWithFont(renderer, file, in));
    renderer.ReserveFieldName(L"Old");
    EXPECT_EQ(renderer.AddFormField(NamedTextField(L"Old", L"new")), 0);
    ASSERT_TRUE(Close(renderer, in));
  }
  const std::string fields =
      CheckedPikepdf(file, "print(sorted(str(f.T) for f in pdf.Root.AcroForm.Fields))\n");
  EXPECT_EQ(fields, "['Old', 'Old_1']\n");
}

// A page whose annotation list is an object of its own: a link added while editing joins
// the link the page had.
TEST_F(PdfRendererEdit, ALinkAddedWhileEditingKeepsThePagesAnnotations) {
  const fs::path file = AnnotsFile();
  const TEditInputs in = Describe(file, "");
  {
    CPdfRenderer renderer(nullptr);
    ASSERT_TRUE(EditFirstPage(renderer, file, in));
    EXPECT_EQ(renderer.AddHyperlink(5, 5, 10, 4, L"https://new.example/", L""), 0);
    ASSERT_TRUE(Close(renderer, in));
  }
  EXPECT_EQ(CheckedPikepdf(file, "print([str(a.A.URI) for a in pdf.pages[0].Annots])\n"),
            "['https://old.example/', 'https://new.example/']\n");
}

// Links from an edited page reach every page of the file, also those the edit did not read.
TEST_F(PdfRendererEdit, LinksFromAnEditedPageReachThePagesOfTheFile) {
  const fs::path file = ThreePages();
  const TEditInputs in = Describe(file, "");
  ASSERT_EQ(in.pages.size(), 3u);
  {
    CPdfRenderer renderer(nullptr);
    ASSERT_TRUE(EditFirstPage(renderer, file, in));
    for (int target : {2, 0, 1})
      EXPECT_EQ(renderer.AddLink(5, 5 + 5 * target, 10, 4, 3, 7, target), 0);
    EXPECT_EQ(renderer.AddHyperlink(5, 25, 10, 4, L"https://example.org/", L""), 0);
    ASSERT_TRUE(Close(renderer, in));
  }
  const std::string links = CheckedPikepdf(
      file,
      "pages = [p.obj.objgen for p in pdf.pages]\n"
      "for a in pdf.pages[0].Annots:\n"
      "  if '/Dest' in a:\n"
      "    d = a.Dest\n"
      "    print(pages.index(d[0].objgen), str(d[1]), float(d[2]), float(d[3]))\n"
      "  else:\n"
      "    print(str(a.A.URI))\n");
  // The target point 3 mm in and 7 mm down from the top of a 100 point high page.
  std::istringstream lines(links);
  std::vector<std::string> seen;
  for (std::string line; std::getline(lines, line);) seen.push_back(line);
  ASSERT_EQ(seen.size(), 4u) << links;
  const int targets[] = {2, 0, 1};
  for (size_t i = 0; i < 3; ++i) {
    std::istringstream words(seen[i]);
    int page = -1;
    std::string kind;
    double left = 0, top = 0;
    words >> page >> kind >> left >> top;
    EXPECT_EQ(page, targets[i]);
    EXPECT_EQ(kind, "/XYZ");
    EXPECT_NEAR(left, 3 * 72 / 25.4, 1e-3);
    EXPECT_NEAR(top, 100 - 7 * 72 / 25.4, 1e-3);
  }
  EXPECT_EQ(seen[3], "https://example.org/");
}

// A signature the edited page cannot list fails the close and leaves the file as it was:
// Annots the reader left as a reference (an array it had already written in place within
// the page) are never replaced by the signature's widget alone, and a full list gets no
// widget that no viewer would reach.
TEST_F(PdfRendererEdit, ASignatureThePageCannotListFailsTheClose) {
  std::unique_ptr<ICertificate> certificate = MakeCertificate(Path("cert.pem"));
  ASSERT_TRUE(certificate);
  std::string full;
  for (size_t i = 0; i < Scribo::LIMIT_MAX_ARRAY; ++i)
    full += "<item type=\"Ref\" gen=\"0\" num=\"5\"></item>";
  const std::pair<const char*, std::string> cases[] = {
      {"by reference", "<Annots type=\"Ref\" gen=\"0\" num=\"4\"></Annots>"},
      {"full", "<Annots type=\"Array\">" + full + "</Annots>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const fs::path file = AnnotsFile();
    const std::string original = ScriboTest::ReadFile(file);
    TEditInputs in = Describe(file, "");
    std::string& page = in.pages[0].second;
    const size_t from = page.find("<Annots"), to = page.find("</Annots>");
    ASSERT_NE(to, std::string::npos);
    page.replace(from, to + 9 - from, c.second);
    CPdfRenderer renderer(nullptr);
    ASSERT_TRUE(EditFirstPage(renderer, file, in));
    renderer.Sign(5, 5, 40, 15, L"", certificate.get());
    EXPECT_FALSE(Close(renderer, in));
    EXPECT_TRUE(ScriboTest::ReadFile(file) == original);
  }
}

// A link the edit adds to a page of the file that it then deletes keeps its place on the
// page but leads nowhere: neither it nor its destination names the freed page object.
TEST_F(PdfRendererEdit, ALinkAddedToAPageDeletedLaterLosesItsDestination) {
  const fs::path file = ThreePages();
  const TEditInputs in = Describe(file, "");
  ASSERT_EQ(in.pages.size(), 3u);
  {
    CPdfRenderer renderer(nullptr);
    ASSERT_TRUE(EditFirstPage(renderer, file, in));
    EXPECT_EQ(renderer.AddLink(5, 5, 10, 4, 3, 7, 2), 0);
    EXPECT_EQ(renderer.AddLink(5, 15, 10, 4, 3, 7, 1), 0);
    ASSERT_TRUE(renderer.DeletePage(2));
    ASSERT_TRUE(Close(renderer, in));
  }
  EXPECT_EQ(CheckedPikepdf(file,
                           "pages = [p.obj.objgen for p in pdf.pages]\n"
                           "print([pages.index(a.Dest[0].objgen) if '/Dest' in a else None "
                           "for a in pdf.pages[0].Annots])\n"
                           "print([o.objgen for o in pdf.objects if isinstance(o, pikepdf.Array) "
                           "and len(o) and o[0].is_indirect and o[0].objgen == (" +
                               std::to_string(in.pages[2].first) + ", 0)])\n"),
            "[None, 1]\n[]\n");
}

namespace {

// The text as the value of a PdfObjectXml attribute: markup escaped, control characters as
// character references (an attribute's own CR, LF and TAB would be read as spaces).
std::wstring XmlAttribute(const std::wstring& text) {
  std::wstring out;
  for (const wchar_t c : text) {
    if (c == L'&') out += L"&amp;";
    else if (c == L'<') out += L"&lt;";
    else if (c == L'>') out += L"&gt;";
    else if (c == L'"') out += L"&quot;";
    else if (c < 0x20) out += L"&#" + std::to_wstring(int(c)) + L";";
    else out += c;
  }
  return out;
}

}  // namespace

// The Info of an edited file carries its text keys into the update: each arrives as the same
// code points (the old Producer as the Creator), or the close refuses and leaves the file.
TEST_F(PdfRendererEdit, InfoTextsArriveWholeInTheUpdateOrTheCloseRefuses) {
  const char* const keys[] = {"Title", "Author", "Subject", "Keywords", "Producer"};
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    fs::copy_file(Path("classic.pdf"), Path("info.pdf"), fs::copy_options::overwrite_existing);
    const std::string before = ScriboTest::ReadFile(Path("info.pdf"));
    const TEditInputs in = Describe(Path("info.pdf"), "");
    std::wstring info = L"<Info type=\"Dict\">";
    for (const char* key : keys) {
      const std::wstring name = Wide(key);
      info += L"<" + name + L" type=\"String\" num=\"" + XmlAttribute(row.text) + L"\"></" +
              name + L">";
    }
    info += L"</Info>";
    CPdfRenderer renderer(nullptr);
    ASSERT_TRUE(Start(renderer, Path("info.pdf"), in, ""));
    if (!renderer.EditClose(Wide(in.trailer), info)) {
      EXPECT_EQ(ScriboTest::ReadFile(Path("info.pdf")), before);
      continue;
    }
    const std::string shown = CheckedPikepdf(
        Path("info.pdf"),
        "for key in ('/Title', '/Author', '/Subject', '/Keywords', '/Creator'):\n"
        "  print(''.join('%x ' % ord(c) for c in str(pdf.docinfo[key])))\n");
    const std::string expected =
        kel_test::HexCodePoints(kel_test::WithSurrogatesReplaced(row.text)) + "\n";
    std::string all;
    for (int i = 0; i < 5; ++i) all += expected;
    EXPECT_EQ(shown, all);
  }
}
