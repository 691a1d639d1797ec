// The SVG writer: for a table of drawings its document is valid XML (xmllint) and
// rsvg-convert draws it as pictor's raster renderer draws the same calls (ImageMagick
// compares); the written forms of paths, clips, paints and the stop on images.
#include "docservices/svg/SvgWriter.h"

#include <pictor/BgraFrame.h>
#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>
#include <pictor/MetaFile.h>
#include <pictor/PictorRenderer.h>
#include <tessel/StringExt.h>

#include <gtest/gtest.h>
#include <kel_test/CostGrowth.h>
#include <kel_test/RunCommand.h>
#include <kel_test/SaverChecks.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>

#include "MetafileWriter.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using kel_test::RunCommand;
using NSMarkpaint::CKELSVGWriter;

constexpr double kPageWidth = 100, kPageHeight = 60;  // mm
constexpr int kPixelsPerMm = 4;

// Sends one closed contour through the full sequence of path calls. DrawPath comes before
// PathCommandEnd, while the path is still open, and flags choose the fill rule, the stroke or
// both. There must be at least one point, since points[0] is read without a test.
void Path(IRenderer* r, const std::vector<std::pair<double, double>>& points, long flags) {
  r->BeginCommand(c_nPathType);
  r->PathCommandStart();
  r->PathCommandMoveTo(points[0].first, points[0].second);
  for (size_t i = 1; i < points.size(); ++i) r->PathCommandLineTo(points[i].first, points[i].second);
  r->PathCommandClose();
  r->DrawPath(flags);
  r->PathCommandEnd();
  r->EndCommand(c_nPathType);
}

// Four corners are enough because Path closes the contour. Rect(r, 1, 1, 1, 1, ...) is written by
// the SVG writer as M 100,100 L 200,100 L 200,200 L 100,200 Z, at 100 units to the millimetre.
void Rect(IRenderer* r, double x, double y, double w, double h, long flags) {
  Path(r, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, flags);
}

// No DrawPath is sent: the path between BeginCommand and EndCommand of the clip type is the clip.
// Clips add up until c_nResetClipType, so a second call narrows the first. EndCommand comes before
// PathCommandEnd here, unlike in Path.
void Clip(IRenderer* r, double x, double y, double w, double h) {
  r->BeginCommand(c_nClipType);
  r->PathCommandStart();
  r->PathCommandMoveTo(x, y);
  r->PathCommandLineTo(x + w, y);
  r->PathCommandLineTo(x + w, y + h);
  r->PathCommandLineTo(x, y + h);
  r->PathCommandClose();
  r->EndCommand(c_nClipType);
  r->PathCommandEnd();
}

// Colours carry blue in the high byte and red in the low one: 0x0000FF is written as #ff0000.
// Alpha runs from 0 to 255, and 128 comes out as an opacity of 0.5.
void Brush(IRenderer* r, long colour, long alpha = 255) {
  r->put_BrushType(c_BrushTypeSolid);
  r->put_BrushColor1(colour);
  r->put_BrushAlpha1(alpha);
}

void Pen(IRenderer* r, long colour, double size) {
  r->put_PenColor(colour);
  r->put_PenSize(size);
  r->put_PenAlpha(255);
}

struct Drawing {
  const char* name;
  std::function<void(IRenderer*)> draw;
};

