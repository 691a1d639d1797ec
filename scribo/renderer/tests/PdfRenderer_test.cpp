/*
 * Checks the parts of CPdfRenderer that need no drawn text: reference counts, page sizes, stored
 * pen, brush and font state, transforms, dash patterns, the working folder and failed saves. State
 * is read back through the getters where they suffice. Page sizes and dashes are judged in the
 * saved PDF instead, which pikepdf opens in a python3 process. The renderer takes millimetres and
 * the PDF holds points, so expected values differ by the factor 72 / 25.4.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RendererFixture.h"
#include "pictor/Fonts.h"
#include "scribo/PdfRenderer.h"

namespace fs = std::filesystem;

namespace {

// Each byte becomes one wide character with no UTF-8 decoding, which is exact for ASCII paths.
std::wstring Wide(const fs::path& path) {
  const std::string text = path.string();
  return std::wstring(text.begin(), text.end());
}

}  // namespace

TEST(PdfRenderer, CountsItsReferencesAndDiesOnTheLast) {
  // The creator holds the first reference, so the count starts at one and AddRef answers 2.
  auto* renderer = new CPdfRenderer(nullptr);
  EXPECT_EQ(renderer->AddRef(), 2);
  EXPECT_EQ(renderer->Release(), 1);
  EXPECT_EQ(renderer->Release(), 0);
}

TEST(PdfRenderer, KeepsTheApplicationFontsAndOwnsItsFontManager) {
  NSFonts::IApplicationFonts* fonts = NSFonts::NSApplicationFontsWorker::Create();
  {
    CPdfRenderer renderer(fonts);
    EXPECT_EQ(renderer.GetApplicationFonts(), fonts);
  }
  // The block above has ended the renderer first, so an answer of 0 shows that it left no
  // reference of its own on the fonts.
  EXPECT_EQ(fonts->Release(), 0);
}

TEST(PdfRenderer, PagesAreSizedOnlyOnceOneExists) {
  ScriboTest::RendererFixture f;
  EXPECT_EQ(f.renderer.put_Width(100), 1);
  ASSERT_EQ(f.renderer.NewPage(), 0);
  EXPECT_EQ(f.renderer.put_Width(100), 0);
  // The second page starts with the size of the one before: its width is never set successfully,
  // yet it is saved 100 mm wide.
  ASSERT_EQ(f.renderer.NewPage(), 0);
  EXPECT_EQ(f.renderer.put_Height(50), 0);
  // A NaN size is refused and the page keeps the size it had.
  EXPECT_EQ(f.renderer.put_Width(NAN), 1);
  EXPECT_EQ(f.renderer.put_Height(NAN), 1);
  const std::string path = (f.folder / "sizes.pdf").string();
  ASSERT_EQ(f.renderer.SaveToFile(Wide(path)), 0);
  const auto boxes = kel_test::RunCommand(
      "/usr/bin/python3 -c \"import pikepdf,sys\n"
      "pdf = pikepdf.open(sys.argv[1])\n"
      "for p in pdf.pages: print([round(float(v), 3) for v in p.obj.MediaBox])\" " + path);
  // In points: 100 mm is 100 * 72 / 25.4 = 283.465 and 50 mm is 141.732; the first page keeps the
  // A4 height of 297 mm, 841.89.
  EXPECT_EQ(boxes.output, "[0.0, 0.0, 283.465, 841.89]\n[0.0, 0.0, 283.465, 141.732]\n");
}

TEST(PdfRenderer, StateSettersStoreWhatTheyAreGiven) {
  CPdfRenderer renderer(nullptr);
  // Alphas are clamped to 0..255, not wrapped or refused.
  const struct {
    long given, stored;
  } alphas[] = {{300, 255}, {-5, 0}, {128, 128}};
  for (const auto& row : alphas) {
    long value = -1;
    renderer.put_PenAlpha(row.given);
    renderer.get_PenAlpha(&value);
    EXPECT_EQ(value, row.stored);
    renderer.put_BrushAlpha2(row.given);
    renderer.get_BrushAlpha2(&value);
    EXPECT_EQ(value, row.stored);
  }

  renderer.put_FontSize(12);
  renderer.put_FontStyle(3);
  // A new page resets the font, so the size and style put just before are gone. The variables
  // below start at values other than the expected ones, so a getter that wrote nothing would be
  // noticed.
  ASSERT_EQ(renderer.NewPage(), 0);
  std::wstring name = L"x";
  double size = 0;
  long style = 0;
  renderer.get_FontName(&name);
  renderer.get_FontSize(&size);
  renderer.get_FontStyle(&style);
  EXPECT_EQ(name, L"");
  EXPECT_EQ(size, -1);
  EXPECT_EQ(style, 32);
}

TEST(PdfRenderer, InterfaceDefaultsTurnAndMirrorAboutTheRectangle) {
  CPdfRenderer renderer(nullptr);
  // Flag 1 mirrors about the rectangle's vertical middle line, x' = 2 * 10 + 30 - x = 50 - x, and
  // flag 2 about its horizontal one, y' = 2 * 20 + 40 - y = 80 - y. The rectangle of width 1 is
  // left unmirrored.
  const struct {
    double left, top, width, height;
    unsigned long flags;
    double expected[6];
  } rows[] = {
      {10, 20, 30, 40, 0, {1, 0, 0, 1, 0, 0}},
      {10, 20, 30, 40, 1, {-1, 0, 0, 1, 50, 0}},
      {10, 20, 1, 40, 1, {1, 0, 0, 1, 0, 0}},
      {10, 20, 30, 40, 2, {1, 0, 0, -1, 0, 80}},
  };
  for (const auto& row : rows) {
    renderer.SetCommandParams(0, row.left, row.top, row.width, row.height, row.flags);
    double m[6];
    renderer.GetTransform(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5]);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(m[i], row.expected[i], 1e-9) << i;
  }
  renderer.StartConvertCoordsToIdentity();
  renderer.EndConvertCoordsToIdentity();
  EXPECT_FALSE(renderer.IsConvertingCoordsToIdentity());
}

TEST(PdfRenderer, DashPatternsLoseZeroLengthsButKeepTheirLength) {
  // Entries alternate dash and gap. A zero between two others merges its neighbours: in the second
  // row gaps 1 and 2 become 3, in the third dashes 2 and 4 become 6. A zero gap in second place
  // stays. In the last row the closing dash 4 joins the opening 3 as 7, and phase 4 starts the
  // line where the original 3 began.
  const struct {
    std::vector<double> given;
    std::vector<double> stored;
    double phase;
  } rows[] = {
      {{3, 0, 2, 1}, {3, 0, 2, 1}, 0},
      {{3, 1, 0, 2, 4, 1}, {3, 3, 4, 1}, 0},
      {{3, 1, 2, 0, 4, 1}, {3, 1, 6, 1}, 0},
      // A zero gap at the end: on 3, off 1, on 2 + 3, ... is [5 1] begun 2 into the first dash,
      // never the odd [3 1 2], which repeats with dashes and gaps swapped.
      {{3, 1, 2, 0}, {5, 1}, 2},
      {{3, 1, 2, 1, 4, 0}, {7, 1, 2, 1}, 4},
  };
  for (const auto& row : rows) {
    ScriboTest::RendererFixture f;
    std::vector<double> given = row.given;
    f.renderer.PenDashPattern(given.data(), static_cast<long>(given.size()));
    f.renderer.put_PenDashStyle(c_DashStyleCustom);
    f.renderer.put_PenSize(25.4 / 72);
    ASSERT_EQ(f.renderer.NewPage(), 0);
    // NewPage resets the pen: set it again for the page.
    f.renderer.PenDashPattern(given.data(), static_cast<long>(given.size()));
    f.renderer.put_PenDashStyle(c_DashStyleCustom);
    f.renderer.PathCommandMoveTo(0, 0);
    f.renderer.PathCommandLineTo(10, 0);
    f.renderer.DrawPath(c_nStroke);
    const std::string contents = f.SavedContents();
    // Lengths are written with five decimals; compare the leading digits only.
    EXPECT_NE(contents.find("["), std::string::npos) << contents;
    // Extraction stops at the closing bracket, which is no number, so just the array is collected.
    // A dash of 3 mm is written as about 8.504 points and turned back here.
    std::vector<double> written;
    std::istringstream in(contents.substr(contents.find('[') + 1));
    for (double v; in >> v;) written.push_back(v * 25.4 / 72);
    ASSERT_EQ(written.size(), row.stored.size()) << contents;
    for (size_t i = 0; i < written.size(); ++i) EXPECT_NEAR(written[i], row.stored[i], 1e-4);
    double phase = -1;
    std::istringstream(contents.substr(contents.find(']') + 1)) >> phase;
    EXPECT_NEAR(phase * 25.4 / 72, row.phase, 1e-4) << contents;
  }
}

TEST(PdfRenderer, TheWorkingFolderIsItsOwnAndOnlyThatIsRemoved) {
  kel_test::TempFolder parent("scribo-work");
  // The plain name is already taken by a folder with a foreign file in it, so the renderer must
  // choose PDF_0 and later leave this one alone.
  fs::create_directory(parent / "PDF");
  std::ofstream(parent / "PDF" / "keep.txt") << "not the renderer's";
  std::wstring made;
  {
    CPdfRenderer renderer(nullptr);
    renderer.SetTempFolder(Wide(parent.Path()));
    made = renderer.GetTempDirectory();
    EXPECT_EQ(made, Wide(parent / "PDF_0"));
    EXPECT_TRUE(fs::is_directory(parent / "PDF_0"));
    const std::wstring file = renderer.GetTempFile();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(file.rfind(made + L"/PDF", 0), 0u);
  }
  EXPECT_FALSE(fs::exists(parent / "PDF_0"));
  EXPECT_TRUE(fs::exists(parent / "PDF" / "keep.txt"));
}

// A '\\' closing a folder's name is a character of it on Linux: the working folder is made
// inside that folder, not beside it.
TEST(PdfRenderer, AFolderWhoseNameEndsInABackslashHoldsTheWorkingFolder) {
  kel_test::TempFolder parent("scribo-work");
  fs::create_directory(parent / "w\\");
  // Declared after the parent folder, so it is destroyed first, while that folder still exists.
  CPdfRenderer renderer(nullptr);
  renderer.SetTempFolder(Wide(parent / "w\\"));
  EXPECT_EQ(renderer.GetTempDirectory(), Wide(parent / "w\\" / "PDF"));
  EXPECT_TRUE(fs::is_directory(parent / "w\\" / "PDF"));
  EXPECT_FALSE(fs::exists(parent / "w\\PDF"));
}

TEST(PdfRenderer, ASaveThatCannotBeWrittenAnswersOne) {
  ScriboTest::RendererFixture f;
  ASSERT_EQ(f.renderer.NewPage(), 0);
  EXPECT_EQ(f.renderer.SaveToFile(Wide(f.folder / "missing" / "out.pdf")), 1);
  // This file exists but takes no writes, unlike the path above, whose folder is absent.
  EXPECT_EQ(f.renderer.SaveToFile(L"/proc/version"), 1);
}
