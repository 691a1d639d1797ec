// Links libLectio.so alone, as a program of the suite would, and checks what it
// exports and what its entry points answer on real files against mutool and qpdf.
#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <lectio/Lectio.h>
#include <lectio/LectioDocument.h>
#include <pictor/IRenderer.h>

#include "RecordingRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lectio::LectioDocument;
using lectio::OpenError;

// Shipped by Debian packages the build installs (scripts/deps/lectio-parser.txt).
const char* const kRealPdfs[] = {
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
};

std::string run(const std::string& command, int* status = nullptr) {
  kel_test::CommandResult result = kel_test::RunCommand(command);
  if (status) *status = result.exitCode;
  return result.output;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

struct JudgedPage {
  std::string media;
  std::string crop;  // empty when mutool prints none
  int rotate = 0;
};

// mutool's view of every page: boxes and rotation.
std::vector<JudgedPage> mutoolPages(const fs::path& pdf) {
  std::vector<JudgedPage> pages;
  std::istringstream lines(run("mutool pages " + quoted(pdf) + " 2>/dev/null"));
  const std::regex box(R"re(<(MediaBox|CropBox) l="([^"]*)" b="([^"]*)" r="([^"]*)" t="([^"]*)")re");
  const std::regex rotate(R"re(<Rotate v="(-?\d+)")re");
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (line.rfind("<page ", 0) == 0) pages.emplace_back();
    if (pages.empty()) continue;
    if (std::regex_search(line, m, box)) {
      std::string text = std::to_string(std::stod(m[2])) + " " + std::to_string(std::stod(m[3])) +
                         " " + std::to_string(std::stod(m[4])) + " " + std::to_string(std::stod(m[5]));
      (m[1] == "MediaBox" ? pages.back().media : pages.back().crop) = text;
    } else if (std::regex_search(line, m, rotate)) {
      pages.back().rotate = ((std::stoi(m[1]) % 360) + 360) % 360;
    }
  }
  return pages;
}

std::string boxText(const lectio::PageBox& b) {
  return std::to_string(b.x1) + " " + std::to_string(b.y1) + " " + std::to_string(b.x2) + " " +
         std::to_string(b.y2);
}

// The outline's top level as mutool shows it: one "title<TAB>page" line each.
std::string mutoolOutline(const fs::path& pdf) {
  std::istringstream lines(run("mutool show " + quoted(pdf) + " outline 2>/dev/null"));
  const std::regex topLevel("^[|+-]\t\"(.*)\"\t#page=(\\d+)");
  std::string line, out;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, topLevel)) out += m[1].str() + "\t" + m[2].str() + "\n";
  }
  return out;
}

std::string lectioOutline(const LectioDocument& doc) {
  std::string out;
  for (const auto& entry : doc.outline()) out += entry.title + "\t" + std::to_string(entry.page) + "\n";
  return out;
}

void expectSameAsJudges(const fs::path& pdf) {
  SCOPED_TRACE(pdf.string());
  OpenError error = OpenError::kDamaged;
  auto doc = LectioDocument::open(pdf.string(), "", "", &error);
  ASSERT_TRUE(doc) << "error " << static_cast<int>(error);
  EXPECT_EQ(error, OpenError::kNone);
  EXPECT_EQ(std::to_string(doc->pageCount()) + "\n", run("qpdf --show-npages " + quoted(pdf)));
  std::vector<JudgedPage> judged = mutoolPages(pdf);
  ASSERT_EQ(static_cast<int>(judged.size()), doc->pageCount());
  for (int n = 1; n <= doc->pageCount(); ++n) {
    SCOPED_TRACE("page " + std::to_string(n));
    EXPECT_EQ(boxText(doc->mediaBox(n)), judged[n - 1].media);
    if (!judged[n - 1].crop.empty()) {
      EXPECT_EQ(boxText(doc->cropBox(n)), judged[n - 1].crop);
    }
    EXPECT_EQ(doc->rotation(n), judged[n - 1].rotate);
  }
  EXPECT_EQ(lectioOutline(*doc), mutoolOutline(pdf));
}