// Built once and handed out by reference. Each drawing gets a fresh renderer, so it sets the
// brush, pen or font it needs and does not rely on an earlier one.
const std::vector<Drawing>& Drawings() {
  static const std::vector<Drawing> drawings = {
      {"filled rectangle", [](IRenderer* r) { Brush(r, 0x0000FF); Rect(r, 10, 10, 50, 30, c_nWindingFillMode); }},
      {"even-odd ring", [](IRenderer* r) {
         Brush(r, 0x00AA00);
         // One contour holds both rectangles: it returns to 10,10, crosses to 30,20, goes round
         // the inner one and closes back along the same line. Both run the same way round, so the
         // nonzero rule would count 2 inside and fill the hole; even-odd leaves it empty.
         Path(r, {{10, 10}, {90, 10}, {90, 50}, {10, 50}, {10, 10}, {30, 20}, {70, 20}, {70, 40}, {30, 40}, {30, 20}},
              c_nEvenOddFillMode);
       }},
      {"stroked outline", [](IRenderer* r) { Pen(r, 0xFF0000, 2); Rect(r, 15, 12, 60, 30, c_nStroke); }},
      {"filled and stroked curve", [](IRenderer* r) {
         Brush(r, 0x00CCFF);
         Pen(r, 0x202020, 1);
         r->BeginCommand(c_nPathType);
         r->PathCommandStart();
         r->PathCommandMoveTo(10, 50);
         r->PathCommandCurveTo(20, 0, 80, 0, 90, 50);
         r->PathCommandClose();
         r->DrawPath(c_nStroke | c_nWindingFillMode);
         r->PathCommandEnd();
         r->EndCommand(c_nPathType);
       }},
      {"half-transparent overlap", [](IRenderer* r) {
         Brush(r, 0x0000FF);
         Rect(r, 10, 10, 50, 40, c_nWindingFillMode);
         Brush(r, 0xFF0000, 128);
         Rect(r, 40, 20, 50, 30, c_nWindingFillMode);
       }},
      {"turned transform", [](IRenderer* r) {
         const double a = 30 * M_PI / 180;
         // A turn by 30 degrees (cosine 0.866, sine 0.5) and a shift by 50,10: the corner at 0,0
         // lands on 50,10 and the rectangle stays on the page.
         r->SetTransform(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 50, 10);
         Brush(r, 0x800080);
         Rect(r, 0, 0, 30, 20, c_nWindingFillMode);
         r->ResetTransform();
       }},
      {"ellipse arc", [](IRenderer* r) {
         Brush(r, 0x008080);
         r->BeginCommand(c_nPathType);
         r->PathCommandStart();
         r->PathCommandArcTo(20, 10, 60, 40, 0, 360);
         r->PathCommandClose();
         r->DrawPath(c_nWindingFillMode);
         r->PathCommandEnd();
         r->EndCommand(c_nPathType);
       }},
      {"one clip", [](IRenderer* r) {
         Clip(r, 20, 15, 40, 30);
         Brush(r, 0x0080FF);
         Rect(r, 0, 0, 100, 60, c_nWindingFillMode);
         // The black square at 70,40 lies outside the clip, which ends at 60 across and 45 down,
         // so it shows only if the reset works.
         r->BeginCommand(c_nResetClipType);
         r->EndCommand(c_nResetClipType);
         Brush(r, 0x000000);
         Rect(r, 70, 40, 10, 10, c_nWindingFillMode);
       }},
      {"two clips intersect", [](IRenderer* r) {
         Clip(r, 10, 10, 50, 40);
         // Together the clips leave 40 to 60 across and 10 to 35 down; the fill covers the whole
         // page, so the clips alone shape the result.
         Clip(r, 40, 5, 50, 30);
         Brush(r, 0xFF00FF);
         Rect(r, 0, 0, 100, 60, c_nWindingFillMode);
         r->BeginCommand(c_nResetClipType);
         r->EndCommand(c_nResetClipType);
       }},
      {"text as outlines", [](IRenderer* r) {
         Brush(r, 0x333333);
         r->put_FontName(L"Liberation Sans");
         r->put_FontSize(60);
         r->put_FontStyle(0);
         r->CommandDrawText(L"Kel", 8, 45, 0, 0);
       }},
  };
  return drawings;
}

// The drawing through pictor's raster renderer on white, saved as PNG.
void Raster(const Drawing& drawing, const std::string& png) {
  const int w = int(kPageWidth * kPixelsPerMm), h = int(kPageHeight * kPixelsPerMm);
  CBgraFrame frame;
  frame.put_Width(w);
  frame.put_Height(h);
  frame.put_Stride(4 * w);
  frame.put_Data(new uint8_t[size_t(w) * size_t(h) * 4]);
  NSPictor::IPictorRenderer* renderer = NSPictor::Create();
  // The page size is given in millimetres while the frame counts pixels, which makes the renderer
  // scale by 4.
  renderer->put_Width(kPageWidth);
  renderer->put_Height(kPageHeight);
  // A failed ASSERT leaves only this function, not the calling test.
  ASSERT_TRUE(renderer->CreateFromBgraFrame(&frame));
  renderer->Clear(0xFFFFFF, 255);
  drawing.draw(renderer);
  renderer->Finish();
  renderer->Release();
  ASSERT_TRUE(frame.SaveFile(std::wstring(png.begin(), png.end()), 4));
}

TEST(SvgWriter, DrawingsAreValidAndRenderAsTheRasterRendererDrawsThem) {
  kel_test::TempFolder folder("kel-svg");
  const std::string dir = folder.Path().string();
  NSFonts::IApplicationFonts* fonts = NSFonts::NSApplicationFontsWorker::Create();
  NSFonts::IFontManager* manager = fonts->GenerateFontManager();
  int n = 0;
  for (const Drawing& drawing : Drawings()) {
    SCOPED_TRACE(drawing.name);
    const std::string base = dir + "/d" + std::to_string(n++);
    // The writer is let go by Release() at the end of the round, so it is made with new and not on
    // the stack.
    auto* writer = new CKELSVGWriter(false);
    writer->SetFontManager(manager);
    writer->put_Width(kPageWidth);
    writer->put_Height(kPageHeight);
    drawing.draw(writer);
    writer->SaveFile(NSStringExt::Utf8ToWide((base + ".svg").c_str(), base.size() + 4));
    writer->Release();
    const auto lint = RunCommand("xmllint --noout " + base + ".svg 2>&1");
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    ASSERT_EQ(RunCommand("rsvg-convert -b white -w " + std::to_string(int(kPageWidth * kPixelsPerMm)) +
                         " -h " + std::to_string(int(kPageHeight * kPixelsPerMm)) + " -o " + base +
                         "-svg.png " + base + ".svg").exitCode, 0);
    Raster(drawing, base + "-raster.png");
    // compare prints the number of differing pixels on stderr, hence 2>&1. Its exit code is also
    // nonzero when pictures merely differ, so the number is read instead. The bound below is 1% of
    // 400 * 240 = 96000 pixels, that is 960.
    const std::string differ = RunCommand("compare -metric AE -fuzz 15% " + base + "-svg.png " +
                                          base + "-raster.png null: 2>&1").output;
    // Edges may anti-alias differently; the picture must be the same.
    EXPECT_LT(std::atof(differ.c_str()), 0.01 * kPageWidth * kPageHeight * kPixelsPerMm * kPixelsPerMm)
        << differ << " pixels differ";
    // Something was drawn at all.
    EXPECT_NE(RunCommand("convert " + base + "-svg.png -format '%[fx:minima.intensity]' info:").output, "1");
  }
  manager->Release();
  fonts->Release();
}

