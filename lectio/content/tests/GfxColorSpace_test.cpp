/*
 * Checks how PDF colour spaces are parsed, converted and described. Spaces are written as PDF
 * text, or assembled around stream objects where a profile, lookup table or tint transform needs
 * one, and handed to GfxColorSpace::parse. Accepted spaces are asked for colours, default values,
 * ranges and overprint data; refused ones must return null and report a given message. Colour
 * components and results are 16.16 fixed point, so 65536 stands for 1.0, and the helpers fixed and
 * colorOf convert from plain numbers.
 */
#include "content/colour/GfxColorSpace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/tests/content_test_support.h"

namespace {

using contenttest::Objects;
using contenttest::reportsOf;

// The cast drops the fraction instead of rounding: 0.6784 * 65536 is 44459.6 and becomes 44459.
// The comparisons of gray and RGB allow a difference of 1 for this reason.
int32_t fixed(double x) { return static_cast<int32_t>(x * 65536); }

// Components not given stay zero. There is no bounds check, so comps must not be longer than the
// colour's array.
ColorValue colorOf(const std::vector<double>& comps) {
  ColorValue color = {};
  for (size_t i = 0; i < comps.size(); ++i) color.c[i] = fixed(comps[i]);
  return color;
}

// Maps a tint t to (t, 0, 0, 0). Its four outputs fit a CMYK alternate; the refusal table pairs it
// with DeviceRGB to provoke a count mismatch.
const std::string tintToCyan =
    "<</FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1>>";

// One colour in one space with its expected conversions, all in fixed point apart from the input
// colour, which is in plain units.
struct Conversion {
  const char* name;
  std::string space;
  std::vector<double> color;
  GrayValue gray;
  RGBValue rgb;
  CMYKValue cmyk;
};

TEST(GfxColorSpace, ConvertsToGrayRGBAndCMYK) {
  const int32_t one = 65536;
  // Device RGB is weighted 0.3, 0.59, 0.11 for gray: (0.5, 0.25, 0.75) gives 0.38, or 24904. Its
  // CMYK starts as 0.5, 0.75, 0.25 and the smallest, 0.25, moves into black, leaving 0.25, 0.5, 0,
  // 0.25. CalRGB red expects 19595, a weight of 0.299. CMYK black is not RGB zero, and the half
  // tint of cyan lies midway between cyan and white, hence 0.6784 * 0.5 + 0.5. Index 7.4 rounds to
  // 7 and is then clamped to the last entry, 1.
  const Conversion cases[] = {
      {"gray", "/DeviceGray", {0.25}, 16384, {16384, 16384, 16384}, {0, 0, 0, 49152}},
      {"gray above one", "/G", {1.5}, one, {one, one, one}, {0, 0, 0, 0}},
      {"CalGray", "[/CalGray <</WhitePoint [0.9505 1 1.089] /Gamma 2.2>>]", {0.5}, 32768,
       {32768, 32768, 32768}, {0, 0, 0, 32768}},
      {"RGB red", "/DeviceRGB", {1, 0, 0}, 19661, {one, 0, 0}, {0, one, one, 0}},
      {"RGB mixed", "/RGB", {0.5, 0.25, 0.75}, 24904, {32768, 16384, 49152}, {16384, 32768, 0, 16384}},
      {"CalRGB red", "[/CalRGB <</Matrix [0.4 0.2 0 0.3 0.7 0.1 0.2 0.1 0.9]>>]", {1, 0, 0},
       19595, {one, 0, 0}, {0, one, one, 0}},
      {"CMYK black", "/DeviceCMYK", {0, 0, 0, 1}, 0,
       {fixed(0.1373), fixed(0.1216), fixed(0.1255)}, {0, 0, 0, one}},
      {"CMYK cyan", "/CMYK", {1, 0, 0, 0}, 45875, {0, fixed(0.6784), fixed(0.9373)}, {one, 0, 0, 0}},
      {"CMYK white", "/CMYK", {0, 0, 0, 0}, one, {one, one, one}, {0, 0, 0, 0}},
      {"Indexed", "[/I /DeviceRGB 1 <0000000000ff>]", {1}, 7209, {0, 0, one}, {one, one, 0, 0}},
      {"Indexed, index rounds and clamps", "[/Indexed /RGB 1 <0000000000ff>]", {7.4}, 7209,
       {0, 0, one}, {one, one, 0, 0}},
      {"Separation", "[/Separation /Cyan /DeviceCMYK " + tintToCyan + "]", {0.5}, 55706,
       {32768, fixed(0.6784 * 0.5 + 0.5), fixed(0.9373 * 0.5 + 0.5)}, {32768, 0, 0, 0}},
      {"Pattern", "/Pattern", {}, 0, {0, 0, 0}, {0, 0, 0, one}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Objects objects;
    std::unique_ptr<GfxColorSpace> space = GfxColorSpace::parse(objects.parse(c.space));
    ASSERT_TRUE(space);
    const ColorValue color = colorOf(c.color);
    // Elements of a braced list are evaluated left to right, so the copy is made before space is
    // moved from. Swapping the two would call copy on a null pointer. After this line space is
    // empty and just s may be used.
    for (const std::unique_ptr<GfxColorSpace>& s : {space->copy(), std::move(space)}) {
      // Starting at -1 exposes a channel that a conversion leaves unwritten, as no expected value
      // is negative.
      GrayValue gray = -1;
      RGBValue rgb = {-1, -1, -1};
      CMYKValue cmyk = {-1, -1, -1, -1};
      s->getGray(color, &gray);
      s->getRGB(color, &rgb);
      s->getCMYK(color, &cmyk);
      EXPECT_NEAR(gray, c.gray, 1);
      EXPECT_NEAR(rgb.r, c.rgb.r, 1);
      EXPECT_NEAR(rgb.g, c.rgb.g, 1);
      EXPECT_NEAR(rgb.b, c.rgb.b, 1);
      EXPECT_EQ(cmyk.c, c.cmyk.c);
      EXPECT_EQ(cmyk.m, c.cmyk.m);
      EXPECT_EQ(cmyk.y, c.cmyk.y);
      EXPECT_EQ(cmyk.k, c.cmyk.k);
    }
  }
}

// Lab takes its lightness on a scale of 0 to 100. White may fall one unit short of 65536 through
// rounding, whereas black must be exactly zero.
TEST(GfxColorSpace, LabWhiteIsWhite) {
  Objects objects;
  std::unique_ptr<GfxColorSpace> lab =
      GfxColorSpace::parse(objects.parse("[/Lab <</WhitePoint [0.9505 1 1.089]>>]"));
  ASSERT_TRUE(lab);
  RGBValue rgb;
  lab->getRGB(colorOf({100, 0, 0}), &rgb);
  for (int32_t channel : {rgb.r, rgb.g, rgb.b}) EXPECT_GE(channel, 65535);
  lab->getRGB(colorOf({0, 0, 0}), &rgb);
  for (int32_t channel : {rgb.r, rgb.g, rgb.b}) EXPECT_EQ(channel, 0);
}

// Covers spaces that hold a stream, which the tests build separately and append to an array as its
// last element. The profile data is just a word, so the expected colours rest on the component
// count and the alternate, not on a real ICC profile.
TEST(GfxColorSpace, StreamBasedSpaces) {
  Objects objects;
  PdfObject* icc3 = objects.stream("<</N 3>>", "profile");
  PdfObject* icc0Alt = objects.stream("<</N 0 /Alternate /DeviceCMYK>>", "profile");
  PdfObject* icc5Alt = objects.stream("<</N 5 /Alternate /DeviceCMYK>>", "profile");
  PdfObject* iccRange = objects.stream("<</N 1 /Range [0.25 1]>>", "profile");
  // A table for indices 0 to 3 in RGB needs 12 bytes. These 5 hold one whole entry, so the space
  // is kept with a highest index of 0, and colour 3 is clamped to the black first entry.
  PdfObject* lookup = objects.stream("<<>>", std::string("\x00\x00\x00\xff\xff", 5));
  // Reorders (cyan, black) into CMYK. From c k, exch gives k c, the zeros make k c 0 0, and the
  // roll brings k to the top: c 0 0 k. The colour (0, 1) therefore becomes plain CMYK black.
  PdfObject* calculator =
      objects.stream("<</FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]>>",
                     "{ exch 0 0 4 -1 roll }");
  struct Case {
    const char* name;
    PdfObject* space;
    GfxColorSpaceMode mode;
    int comps;
    std::vector<double> color;
    RGBValue rgb;
    const char* report;
  } cases[] = {
      {"ICCBased, N 3", objects.arrayWith("[/ICCBased]", icc3), csICCBased, 3, {0, 1, 0},
       {0, 65536, 0}, ""},
      {"ICCBased, N 0 takes the alternate's count", objects.arrayWith("[/ICCBased]", icc0Alt),
       csICCBased, 4, {0, 0, 0, 0}, {65536, 65536, 65536}, ""},
      {"ICCBased, N 5", objects.arrayWith("[/ICCBased]", icc5Alt), csICCBased, 4, {0, 0, 0, 0},
       {65536, 65536, 65536}, "ICCBased color space with too many (5 > 4) components"},
      {"ICCBased with a range", objects.arrayWith("[/ICCBased]", iccRange), csICCBased, 1, {0.5},
       {32768, 32768, 32768}, ""},
      {"Indexed, lookup stream too short", objects.arrayWith("[/Indexed /RGB 3]", lookup),
       csIndexed, 1, {3}, {0, 0, 0},
       "Bad Indexed color space (lookup table stream too short)"},
      {"DeviceN", objects.arrayWith("[/DeviceN [/Cyan /Black] /DeviceCMYK]", calculator),
       csDeviceN, 2, {0, 1}, {fixed(0.1373), fixed(0.1216), fixed(0.1255)}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<GfxColorSpace> space;
    const std::string reports = reportsOf([&] { space = GfxColorSpace::parse(c.space); });
    ASSERT_TRUE(space) << reports;
    EXPECT_EQ(space->getMode(), c.mode);
    EXPECT_EQ(space->getNComps(), c.comps);
    RGBValue rgb;
    space->getRGB(colorOf(c.color), &rgb);
    EXPECT_NEAR(rgb.r, c.rgb.r, 1);
    EXPECT_NEAR(rgb.g, c.rgb.g, 1);
    EXPECT_NEAR(rgb.b, c.rgb.b, 1);
    // A row without a report must be silent; a row with one still yields a usable space, so these
    // are recoverable errors.
    if (*c.report) {
      EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
    } else {
      EXPECT_EQ(reports, "");
    }
  }
  std::unique_ptr<GfxColorSpace> indexed =
      GfxColorSpace::parse(objects.arrayWith("[/Indexed /RGB 3]", lookup));
  ASSERT_TRUE(indexed);
  EXPECT_EQ(static_cast<GfxIndexedColorSpace*>(indexed.get())->getIndexHigh(), 0);
  ColorValue initial;
  std::unique_ptr<GfxColorSpace> withRange = GfxColorSpace::parse(objects.arrayWith("[/ICCBased]", iccRange));
  withRange->getDefaultColor(&initial);
  // The default component would be 0, but the profile's range starts at 0.25, so it is raised to
  // 0.25 * 65536 = 16384.
  EXPECT_EQ(initial.c[0], 16384);
}

struct Refusal {
  const char* name;
  std::string space;
  const char* report;
};

TEST(GfxColorSpace, RefusesMalformedSpaces) {
  std::string nested = "/DeviceRGB";
  // Nine Indexed spaces around DeviceRGB make ten levels, one more than is accepted.
  for (int i = 0; i < 9; ++i) nested = "[/Indexed " + nested + " 0 <000000>]";
  // Names are case-sensitive, so /g fails where /G works. The tint function with four outputs is
  // refused for DeviceRGB, which needs three, and 256 is refused as a highest index.
  const Refusal cases[] = {
      {"lower-case name", "/g", "Bad color space 'g'"},
      {"empty array", "[]", "Bad color space - expected name or array"},
      {"number", "3", "Bad color space - expected name or array"},
      {"unknown family", "[/Foo]", "Bad color space"},
      {"CalGray without dictionary", "[/CalGray]", "Bad CalGray color space"},
      {"Lab without dictionary", "[/Lab 1]", "Bad Lab color space"},
      {"ICCBased without stream", "[/ICCBased <</N 3>>]", "Bad ICCBased color space (stream)"},
      {"Indexed string too short", "[/I /DeviceRGB 1 <0000>]",
       "Bad Indexed color space (lookup table string too short)"},
      {"Indexed hival", "[/I /DeviceRGB 256 <000000>]",
       "Bad Indexed color space (invalid indexHigh value)"},
      {"Indexed base", "[/I /Foo 1 <000000>]", "Bad Indexed color space (base color space)"},
      {"Indexed lookup", "[/I /G 1 7]", "Bad Indexed color space (lookup table)"},
      {"nested ten levels", nested, "Loop detected in color space objects"},
      {"Separation name", "[/Separation (Cyan) /DeviceCMYK " + tintToCyan + "]",
       "Bad Separation color space (name)"},
      {"Separation alternate", "[/Separation /Cyan /Foo " + tintToCyan + "]",
       "Bad Separation color space (alternate color space)"},
      {"Separation function outputs", "[/Separation /Cyan /DeviceRGB " + tintToCyan + "]",
       "Incorrect number of function inputs or outputs"},
      {"DeviceN names", "[/DeviceN [/Cyan 3] /DeviceCMYK " + tintToCyan + "]",
       "Bad DeviceN color space (names)"},
      {"DeviceN without names", "[/DeviceN [] /DeviceCMYK " + tintToCyan + "]",
       "Bad DeviceN color space (names)"},
      {"Pattern underlying", "[/Pattern /Foo]", "Bad Pattern color space (underlying color space)"},
      {"Pattern length", "[/Pattern /G /G]", "Bad Pattern color space"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Objects objects;
    std::unique_ptr<GfxColorSpace> space;
    const std::string reports = reportsOf([&] { space = GfxColorSpace::parse(objects.parse(c.space)); });
    EXPECT_FALSE(space);
    EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
  }
  Objects objects;
  std::string eight = "/DeviceRGB";
  // Eight wrappers, nine levels in all, is the deepest nesting that must still parse; together
  // with the refusal above it fixes the limit from both sides.
  for (int i = 0; i < 8; ++i) eight = "[/Indexed " + eight + " 0 <000000>]";
  EXPECT_TRUE(GfxColorSpace::parse(objects.parse(eight)));
  // Two components match no device space, and a count of 0 has no alternate here to take its
  // number from, so both are refused.
  PdfObject* icc2 = objects.stream("<</N 2>>", "profile");
  PdfObject* icc0 = objects.stream("<</N 0>>", "profile");
  for (PdfObject* profile : {icc2, icc0}) {
    std::unique_ptr<GfxColorSpace> space;
    const std::string reports = reportsOf(
        [&] { space = GfxColorSpace::parse(objects.arrayWith("[/ICCBased]", profile)); });
    EXPECT_FALSE(space);
    EXPECT_NE(reports.find("Bad ICCBased color space - invalid N"), std::string::npos);
  }
}

// The mask has one bit per process colour: magenta alone is 2, and cyan with black is 1 + 8 = 9.
// One name outside the process colours widens it to 15, whether it comes first or last. A space
// whose names are all None also has 15 but is marked as not painting.
TEST(GfxColorSpace, OverprintMasksAndMarking) {
  // Spaces written without their tint transform, which is appended.
  const struct {
    std::string space;
    int inputs;
    int mask;
    bool nonMarking;
  } cases[] = {
      {"[/Separation /None /DeviceCMYK", 1, 15, true},
      {"[/Separation /Magenta /DeviceCMYK", 1, 2, false},
      {"[/DeviceN [/Cyan /Black] /DeviceCMYK", 2, 9, false},
      {"[/DeviceN [/Cyan /Spot] /DeviceCMYK", 2, 15, false},
      {"[/DeviceN [/Spot /Cyan] /DeviceCMYK", 2, 15, false},
      {"[/DeviceN [/None /None] /DeviceCMYK", 2, 15, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.space);
    Objects objects;
    // The domain must have one pair per colorant name, or the function would be refused for its
    // input count. The program itself ignores its inputs, as no colour is converted here.
    const std::string domain = c.inputs == 1 ? "[0 1]" : "[0 1 0 1]";
    PdfObject* func = objects.stream(
        "<</FunctionType 4 /Domain " + domain + " /Range [0 1 0 1 0 1 0 1]>>", "{ 0 0 0 0 }");
    std::unique_ptr<GfxColorSpace> space =
        GfxColorSpace::parse(objects.arrayWith(c.space + "]", func));
    ASSERT_TRUE(space);
    EXPECT_EQ(space->getOverprintMask(), c.mask);
    EXPECT_EQ(space->isNonMarking(), c.nonMarking);
    EXPECT_EQ(space->copy()->getOverprintMask(), c.mask);
  }
}

TEST(GfxColorSpace, DefaultColorsAndRanges) {
  Objects objects;
  ColorValue color;
  std::unique_ptr<GfxColorSpace> lab =
      GfxColorSpace::parse(objects.parse("[/Lab <</Range [10 20 -20 -10]>>]"));
  ASSERT_TRUE(lab);
  // Zero lies outside both Lab ranges, so each default moves to the nearest end: 10 for [10 20]
  // and -10 for [-20 -10].
  lab->getDefaultColor(&color);
  EXPECT_EQ(color.c[0], 0);
  EXPECT_EQ(color.c[1], 10 * 65536);
  EXPECT_EQ(color.c[2], -10 * 65536);
  double low[4], range[4];
  // The second array receives widths, not upper limits: the range 10 to 20 is returned as low 10
  // and width 10.
  lab->getDefaultRanges(low, range, 255);
  EXPECT_EQ(std::vector<double>(low, low + 3), (std::vector<double>{0, 10, -20}));
  EXPECT_EQ(std::vector<double>(range, range + 3), (std::vector<double>{100, 10, 10}));
  std::unique_ptr<GfxColorSpace> cmyk = GfxColorSpace::create(csDeviceCMYK);
  cmyk->getDefaultColor(&color);
  EXPECT_EQ(color.c[3], 65536);
  // Lab cannot be had from its mode alone: create returns null for it, whereas DeviceCMYK above
  // gives a usable space.
  EXPECT_FALSE(GfxColorSpace::create(csLab));
  EXPECT_STREQ(GfxColorSpace::getModeName(csDeviceN), "DeviceN");
}

}  // namespace