bool realPdfsPresent() {
  for (const char* pdf : kRealPdfs) {
    if (!fs::exists(pdf)) return false;
  }
  return true;
}

// Mangled names: the library's own classes, instantiations of the standard
// library's templates (and the local statics of its inline functions), and the linker's own
// symbols; nothing of the internals.
TEST(LectioSharedLibrary, ExportsOnlyThePublicClasses) {
  std::istringstream symbols(run("nm -D --defined-only '" LECTIO_LIBRARY_FILE "'"));
  // The drawing interface its public headers rely on goes with it: a program implements
  // IRenderer and asks for pixels through it.
  const std::regex publicClass(
      "^_Z(N|NK|TV|TI|TS)(6lectio|N?6Lectio|9OutputDev|9IRenderer|9IGrObject|18IDovoviDrawingFile)");
  const std::regex conversion("^_Z2[01]DovoviConvertTo(Pixels|Raster)");
  const std::regex standardTemplate("^_ZZ?(TV|TI|TS)?(N|NK)?(St|9__gnu_cxx)");
  std::string line;
  bool document = false, device = false, reader = false, rendererTable = false,
       conversions = false;
  while (std::getline(symbols, line)) {
    std::string name = line.substr(line.rfind(' ') + 1);
    if (name.find("14LectioDocument") != std::string::npos) document = true;
    if (name.find("9OutputDev") != std::string::npos) device = true;
    if (name.find("N6Lectio7CLectio") != std::string::npos) reader = true;
    if (name.rfind("_ZTV9IRenderer", 0) == 0) rendererTable = true;
    if (std::regex_search(name, conversion)) conversions = true;
    bool allowed = std::regex_search(name, publicClass) || std::regex_search(name, conversion) ||
                   std::regex_search(name, standardTemplate) || name.rfind("_Z", 0) != 0;
    if (name.rfind("_Z", 0) != 0) allowed = name.rfind("_", 0) == 0;
    EXPECT_TRUE(allowed) << line;
  }
  EXPECT_TRUE(document);
  EXPECT_TRUE(device);
  EXPECT_TRUE(reader);
  EXPECT_TRUE(rendererTable);
  EXPECT_TRUE(conversions);
}

// The reader the suite uses through IDovoviDrawingFile, from the shared library alone.
TEST(LectioSharedLibrary, TheReaderAnswersThroughTheDrawingFileInterface) {
  if (!realPdfsPresent()) GTEST_SKIP() << "the Debian manuals of scripts/deps/lectio-parser.txt are not installed";
  for (const char* pdf : kRealPdfs) {
    SCOPED_TRACE(pdf);
    std::unique_ptr<IDovoviDrawingFile> file(new Lectio::CLectio(nullptr));
    ASSERT_TRUE(file->LoadFromFile(fs::path(pdf).wstring()));
    EXPECT_EQ(file->GetType(), dftPdf);
    EXPECT_EQ(std::to_string(file->GetPagesCount()) + "\n", run("qpdf --show-npages " + quoted(pdf)));
    double width = 0, height = 0, dpiX = 0, dpiY = 0;
    file->GetPageInfo(0, &width, &height, &dpiX, &dpiY);
    EXPECT_GT(width, 0);
    EXPECT_EQ(dpiX, 72);
    EXPECT_NE(file->GetInfo().find(L"\"NumberOfPages\":"), std::wstring::npos);
    // Without a renderer the call draws nothing and returns.
    file->DrawPageOnRenderer(nullptr, 0, nullptr);
    auto* reader = static_cast<Lectio::CLectio*>(file.get());
    EXPECT_EQ(reader->GetError(), 0);
    EXPECT_NE(reader->ToXml(L"", false).find(L"<Obj num="), std::wstring::npos);
  }
}

// The program's own renderer: it keeps the text the reader draws and counts the paths.
class TextKeepingRenderer : public CRecordingRenderer {
 public:
  long CommandDrawTextEx(const std::wstring& text, const uint32_t*, uint32_t, const double&,
                         const double&, const double&, const double&) override {
    m_text += text;
    return 0;
  }
  long CommandDrawText(const std::wstring& text, const double&, const double&, const double&,
                       const double&) override {
    m_text += text;
    return 0;
  }
  long DrawPath(const long&) override {
    ++m_paths;
    return 0;
  }
  std::wstring m_text;
  int m_paths = 0;
};