TEST(SvgWriter, WrittenFormsOfHeadPathsAndPaints) {
  {
    auto* writer = new CKELSVGWriter(false);
    // Sizes this large show that numbers are written out in full, where a short general format
    // would give 1e+07. The viewBox is the page size times 100, the same scale as the path
    // coordinates below.
    writer->put_Width(100000);
    writer->put_Height(50000);
    EXPECT_EQ(writer->GetDocument(),
              L"<svg width=\"100000px\" height=\"50000px\" viewBox=\"0 0 10000000 5000000\" "
              L"version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" "
              L"xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n</svg>");
    writer->Release();
  }
  struct Case {
    const char* name;
    std::function<void(IRenderer*)> draw;
    std::wstring body;  // between head and end tag
  } cases[] = {
      {"move and line", [](IRenderer* r) {
         Brush(r, 0x0000FF);
         r->BeginCommand(c_nPathType);
         r->PathCommandMoveTo(1, 2);
         // 4.006 * 100 is 400.6, written rounded as 401.
         r->PathCommandLineTo(3, 4.006);
         r->DrawPath(c_nWindingFillMode);
       }, L"<path style=\"fill:#ff0000;fill-opacity:1;fill-rule:nonzero;stroke:none\" d=\"M 100,200 L 300,401 \" />\n"},
      {"line without move", [](IRenderer* r) {
         r->BeginCommand(c_nPathType);
         r->BeginCommand(c_nSimpleGraphicType);  // written as given, not simplified
         // Without a MoveTo the first point serves as its own start: M 300,400 is put before L
         // 300,400. The pen is left at its defaults, black and 100 units wide.
         r->PathCommandLineTo(3, 4);
         r->PathCommandLineTo(5, 4);
         r->EndCommand(c_nSimpleGraphicType);
         r->DrawPath(c_nStroke);
       }, L"<path style=\"fill:none;stroke:#000000;stroke-width:100px;stroke-opacity:1;\"  d=\"M 300,400 L 300,400 L 500,400 \" />\n"},
      {"invisible fill", [](IRenderer* r) { Brush(r, 0x00FF00, 0); Rect(r, 1, 1, 5, 5, c_nWindingFillMode); }, L""},
      {"invisible pen", [](IRenderer* r) { r->put_PenAlpha(0); Rect(r, 1, 1, 5, 5, c_nStroke); }, L""},
      {"stroke of an invisible fill", [](IRenderer* r) {
         Brush(r, 0x00FF00, 0);
         // 0.001 * 100 is 0.1 of a unit, yet the width is written as 1px and the outline stays
         // visible. The fill with alpha 0 becomes fill:none.
         Pen(r, 0x000000, 0.001);
         Rect(r, 1, 1, 1, 1, c_nStroke | c_nWindingFillMode);
       }, L"<path style=\"fill:none;stroke:#000000;stroke-width:1px;stroke-opacity:1;\"  d=\"M 100,100 L 200,100 L 200,200 L 100,200 Z \" />\n"},
      {"half alpha", [](IRenderer* r) { Brush(r, 0x000000, 128); Rect(r, 0, 0, 1, 1, c_nEvenOddFillMode); },
       L"<path style=\"fill:#000000;fill-opacity:0.5;fill-rule:evenodd;stroke:none\" d=\"M 0,0 L 100,0 L 100,100 L 0,100 Z \" />\n"},
      {"an image stops the writer", [](IRenderer* r) {
         Brush(r, 0x000000);
         Rect(r, 0, 0, 1, 1, c_nWindingFillMode);
         r->DrawImageFromFile(L"/nonexistent.png", 0, 0, 1, 1);
         Rect(r, 2, 2, 1, 1, c_nWindingFillMode);
         r->CommandDrawText(L"x", 1, 1, 1, 1);
       }, L"<path style=\"fill:#000000;fill-opacity:1;fill-rule:nonzero;stroke:none\" d=\"M 0,0 L 100,0 L 100,100 L 0,100 Z \" />\n"},
      {"two clips", [](IRenderer* r) {
         Clip(r, 0, 0, 2, 2);
         // The second clip's group opens inside the first one's, so a viewer intersects them. No
         // reset is sent, so GetDocument has to close both groups.
         Clip(r, 1, 1, 2, 2);
         Brush(r, 0x000000);
         Rect(r, 0, 0, 3, 3, c_nWindingFillMode);
       }, L"<clipPath id=\"clip0\"><path id=\"path0\" d=\"M 0,0 L 200,0 L 200,200 L 0,200 Z \" clip-rule=\"nonzero\" /></clipPath>"
          L"<g clip-path=\"url(#clip0)\">"
          L"<clipPath id=\"clip1\"><path id=\"path1\" d=\"M 100,100 L 300,100 L 300,300 L 100,300 Z \" clip-rule=\"nonzero\" /></clipPath>"
          L"<g clip-path=\"url(#clip1)\">"
          L"<path style=\"fill:#000000;fill-opacity:1;fill-rule:nonzero;stroke:none\" d=\"M 0,0 L 300,0 L 300,300 L 0,300 Z \" />\n"
          L"</g></g>"},
      {"a clip reset closes the clip's group", [](IRenderer* r) {
         Clip(r, 0, 0, 2, 2);
         Brush(r, 0x000000);
         Rect(r, 0, 0, 1, 1, c_nWindingFillMode);
         // The group must close here: the second rectangle has the same shape and paint as the
         // first but stands outside the g element.
         r->BeginCommand(c_nResetClipType);
         r->EndCommand(c_nResetClipType);
         Rect(r, 0, 0, 1, 1, c_nWindingFillMode);
       }, L"<clipPath id=\"clip0\"><path id=\"path0\" d=\"M 0,0 L 200,0 L 200,200 L 0,200 Z \" clip-rule=\"nonzero\" /></clipPath>"
          L"<g clip-path=\"url(#clip0)\">"
          L"<path style=\"fill:#000000;fill-opacity:1;fill-rule:nonzero;stroke:none\" d=\"M 0,0 L 100,0 L 100,100 L 0,100 Z \" />\n</g>"
          L"<path style=\"fill:#000000;fill-opacity:1;fill-rule:nonzero;stroke:none\" d=\"M 0,0 L 100,0 L 100,100 L 0,100 Z \" />\n"},
      {"text inside a text run", [](IRenderer* r) {
         r->BeginCommand(8);
         r->CommandDrawText(L"x", 1, 1, 1, 1);
       }, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* writer = new CKELSVGWriter(false);
    writer->put_Width(10);
    writer->put_Height(10);
    c.draw(writer);
    const std::wstring document = writer->GetDocument();
    // The head ends at the first line break that follows a >, and 6 is the length of </svg>. A
    // line break inside the head would shift the body of every case.
    const size_t bodyStart = document.find(L">\n") + 2;
    EXPECT_EQ(document.substr(bodyStart, document.size() - bodyStart - 6), c.body);
    writer->Release();
  }
}

// Many clips in force and many paths under them: every clip is written once, however many
// paths it clips, so the document grows with the drawing, not with paths times clips.
TEST(SvgWriter, EachClipIsWrittenOnceWhateverItClips) {
  auto* writer = new CKELSVGWriter(false);
  writer->put_Width(100);
  writer->put_Height(100);
  Brush(writer, 0x000000);
  // Each clip starts 0.1 further right, so no two are the same and none can reuse another's
  // definition. With no reset between them they nest 100 deep.
  for (int i = 0; i < 100; ++i) Clip(writer, i * 0.1, 0, 90, 90);
  for (int i = 0; i < 200; ++i) Rect(writer, 1, 1, 50, 50, c_nWindingFillMode);
  const std::wstring document = writer->GetDocument();
  writer->Release();
  auto count = [&document](const std::wstring& text) {
    size_t n = 0;
    for (size_t at = document.find(text); at != std::wstring::npos; at = document.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(L"<clipPath "), 100u);
  EXPECT_EQ(count(L"clip-path="), 100u);
  EXPECT_EQ(count(L"<path style="), 200u);
  EXPECT_EQ(count(L"</g>"), 100u);
  // 200 paths times 100 clips would be 20000 group tags of about 30 characters.
  EXPECT_LT(document.size(), 80000u);  // a group per path and clip would be 600000
}

// A player sends every clip in force again after each change, behind a reset: the clips
// already defined are not defined again.
TEST(SvgWriter, ClipsSentAgainReuseTheirDefinitions) {
  auto* writer = new CKELSVGWriter(false);
  writer->put_Width(100);
  writer->put_Height(100);
  Brush(writer, 0x000000);
  for (int k = 1; k <= 50; ++k) {
    writer->BeginCommand(c_nResetClipType);
    writer->EndCommand(c_nResetClipType);
    // Round k sends k clips, 1 + 2 + ... + 50 = 1275 in all, but only 50 different ones, since
    // each round adds one new offset to those of the round before.
    for (int i = 0; i < k; ++i) Clip(writer, i * 0.1, 0, 90, 90);
    Rect(writer, 1, 1, 50, 50, c_nWindingFillMode);
  }
  const std::wstring document = writer->GetDocument();
  writer->Release();
  size_t definitions = 0;
  for (size_t at = document.find(L"<clipPath "); at != std::wstring::npos;
       at = document.find(L"<clipPath ", at + 1))
    ++definitions;
  EXPECT_EQ(definitions, 50u);
}


// A hatch fill is a pattern of pictor's hatch tile, written just before the path that uses
// it; rsvg-convert draws its lines and background in the brush's two colours.
TEST(SvgWriter, HatchFillsAreTilesOfTheHatchInBothColours) {
  kel_test::TempFolder folder("kel-svg");
  auto* writer = new CKELSVGWriter(false);
  writer->put_Width(kPageWidth);
  writer->put_Height(kPageHeight);
  writer->put_BrushType(c_BrushTypeHatch1);
  // For a hatch brush the texture path holds the name of the pattern and no file path.
  writer->put_BrushTexturePath(L"dkHorz");
  writer->put_BrushColor1(0x0000FF);  // red lines
  writer->put_BrushColor2(0xFFFFFF);  // on white
  writer->put_BrushAlpha1(255);
  writer->put_BrushAlpha2(255);
  Rect(writer, 0, 0, kPageWidth, kPageHeight, c_nWindingFillMode);
  // The second path gets a pattern of its own, hatch1, though the brush is the same. It covers one
  // square millimetre in the corner, away from the pixels read below.
  Rect(writer, 0, 0, 1, 1, c_nWindingFillMode);
  const std::wstring document = writer->GetDocument();
  const std::string path = folder.Path().string() + "/hatch.svg";
  writer->SaveFile(std::wstring(path.begin(), path.end()));
  writer->Release();
  // 800 units are 8 mm, so the tile has 8 cells of 1 mm a side and repeats every 32 pixels in the
  // picture below.
  const size_t first = document.find(L"<pattern id=\"hatch0\" x=\"0\" y=\"0\" width=\"800\" height=\"800\""
                                     L" patternUnits=\"userSpaceOnUse\"><image preserveAspectRatio=\"none\""
                                     L" x=\"0\" y=\"0\" width=\"800\" height=\"800\""
                                     L" xlink:href=\"data:image/png;base64,");
  ASSERT_NE(first, std::wstring::npos) << document;
  const size_t use = document.find(L"<path style=\"fill:url(#hatch0);fill-rule:nonzero;stroke:none\"");
  // </pattern> has 10 characters: its end must fall exactly on the start of the path.
  EXPECT_EQ(document.rfind(L"</pattern>", use) + 10, use) << "the pattern comes just before its path";
  EXPECT_NE(document.find(L"fill:url(#hatch1)"), std::wstring::npos);
  EXPECT_EQ(RunCommand("xmllint --noout " + path + " 2>&1").exitCode, 0);
  // At 4 pixels a millimetre a tile cell is 4 pixels: rows 0-1 of a tile are lines, 2-3
  // background (cell centres, away from the smoothing between cells).
  const std::string png = folder.Path().string() + "/hatch.png";
  ASSERT_EQ(RunCommand("rsvg-convert -w " + std::to_string(int(kPageWidth * kPixelsPerMm)) + " -h " +
                       std::to_string(int(kPageHeight * kPixelsPerMm)) + " -o " + png + " " + path)
                .exitCode, 0);
  auto pixel = [&png](int x, int y) {
    return RunCommand("convert " + png + " -format '%[fx:int(255*u.r)],%[fx:int(255*u.g)],%[fx:int(255*u.b)]'"
                      " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) + " info:").output;
  };
  // Row 34 is 2 pixels into the second tile, which starts at 32: cell 0. Row 42 is 10 in, cell 2,
  // and row 50 is 18 in, cell 4.
  EXPECT_EQ(pixel(18, 34), "255,0,0");      // row 0 of the second tile
  EXPECT_EQ(pixel(18, 42), "255,255,255");  // row 2
  EXPECT_EQ(pixel(50, 50), "255,0,0");      // row 4
}

// A writer of about 40 KB of drawing, saved to `path`; its answer.
long SaveDrawing(const std::string& path) {
  auto* writer = new CKELSVGWriter(false);
  writer->put_Width(kPageWidth);
  writer->put_Height(kPageHeight);
  Brush(writer, 0x0000FF);
  // The remainders keep the squares on the 100 by 60 page: the farthest corners are at 89 + 10 =
  // 99 and 49 + 10 = 59.
  for (int i = 0; i < 500; ++i) Rect(writer, i % 90, i % 50, 10, 10, c_nWindingFillMode);
  const long saved = writer->SaveFile(NSStringExt::Utf8ToWide(path));
  writer->Release();
  return saved;
}

// The document is whole (python's XML parser reads it to its end tag with all 500 paths).
void ExpectWholeDocument(const std::filesystem::path& path) {
  // A document cut short makes the parser fail, and its message, brought in by 2>&1, differs from
  // 500. findall counts only direct children of the root, so the paths must not sit in a group.
  EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as t; "
                       "r = t.parse(sys.argv[1]).getroot(); "
                       "print(len(r.findall('{http://www.w3.org/2000/svg}path')))\" '" +
                       path.string() + "' 2>&1").output,
            "500\n");
}

// A full disk at several points, a read-only folder, a folder, a FIFO and a link: the save
// answers success with the whole document in the file, or failure with the old file kept
// and nothing left beside it.
TEST(SvgWriter, ASaveIsWholeOrAnswersFailureAndKeepsTheOldFile) {
  kel_test::TempFolder folder("kel-svg");
  const std::filesystem::path target = folder / "image1.svg";
  ASSERT_EQ(SaveDrawing(target.string()), 0);
  ExpectWholeDocument(target);
  const long long size = std::filesystem::file_size(target);
  const auto save = [](const std::string& path) { return SaveDrawing(path) == 0; };
  kel_test::SWriteCase c;
  c.name = "image1.svg";
  c.original = "<svg>old</svg>";
  c.write = save;
  c.judgeFile = [](const std::string& written) { ExpectWholeDocument(written); };
  // Limits from nothing at all through one byte short of the document to just enough and room to
  // spare; size - 1 shows whether a failure at the very last byte is noticed.
  c.moreDiskFullLimits = {0, 1, 4096, size / 2, size - 1, size, size + 4096};
  c.refusesFifo = true;
  kel_test::ExpectWholeOrNothing(c, kel_test::FullDiskAndOddTargetFaults());
  kel_test::ExpectSaveRefusedInReadOnlyFolder("image1.svg", save, "<svg>old</svg>");
  kel_test::ExpectSaveFollowsLink("image1.svg", save, [&](const std::string& saved) {
    EXPECT_NE(saved.find("</svg>"), std::string::npos);
  });
}

// A body grown past the set bound stops the writer, which then says so.
TEST(SvgWriter, ABodyPastItsBoundStopsTheWriter) {
  auto* writer = new CKELSVGWriter(false);
  writer->put_Width(100);
  writer->put_Height(100);
  // A path here takes 126 characters, so 1000 of them would be 126000; the bound of 10000 is
  // passed at about the eightieth.
  writer->SetMaxLength(10000);
  Brush(writer, 0x000000);
  EXPECT_FALSE(writer->IsOverflowed());
  for (int i = 0; i < 1000; ++i) Rect(writer, 1, 1, 50, 50, c_nWindingFillMode);
  EXPECT_TRUE(writer->IsOverflowed());
  // The bound is set on the body; the 500 more leave room for the head and the end tag.
  EXPECT_LT(writer->GetDocument().size(), 10500u);
  writer->Release();
}

TEST(SvgWriter, HostileCoordinatesStillGiveValidSvg) {
  kel_test::TempFolder folder("kel-svg");
  auto* writer = new CKELSVGWriter(false);
  writer->put_Width(1e300);
  writer->put_Height(std::nan(""));
  Brush(writer, 0x000000);
  // 1e300 fits no integer type, and NaN answers false to < and >, so a clamp by those alone would
  // let it through.
  Path(writer, {{1e300, -1e300}, {std::nan(""), 1}, {INFINITY, 2}}, c_nWindingFillMode);
  const std::string path = folder.Path().string() + "/hostile.svg";
  writer->SaveFile(std::wstring(path.begin(), path.end()));
  writer->Release();
  EXPECT_EQ(RunCommand("xmllint --noout " + path + " 2>&1").exitCode, 0);
}

// What a drawing sends is outside input: many tiny paths, many clips each defined once, and
// one path of many steps are written in linear time and memory.
TEST(SvgWriter, DrawingsCostLinearTimeAndMemory) {
  // Turns a drawing into what ExpectLinearGrowth takes: called with n, it returns the run to be
  // measured. Making the writer, drawing, building the document and letting the writer go all
  // count towards the cost; GetDocument's answer is not needed, only the work.
  const auto drawn = [](std::function<void(IRenderer*, size_t)> draw) {
    return [draw = std::move(draw)](size_t n) {
      return [draw, n] {
        auto* writer = new CKELSVGWriter(false);
        writer->put_Width(100);
        writer->put_Height(100);
        Brush(writer, 0x000000);
        draw(writer, n);
        writer->GetDocument();
        writer->Release();
      };
    };
  };
  kel_test::ExpectLinearGrowth({
      {"tiny paths", drawn([](IRenderer* w, size_t n) {
         for (size_t i = 0; i < n; ++i) Rect(w, 1, 1, 1 + i % 50, 1, c_nWindingFillMode);
       }), 1 << 8, 1 << 18, true},
      {"clips, each once", drawn([](IRenderer* w, size_t n) {
         for (size_t i = 0; i < n; ++i) {
           // The reset keeps one clip in force at a time; without it the groups would nest n deep.
           w->BeginCommand(c_nResetClipType);
           w->EndCommand(c_nResetClipType);
           Clip(w, static_cast<double>(i) * 0.001, 0, 90, 90);
           Rect(w, 1, 1, 50, 50, c_nWindingFillMode);
         }
       }), 1 << 8, 1 << 18, true},
      {"one path of many steps", drawn([](IRenderer* w, size_t n) {
         std::vector<std::pair<double, double>> points;
         // 97 and 89 share no factor, so a point comes back only after 97 * 89 = 8633 steps, and
         // neighbours always differ.
         for (size_t i = 0; i < n; ++i) points.emplace_back(i % 97, i % 89);
         Path(w, points, c_nWindingFillMode);
       }), 1 << 10, 1 << 22, true},
  });
}

// Metafiles are outside input, drawn onto the writer as the editors import them: many
// tiny records, one huge polyline or poly-polygon, a long text, deep saved states and many
// clips cost linear time and memory from the file to the document.
using kel_test::EmfWriter;
using kel_test::PutLe;
using kel_test::WmfWriter;

// Made at the first call and kept until the program ends. The pointer is lent: a caller must not
// release it.
NSFonts::IApplicationFonts* InstalledFonts() {
  static const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  return fonts.get();
}

kel_test::CostPreparation MetafileDrawn(std::function<std::string(size_t)> file) {
  return [file = std::move(file)](size_t n) {
    InstalledFonts();  // made once, outside the measured run
    // The file is built in the capture, when the run is prepared; loading, drawing and building
    // the document happen in the run itself.
    return [bytes = file(n)] {
      NSPictor::GrObjectPtr<MetaFile::IMetaFile> meta(MetaFile::Create(InstalledFonts()));
      ASSERT_TRUE(meta->LoadFromBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
      NSPictor::GrObjectPtr<NSFonts::IFontManager> manager(InstalledFonts()->GenerateFontManager());
      auto* writer = new CKELSVGWriter(false);
      writer->SetFontManager(manager.get());
      writer->put_Width(1000);
      writer->put_Height(1000);
      meta->DrawOnRenderer(writer, 0, 0, 1000, 1000);
      writer->GetDocument();
      writer->Release();
    };
  };
}

// Two bytes for each wchar_t, low byte first: enough for the plain letters used here, but a
// character above 0xFFFF would lose its high bits.
std::string Utf16(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) PutLe(out, uint16_t(c), 2);
  return out;
}

// An EMF of a solid brush, a pen and a DejaVu Sans font, then what `draw` adds.
kel_test::CostPreparation EmfDrawn(std::function<void(EmfWriter&, size_t)> draw) {
  return MetafileDrawn([draw = std::move(draw)](size_t n) {
    EmfWriter emf;
    emf.Brush(1, 0x0000FF).Select(1).Pen(2, 0x00FF00, 3).Select(2);
    std::string face = Utf16(L"DejaVu Sans");
    // The name takes a fixed 64 bytes: DejaVu Sans is 11 characters or 22 bytes, and zeros fill
    // the other 42.
    face.resize(64, '\0');
    emf.Record(82, {3, -40, 0, 0, 0, 400, 0, 0}, face + std::string(256, '\0')).Select(3);
    draw(emf, n);
    return emf.File(1000, 1000);
  });
}

// Points of a zigzag as 16-bit pairs.
std::string Zigzag(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    PutLe(out, uint16_t(i % 997), 2);
    // Heights jump between 100 and 900, so no point lies on the line between its neighbours and
    // none can be simplified away.
    PutLe(out, uint16_t(i % 2 ? 900 : 100), 2);
  }
  return out;
}

