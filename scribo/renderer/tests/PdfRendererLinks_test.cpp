// CPdfRenderer's links, read back by mutool show (whose paths count array elements from 1);
// mutool draw shows they add no ink.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <kel_test/RunCommand.h>

#include "RendererFixture.h"
#include "TestSupport.h"

namespace {

std::string Show(const std::string& file, const std::string& path) {
  return kel_test::RunCommand("mutool show " + file + " " + path + " 2>&1").output;
}

// The four numbers after "/Rect [" in mutool's text of an annotation.
std::vector<double> RectOf(const std::string& annotation) {
  std::vector<double> rect(4, -1);
  const size_t at = annotation.find("/Rect [");
  if (at != std::string::npos)
    std::sscanf(annotation.c_str() + at, "/Rect [ %lf %lf %lf %lf", &rect[0], &rect[1], &rect[2], &rect[3]);
  return rect;
}

void DrawPage(CPdfRenderer& renderer) {
  ASSERT_EQ(renderer.NewPage(), 0);
  renderer.put_Width(210);
  renderer.put_Height(297);
  renderer.BeginCommand(c_nPageType);
  renderer.PathCommandStart();
  renderer.PathCommandMoveTo(20, 20);
  renderer.PathCommandLineTo(150, 200);
  renderer.DrawPath(c_nStroke);
}

TEST(PdfRendererLinks, LinksToLaterPagesWaitForThemAndCarryTheirRectangleAndDestination) {
  ScriboTest::RendererFixture fixture;
  CPdfRenderer& renderer = fixture.renderer;
  EXPECT_EQ(renderer.AddLink(1, 1, 1, 1, 0, 0, 0), 0);  // no page yet: nothing kept
  for (int page = 0; page < 5; ++page) {
    DrawPage(renderer);
    if (page == 0) {
      EXPECT_EQ(renderer.AddLink(10, 20, 30, 40, 15, 25, 2), 0);  // page 3 does not exist yet
      EXPECT_EQ(renderer.AddLink(10, 100, 30, 10, 0, 0, 9), 0);   // never exists
      EXPECT_EQ(renderer.AddLink(10, 150, 30, 10, 0, 0, -1), 0);
      EXPECT_EQ(renderer.AddHyperlink(50, 60, 20, 5, L"https://example.org/a\u00A0b", L"tip"), 0);
    }
    if (page == 3) {
      EXPECT_EQ(renderer.AddLink(5, 5, 10, 10, 0, 0, 0), 0);  // an earlier page
    }
    renderer.EndCommand(c_nPageType);
  }
  const std::string file = fixture.SavedPath();
  EXPECT_EQ(kel_test::RunCommand("qpdf --check " + file + " 2>&1").exitCode, 0);

  const std::string first = "trailer/Root/Pages/Kids/1/Annots";
  // The address link is written at once, the link to page 3 when page 3 has ended.
  const std::string link = Show(file, first + "/2");
  EXPECT_NE(link.find("/Subtype /Link"), std::string::npos) << link;
  EXPECT_NE(link.find("/W 0"), std::string::npos) << link;
  const std::string uri = Show(file, first + "/1");
  EXPECT_NE(uri.find("/URI (https://example.org/a b)"), std::string::npos) << uri;
  EXPECT_NE(uri.find("/S /URI"), std::string::npos) << uri;
  EXPECT_EQ(Show(file, first + "/3").find("/Subtype"), std::string::npos);  // only two
  // 10, 20, 30, 40 mm on a 297 mm page, in points with y up.
  const std::vector<double> expected = {28.3465, 671.811, 113.3858, 785.1969};
  const std::vector<double> rect = RectOf(link);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(rect[i], expected[i], 0.001) << i;
  // [third page /XYZ left top 0].
  const std::string destination = Show(file, first + "/2/Dest");
  const std::string pages = Show(file, "pages");
  double left = 0, top = 0, zoom = -1;
  const size_t at = destination.find("/XYZ");
  ASSERT_NE(at, std::string::npos) << destination;
  std::sscanf(destination.c_str() + at, "/XYZ %lf %lf %lf", &left, &top, &zoom);
  EXPECT_NEAR(left, 15 * 72 / 25.4, 0.001);
  EXPECT_NEAR(top, 841.8898 - 25 * 72 / 25.4, 0.01);
  EXPECT_EQ(zoom, 0);
  const size_t third = pages.find("page 3 = ");
  ASSERT_NE(third, std::string::npos) << pages;
  const std::string thirdRef = pages.substr(third + 9, pages.find('\n', third) - third - 9);
  EXPECT_NE(destination.find("[ " + thirdRef + " /XYZ"), std::string::npos) << destination;
  // The fourth page's link to the first page is written at once.
  const size_t firstAt = pages.find("page 1 = ");
  const std::string firstRef = pages.substr(firstAt + 9, pages.find('\n', firstAt) - firstAt - 9);
  const std::string back = Show(file, "trailer/Root/Pages/Kids/4/Annots/1/Dest");
  EXPECT_NE(back.find("[ " + firstRef + " /XYZ"), std::string::npos) << back;
}

// A caller that ends no page (no EndCommand of the page type) still gets the links whose
// target page exists when the file is saved; each call answered success.
TEST(PdfRendererLinks, LinksWaitingAtTheSaveAreWrittenWhenTheirPageExists) {
  ScriboTest::RendererFixture fixture;
  CPdfRenderer& renderer = fixture.renderer;
  ASSERT_EQ(renderer.NewPage(), 0);
  EXPECT_EQ(renderer.AddLink(10, 20, 30, 40, 0, 0, 1), 0);  // the second page comes later
  EXPECT_EQ(renderer.AddLink(10, 80, 30, 10, 0, 0, 5), 0);  // never comes
  ASSERT_EQ(renderer.NewPage(), 0);
  const std::string file = fixture.SavedPath();
  const std::string pages = Show(file, "pages");
  const size_t second = pages.find("page 2 = ");
  ASSERT_NE(second, std::string::npos) << pages;
  const std::string secondRef = pages.substr(second + 9, pages.find('\n', second) - second - 9);
  const std::string destination = Show(file, "trailer/Root/Pages/Kids/1/Annots/1/Dest");
  EXPECT_NE(destination.find("[ " + secondRef + " /XYZ"), std::string::npos) << destination;
  EXPECT_EQ(Show(file, "trailer/Root/Pages/Kids/1/Annots/2").find("/Subtype"), std::string::npos);
}

TEST(PdfRendererLinks, LinksAddNoInkToThePage) {
  std::string drawn[2];
  for (int withLinks = 0; withLinks < 2; ++withLinks) {
    ScriboTest::RendererFixture fixture;
    DrawPage(fixture.renderer);
    if (withLinks) {
      fixture.renderer.AddHyperlink(20, 20, 100, 100, L"https://example.org", L"");
      fixture.renderer.AddLink(20, 150, 50, 50, 0, 0, 0);
    }
    fixture.renderer.EndCommand(c_nPageType);
    const std::string file = fixture.SavedPath();
    const std::string out = (fixture.folder / "page.pgm").string();
    ASSERT_EQ(kel_test::RunCommand("mutool draw -q -r 50 -c gray -o " + out + " " + file + " 2>&1").exitCode, 0);
    drawn[withLinks] = ScriboTest::ReadFile(out);
  }
  EXPECT_FALSE(drawn[0].empty());
  EXPECT_EQ(drawn[0], drawn[1]);
}

}  // namespace