// The letters and digits of a text, sorted: the order in which two programs meet the
// glyphs of a page may differ, the glyphs may not. Ligatures count as their letters.
std::string sortedLetters(const std::wstring& text) {
  std::string letters;
  for (wchar_t c : text) {
    switch (c) {
      case 0xFB00: letters += "ff"; continue;
      case 0xFB01: letters += "fi"; continue;
      case 0xFB02: letters += "fl"; continue;
      case 0xFB03: letters += "ffi"; continue;
      case 0xFB04: letters += "ffl"; continue;
      default: break;
    }
    if (c < 128 && std::isalnum(static_cast<int>(c))) letters += static_cast<char>(c);
  }
  std::sort(letters.begin(), letters.end());
  return letters;
}

// A page of a real manual drawn through the shared library alone: once onto a renderer
// this program implements (the text it receives is mutool's text of the page), once into
// pixels by the library's own raster renderer (the picture is mutool draw's).
TEST(LectioSharedLibrary, DrawsAPageOntoTheProgramsRendererAndIntoPixelsAsMutoolDoes) {
  if (!realPdfsPresent()) GTEST_SKIP() << "the Debian manuals of scripts/deps/lectio-parser.txt are not installed";
  kel_test::TempFolder folder("lectio-shared-draw");
  const fs::path pdf = kRealPdfs[0];
  Lectio::CLectio reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(pdf.wstring()));
  for (int page : {0, 1}) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    auto* renderer = new TextKeepingRenderer;
    reader.DrawPageOnRenderer(renderer, page, nullptr);
    const std::string mutoolText = run("mutool draw -q -F txt -o - " + quoted(pdf) + " " +
                                       std::to_string(page + 1) + " 2>/dev/null");
    std::wstring theirs(mutoolText.begin(), mutoolText.end());
    EXPECT_GT(sortedLetters(theirs).size(), 20u);
    EXPECT_EQ(sortedLetters(renderer->m_text), sortedLetters(theirs));
    EXPECT_GT(renderer->m_paths + static_cast<int>(renderer->m_text.size()), 0);
    EXPECT_EQ(renderer->Release(), 0);

    // Pixels: both pictures at 72 dpi, shrunk four times (one-pixel anti-aliasing washes
    // out); under 2.5 % of the shrunk pixels may differ by more than 10 %.
    const fs::path ours = folder / "ours.png", theirsPng = folder / "mutool.png";
    double width = 0, height = 0, dpiX = 0, dpiY = 0;
    reader.GetPageInfo(page, &width, &height, &dpiX, &dpiY);
    const std::string size = std::to_string(int(width + 0.5)) + "x" + std::to_string(int(height + 0.5));
    reader.ConvertToRaster(page, ours.wstring(), 4);
    ASSERT_TRUE(fs::exists(ours));
    run("mutool draw -q -r 72 -A 8 -o " + quoted(theirsPng) + " " + quoted(pdf) + " " +
        std::to_string(page + 1) + " 2>/dev/null");
    const std::string shrink = " -background white -alpha remove -resize " + size +
                               "! -filter box -resize 25% ";
    run("convert " + quoted(ours) + shrink + quoted(folder / "a.png"));
    run("convert " + quoted(theirsPng) + shrink + quoted(folder / "b.png"));
    const std::string differing = run("compare -metric AE -fuzz 10% " + quoted(folder / "a.png") +
                                      " " + quoted(folder / "b.png") + " null: 2>&1");
    const double shrunk = (width / 4) * (height / 4);
    EXPECT_LT(std::atof(differing.c_str()) * 100 / shrunk, 2.5) << differing;
    // A blank picture would agree with a nearly blank page: ours has ink.
    const std::string mean = run("convert " + quoted(folder / "a.png") + " -colorspace gray -format '%[fx:mean]' info:");
    EXPECT_LT(std::atof(mean.c_str()), 0.995) << mean;
    fs::remove(ours);
  }
}