std::string Letters(size_t n) {
  std::wstring text(n, L'a');
  for (size_t i = 0; i < n; ++i) text[i] = wchar_t(L'a' + i % 26);
  return Utf16(text);
}

void EmfText(EmfWriter& emf, const std::string& utf16, int x, int y) {
  emf.Record(84, {0, 0, 0, 0, 1, EmfWriter::Float(1), EmfWriter::Float(1), x, y,
                  int64_t(utf16.size() / 2), 76, 0, 0, 0, 0, 0, 0}, utf16);
}

std::vector<kel_test::CostRow> EmfRows() {
  return {
      {"EMF of many tiny records", EmfDrawn([](EmfWriter& emf, size_t n) {
         for (size_t i = 0; i < n; ++i) emf.Record(27, {int64_t(i % 900), 5}).Rectangle(1, 1, 2 + i % 900, 3);
       }), 1 << 8, 1 << 18, true},
      {"EMF of one huge polyline", EmfDrawn([](EmfWriter& emf, size_t n) {
         emf.Record(87, {0, 0, 1000, 1000, int64_t(n)}, Zigzag(n));
       }), 1 << 10, 1 << 21, true},
      {"EMF of one huge poly-polygon", EmfDrawn([](EmfWriter& emf, size_t n) {
         std::string counts;
         for (size_t i = 0; i < n; ++i) PutLe(counts, 3, 4);
         // n triangles: first n counts of 4 bytes, then all 3n points. For n = 2 that is 8 bytes
         // of counts and 24 of points.
         emf.Record(91, {0, 0, 1000, 1000, int64_t(n), int64_t(3 * n)}, counts + Zigzag(3 * n));
       }), 1 << 10, 1 << 20, true},
      {"EMF of a long text", EmfDrawn([](EmfWriter& emf, size_t n) { EmfText(emf, Letters(n), 5, 500); }),
       1 << 8, 1 << 17, true},
      {"EMF of many texts", EmfDrawn([](EmfWriter& emf, size_t n) {
         for (size_t i = 0; i < n; ++i) EmfText(emf, Letters(2), int(i % 900), 500);
       }), 1 << 8, 1 << 17, true},
      {"EMF of deep saved states", EmfDrawn([](EmfWriter& emf, size_t n) {
         // The first loop goes n states deep without coming back, the second climbs out one at a
         // time. A rectangle after each step makes the state take part in drawing.
         for (size_t i = 0; i < n; ++i) emf.Record(33, {}).Rectangle(1, 1, 2 + i % 900, 3);
         for (size_t i = 0; i < n; ++i) emf.Record(34, {-1}).Rectangle(1, 1, 2 + i % 900, 3);
       }), 1 << 8, 1 << 18, true},
      {"EMF of many clips", EmfDrawn([](EmfWriter& emf, size_t n) {
         // The clips pile up here, since no state is restored; the next row gives each clip a
         // saved state of its own and drops it before the next.
         for (size_t i = 0; i < n; ++i) emf.Record(30, {0, 0, 1000 - int64_t(i % 500), 1000}).Rectangle(1, 1, 900, 900);
       }), 1 << 6, 1 << 18, true},
      {"EMF of clips in saved states", EmfDrawn([](EmfWriter& emf, size_t n) {
         for (size_t i = 0; i < n; ++i) {
           emf.Record(33, {}).Record(30, {0, 0, 1000 - int64_t(i % 500), 1000}).Rectangle(1, 1, 900, 900);
           emf.Record(34, {-1});
         }
       }), 1 << 6, 1 << 18, true},
  };
}

