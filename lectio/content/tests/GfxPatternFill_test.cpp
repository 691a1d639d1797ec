// Tiling and shading patterns, and the decomposition of shadings into flat
// fills, on the recording device. The page is 100 x 100 points with the page
// CTM [1 0 0 -1 0 100].
#include <gtest/gtest.h>

#include <string>

#include "content/tests/interpreter_run.h"

namespace {

using namespace contenttest;

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Resources with one entry of the given kind ("Pattern" or "Shading") named P:
// a stream when bytes are given, else the dictionary itself.
PdfObject* resourcesWith(Objects& objects, const char* kind, const std::string& dict,
                         const std::string* bytes, const std::string& more = "<< >>") {
  PdfObject* value = bytes ? objects.stream(dict, *bytes) : objects.parse(dict);
  return objects.dictWith(more, kind, objects.dictWith("<< >>", "P", value));
}

Outcome runPattern(const std::string& content, const std::string& dict, const std::string& cell,
                   bool deviceTiles = false) {
  Objects objects;
  PdfObject* res = resourcesWith(objects, "Pattern", dict, &cell,
                                 "<< /ColorSpace << /PU [/Pattern /DeviceRGB] >> >>");
  return runWith(content, res, [&](RecordingOutputDev& dev) { dev.setTilesPatterns(deviceTiles); });
}

const char kTiling[] =
    "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 50 /YStep 50 /Resources << >> >>";

TEST(GfxPatternFill, TilingPatternsRunOneCellPerStep) {
  const Outcome coloured =
      runPattern("2 w [3] 0 d 0.5 g /Pattern cs /P scn 0 0 100 100 re f", kTiling, "0 0 1 1 re f");
  EXPECT_EQ(coloured.reports, "");
  // Each cell starts in DeviceGray black with line width 0 and no dash; the
  // clip box meets three steps in x and three in y.
  EXPECT_NE(coloured.trace.find("saveState\nfillColorSpace DeviceGray\nfillColor 0\n"
                                "strokeColorSpace DeviceGray\nstrokeColor 0\nlineWidth 0\n"
                                "lineDash [] 0\nclip m 0 0 l 100 0 l 100 100 l 0 100 l 0 0 h\n"),
            std::string::npos)
      << coloured.trace;
  EXPECT_EQ(countOf(coloured.trace, "fill m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h / DeviceGray 0\n"), 9u);
  EXPECT_EQ(countOf(coloured.trace, "updateCTM 1 0 0 1 50 50 "), 1u) << coloured.trace;

  // A negative step tiles the same way.
  std::string negative = kTiling;
  negative.replace(negative.find("/XStep 50"), 9, "/XStep -50");
  EXPECT_EQ(runPattern("2 w [3] 0 d 0.5 g /Pattern cs /P scn 0 0 100 100 re f", negative,
                       "0 0 1 1 re f")
                .trace,
            coloured.trace);

  // An uncoloured cell paints in the pattern's colour; its own colours are refused.
  std::string uncoloured = kTiling;
  uncoloured.replace(uncoloured.find("/PaintType 1"), 12, "/PaintType 2");
  const Outcome tinted =
      runPattern("/PU cs 1 0 0 /P scn 0 0 60 60 re f", uncoloured, "0 1 0 rg 0 0 1 1 re f");
  EXPECT_NE(tinted.reports.find("Ignoring color setting in uncolored"), std::string::npos)
      << tinted.reports;
  EXPECT_EQ(countOf(tinted.trace, "/ DeviceRGB 1 0 0\n"), 4u) << tinted.trace;
  EXPECT_EQ(tinted.trace.find("/ DeviceRGB 0 1 0"), std::string::npos);

  // A device that tiles gets the whole pattern once.
  const Outcome whole = runPattern("/Pattern cs /P scn 0 0 100 100 re f", kTiling,
                                   "0 0 1 1 re f", true);
  EXPECT_NE(whole.trace.find("tilingPatternFill paint 1 tiling 1 matrix 1 0 0 1 0 0 "
                             "box 0 0 10 10 cells 0 0 3 3 step 50 50\n"),
            std::string::npos)
      << whole.trace;
  EXPECT_EQ(countOf(whole.trace, "fill m"), 0u);

  const Outcome singular =
      runPattern("0 0 0 0 0 0 cm /Pattern cs /P scn 0 0 1 1 re f", kTiling, "0 0 1 1 re f");
  EXPECT_NE(singular.reports.find("Singular matrix in tiling pattern fill"), std::string::npos);
  EXPECT_EQ(countOf(singular.trace, "fill m"), 0u);
}

TEST(GfxPatternFill, TilingPatternsThatTileThemselvesAreBounded) {
  // A cell that fills with its own pattern: the nesting limit and the work
  // budget end it. Pattern lookups fall through to the page's resources.
  Objects objects;
  const std::string cell = "/Pattern cs /P scn 0 0 100 100 re f";
  PdfObject* res = resourcesWith(objects, "Pattern",
                                 "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] "
                                 "/XStep 1 /YStep 1 /Resources << >> >>",
                                 &cell);
  const Outcome r = runWith("/Pattern cs /P scn 0 0 100 100 re f", res,
                            [](RecordingOutputDev& dev) { dev.setKeepLines(false); });
  EXPECT_NE(r.reports.find("Too much work in Type 3 glyphs or pattern cells"), std::string::npos);
}

const char kAxialPattern[] =
    "<< /PatternType 2 /Matrix [2 0 0 2 0 0] /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
    "/Coords [0 0 10 0] /Background [0 0 1] /Function << /FunctionType 2 /Domain [0 1] "
    "/C0 [1 0 0] /C1 [0 1 0] /N 1 >> >> >>";

TEST(GfxPatternFill, ShadingPatternsPaintInPatternSpace) {
  Objects objects;
  const std::string cell = "/Pattern cs /P scn 0 0 100 100 re f";
  PdfObject* res = resourcesWith(objects, "Pattern", kAxialPattern, nullptr);
  const Outcome stroke = runWith("1 0 0 1 10 10 cm 4 w /Pattern CS /P SCN 0 0 m 20 0 l S", res,
                                 nullptr);
  EXPECT_EQ(stroke.reports, "");
  EXPECT_EQ(stroke.trace,
            "updateCTM 1 0 0 1 10 10 -> 1 0 0 -1 10 90\n"
            "lineWidth 4\nstrokeColorSpace Pattern\nstrokeColor\n"
            "saveState\nclipToStrokePath width 4\n"
            "updateCTM 2 0 0 2 -10 -10 -> 2 0 0 -2 0 100\n"
            "fillColorSpace DeviceRGB\nfillColor 0 0 1\n"
            "fill m 4 4 l 16 4 l 16 6 l 4 6 l 4 4 h / DeviceRGB 0 0 1\n"
            "shadedFill 2\nrestoreState\n");
}

struct DecompositionCase {
  const char* name;
  std::string shading;
  std::string bytes;  // mesh data; empty: a dictionary
  size_t fills;       // flat fills painted
  std::string expect;  // a piece of the trace, or empty
};

Outcome decompose(const DecompositionCase& c, const std::string& content = "/P sh") {
  Objects objects;
  PdfObject* res = resourcesWith(objects, "Shading", c.shading,
                                 c.bytes.empty() ? nullptr : &c.bytes);
  return runWith(content, res, [](RecordingOutputDev& dev) { dev.setPaintsShadings(false); });
}

const char kGray[] = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N 1 >>";

TEST(GfxPatternFill, ShadingsDecomposeIntoFlatFills) {
  const std::string constant = kGray;
  const DecompositionCase cases[] = {
      {"constant axial: one strip between the clip edges",
       "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] " + constant + " >>", "",
       1, "fill m 0 0 l 0 100 l 100 100 l 100 0 l 0 0 h / DeviceGray 0.5\n"},
      {"axial with extends: strips of colours within 1/256 of their first, and both extensions",
       "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [25 0 75 0] /Extend [true true] "
       "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>",
       "", 128 + 2, "fill m 0 0 l 0 100 l 25 100 l 25 0 l 0 0 h / DeviceGray 0\n"},
      {"constant radial: nine rings",
       "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 0 50 50 10] " + constant + " >>",
       "", 9, ""},
      {"radial with both extends: rings, the inner disc and the outside",
       "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 0 50 50 10] /Extend [true true] " +
           constant + " >>",
       "", 9 + 2, ""},
      {"Gouraud triangle of close colours: one fill in the first vertex's colour",
       "<< /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
       "/BitsPerFlag 8 /Decode [0 100 0 100 0 1] >>",
       std::string("\x00\x00\x00\x80\x00\xff\x00\x80\x00\xff\xff\x80", 12), 1,
       "fill m 0 0 l 100 0 l 100 100 l 0 0 h / DeviceGray 0.5"},
      {"lattice of two rows: two triangles",
       "<< /ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
       "/VerticesPerRow 2 /Decode [0 100 0 100 0 1] >>",
       std::string("\x00\x00\x80\xff\x00\x80\x00\xff\x80\xff\xff\x80", 12), 2, ""},
      {"Coons patch of one colour: one fill",
       "<< /ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
       "/BitsPerFlag 8 /Decode [0 100 0 100 0 1] >>",
       std::string("\x00"
                   "\x00\x00\x00\x20\x00\x40\x00\x60"
                   "\x20\x60\x40\x60\x60\x60\x60\x40\x60\x20\x60\x00\x40\x00\x20\x00"
                   "\x80\x80\x80\x80",
                   29),
       1, ""},
  };
  for (const DecompositionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = decompose(c);
    EXPECT_EQ(r.reports, "");
    EXPECT_EQ(countOf(r.trace, "fill m"), c.fills) << r.trace;
    if (!c.expect.empty()) {
      EXPECT_NE(r.trace.find(c.expect), std::string::npos) << r.trace;
    }
    EXPECT_EQ(r.trace.find("shadedFill"), std::string::npos);
  }
}

TEST(GfxPatternFill, ConstantFunctionShadingIsFourCells) {
  Objects objects;
  PdfObject* function =
      objects.stream("<< /FunctionType 4 /Domain [0 10 0 10] /Range [0 1] >>", "{pop pop 0.5}");
  PdfObject* shading = objects.dictWith(
      "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 10 0 10] >>", "Function", function);
  PdfObject* res =
      objects.dictWith("<< >>", "Shading", objects.dictWith("<< >>", "P", shading));
  const Outcome r =
      runWith("/P sh", res, [](RecordingOutputDev& dev) { dev.setPaintsShadings(false); });
  EXPECT_EQ(r.reports, "");
  EXPECT_EQ(countOf(r.trace, "fill m"), 4u) << r.trace;
  EXPECT_NE(r.trace.find("fill m 5 5 l 10 5 l 10 10 l 5 10 l 5 5 h / DeviceGray 0.5\n"),
            std::string::npos)
      << r.trace;
}

TEST(GfxPatternFill, RadialPolygonsFollowTheDeviceScale) {
  const std::string constant = kGray;
  const DecompositionCase big{
      "", "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 0 0 0 10] " + constant + " >>",
      "", 0, ""};
  // The first ring at scale 100: the centre (radius 0) and a circle of 200
  // points, whose closing adds its first point again.
  const Outcome large = decompose(big, "100 0 0 100 0 0 cm /P sh");
  const size_t firstFill = large.trace.find("fill m");
  const std::string ring = large.trace.substr(firstFill, large.trace.find('\n', firstFill) - firstFill);
  EXPECT_EQ(countOf(ring, " l "), 2u * 199 + 1) << ring.substr(0, 200);

  const DecompositionCase tiny{
      "",
      "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 0 0 0 0.005] " + constant + " >>",
      "", 0, ""};
  const Outcome small = decompose(tiny, "100 0 0 100 0 0 cm /P sh");
  const size_t at = small.trace.find("fill m");
  const std::string ring3 = small.trace.substr(at, small.trace.find('\n', at) - at);
  EXPECT_EQ(countOf(ring3, " l "), 2u * 2 + 1) << ring3;
}

TEST(GfxPatternFill, HostileMeshesAreBoundedByDepthAndPieces) {
  // Alternating colours at every vertex of a large mesh: each triangle splits
  // to the depth limit until the budget of pieces is spent.
  std::string mesh;
  for (int i = 0; i < 3000; ++i) {
    mesh += std::string("\x00", 1) + char(i % 250) + char(0) + char(0);
    mesh += std::string("\x00", 1) + char(255) + char(i % 250) + char(255);
    mesh += std::string("\x00", 1) + char(i % 250) + char(255) + char(0);
  }
  const DecompositionCase c{
      "", "<< /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
          "/BitsPerFlag 8 /Decode [0 100 0 100 0 1] >>",
      mesh, 0, ""};
  const Outcome r = decompose(c, "100 0 0 100 0 0 cm /P sh");
  const size_t fills = countOf(r.trace, "fill m");
  EXPECT_GE(fills, size_t(GfxInterpreter::maxShadingPieces));
  EXPECT_LE(fills, size_t(GfxInterpreter::maxShadingPieces) + 3000u * 4);
  // The mesh drawn coarser past the budget, and a second one skipped, leave the page cut
  // short: the device hears it once, as it does of the other work bounds.
  const char kCut[] = "Too many shading pieces - shadings drawn coarser or skipped";
  const Outcome twice = decompose(c, "100 0 0 100 0 0 cm /P sh /P sh");
  for (const Outcome* cut : {&r, &twice}) {
    EXPECT_EQ(countOf(cut->trace, std::string("pageCutShort ") + kCut + "\n"), 1u);
    EXPECT_EQ(countOf(cut->reports, kCut), 1u) << cut->reports.substr(0, 300);
  }
  // Ten of its triangles stay within the budget and say nothing of a cut.
  DecompositionCase few = c;
  few.bytes = mesh.substr(0, 10 * 3 * 4);
  const Outcome whole = decompose(few, "100 0 0 100 0 0 cm /P sh");
  EXPECT_GT(countOf(whole.trace, "fill m"), 10u * 100);
  EXPECT_LT(countOf(whole.trace, "fill m"), size_t(GfxInterpreter::maxShadingPieces));
  EXPECT_EQ(whole.trace.find("pageCutShort"), std::string::npos);
}

}  // namespace