TEST(LectioSharedLibrary, RealDocumentsMatchTheJudges) {
  if (!realPdfsPresent()) GTEST_SKIP() << "the Debian manuals of scripts/deps/lectio-parser.txt are not installed";
  for (const char* pdf : kRealPdfs) {
    ASSERT_NE(mutoolOutline(pdf), "") << pdf;
    expectSameAsJudges(pdf);
  }
}

// qpdf-made variants of a real manual: rotated pages, object streams, and a
// copy whose cross-reference offsets are wrong and must be rebuilt.
TEST(LectioSharedLibrary, QpdfFixturesAndDamagedCopiesMatchTheJudges) {
  if (!realPdfsPresent()) GTEST_SKIP() << "the Debian manuals of scripts/deps/lectio-parser.txt are not installed";
  kel_test::TempFolder folder("lectio-shared");
  const fs::path source = kRealPdfs[0];
  const fs::path rotated = folder / "rotated.pdf";
  const fs::path objectStreams = folder / "object-streams.pdf";
  int status = 0;
  run("qpdf " + quoted(source) + " --rotate=+90:1-3 --rotate=180:5 --rotate=-90:7 " + quoted(rotated), &status);
  ASSERT_EQ(status, 0);
  run("qpdf --object-streams=generate " + quoted(rotated) + " " + quoted(objectStreams), &status);
  ASSERT_EQ(status, 0);
  expectSameAsJudges(rotated);
  expectSameAsJudges(objectStreams);

  // Every "xref" keyword and "startxref" offset spoiled: only the repair finds the objects.
  std::ifstream in(rotated, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  for (size_t at = bytes.find("startxref"); at != std::string::npos; at = bytes.find("startxref", at + 1)) {
    bytes[at + 10] = bytes[at + 10] == '9' ? '8' : '9';
  }
  const fs::path damaged = folder / "damaged.pdf";
  std::ofstream(damaged, std::ios::binary) << bytes;
  OpenError error = OpenError::kDamaged;
  auto doc = LectioDocument::open(damaged.string(), "", "", &error);
  ASSERT_TRUE(doc);
  EXPECT_EQ(std::to_string(doc->pageCount()) + "\n", run("qpdf --show-npages " + quoted(rotated)));
}

class CountingDevice : public OutputDev {
 public:
  bool isUpsideDown() override { return true; }
  bool usesDrawChar() override { return false; }
  bool interpretsType3Chars() override { return false; }
  bool checkPageSlice(PdfPage*, double hDPI, double, int rotate, bool, bool, int, int, int, int,
                      bool, AbortCheckCallback, void*) override {
    ++asked;
    lastDPI = hDPI;
    lastRotate = rotate;
    return false;
  }
  int asked = 0;
  double lastDPI = 0;
  int lastRotate = -1;
};

TEST(LectioSharedLibrary, OpensFromMemoryAndDrawsThroughTheDevice) {
  const std::string pdf =
      "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 100] /Rotate 90 >> endobj\n"
      "3 0 obj << /Type /Page /Parent 2 0 R >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
  OpenError error = OpenError::kDamaged;
  auto doc = LectioDocument::openMemory(reinterpret_cast<const unsigned char*>(pdf.data()),
                                        pdf.size(), "", "", &error);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->pageCount(), 1);
  EXPECT_EQ(boxText(doc->mediaBox(1)), boxText({0, 0, 200, 100}));
  EXPECT_EQ(doc->rotation(1), 90);
  EXPECT_EQ(boxText(doc->mediaBox(2)), boxText({}));
  CountingDevice device;
  doc->drawPage(&device, 1, 150, 150, 0);
  doc->drawPage(&device, 2);
  EXPECT_EQ(device.asked, 1);
  EXPECT_EQ(device.lastDPI, 150);

  auto none = LectioDocument::openMemory(reinterpret_cast<const unsigned char*>("junk"), 4, "", "", &error);
  EXPECT_FALSE(none);
  EXPECT_EQ(error, OpenError::kDamaged);
  auto missing = LectioDocument::open("/nonexistent/lectio.pdf", "", "", &error);
  EXPECT_FALSE(missing);
  EXPECT_EQ(error, OpenError::kCannotOpenFile);
}

}  // namespace