// A WMF of a solid brush, a pen and a DejaVu Sans font, then what `draw` adds.
kel_test::CostPreparation WmfDrawn(std::function<void(WmfWriter&, size_t)> draw) {
  return MetafileDrawn([draw = std::move(draw)](size_t n) {
    WmfWriter wmf;
    // Unlike in the EMF, objects get no number when made: they are numbered from 0 in the order of
    // making.
    wmf.Brush(0x0000FF).Select(0).Pen(0x00FF00, 3).Select(1);
    wmf.Record(0x02FB, {-40, 0, 0, 0, 400, 0, 0, 0, 0}, "DejaVu Sans").Select(2);
    draw(wmf, n);
    return wmf.File(0, 0, 1000, 1000, 8);
  });
}

std::vector<kel_test::CostRow> WmfRows() {
  return {
      {"WMF of many tiny records", WmfDrawn([](WmfWriter& wmf, size_t n) {
         // WMF records list their parameters backwards: y before x here, and bottom, right, top,
         // left for the clips below.
         for (size_t i = 0; i < n; ++i) wmf.Record(0x0214, {5, int(i % 900)}).Rectangle(1, 1, 2 + i % 900, 3);
       }), 1 << 8, 1 << 18, true},
      {"WMF of one huge polyline", WmfDrawn([](WmfWriter& wmf, size_t n) {
         // WMF fields are 16 bits wide, so the count has to stay small: n ends at 16384, whereas
         // the EMF row goes to 2097152.
         wmf.Record(0x0325, {int(n)}, Zigzag(n));
       }), 1 << 8, 1 << 14, true},
      {"WMF of one huge poly-polygon", WmfDrawn([](WmfWriter& wmf, size_t n) {
         std::string counts;
         for (size_t i = 0; i < n; ++i) PutLe(counts, 3, 2);
         wmf.Record(0x0538, {int(n)}, counts + Zigzag(3 * n));
       }), 1 << 8, 1 << 14, true},
      {"WMF of a long text", WmfDrawn([](WmfWriter& wmf, size_t n) {
         std::string text(n, 'a');
         for (size_t i = 0; i < n; ++i) text[i] = char('a' + i % 26);
         // WMF records consist of 16-bit words, so an odd text gets a filler byte; the count stays
         // n.
         if (n % 2) text += '\0';
         // The length 4 is needed because the literal begins with a zero byte and would otherwise
         // end there.
         wmf.Record(0x0521, {int(n)}, text + std::string("\x00\x02\x05\x00", 4));
       }), 1 << 8, 1 << 14, true},
      {"WMF of deep saved states", WmfDrawn([](WmfWriter& wmf, size_t n) {
         for (size_t i = 0; i < n; ++i) wmf.Record(0x001E, {}).Rectangle(1, 1, 2 + i % 900, 3);
         for (size_t i = 0; i < n; ++i) wmf.Record(0x0127, {-1}).Rectangle(1, 1, 2 + i % 900, 3);
       }), 1 << 8, 1 << 18, true},
      {"WMF of many clips", WmfDrawn([](WmfWriter& wmf, size_t n) {
         for (size_t i = 0; i < n; ++i) wmf.Record(0x0416, {1000, 1000 - int(i % 500), 0, 0}).Rectangle(1, 1, 900, 900);
       }), 1 << 6, 1 << 18, true},
  };
}

TEST(SvgWriter, MetafilesCostLinearTimeAndMemory) { kel_test::ExpectLinearGrowth(EmfRows()); }

TEST(SvgWriter, WindowsMetafilesCostLinearTimeAndMemory) { kel_test::ExpectLinearGrowth(WmfRows()); }

}  // namespace
