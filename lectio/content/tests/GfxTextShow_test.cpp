// The text operators and text showing through the interpreter: positions,
// advances and spacing as the device sees them glyph by glyph and string by
// string, optional content, pattern-filled text, and Type 3 glyph procedures
// run with the glyph matrix and ended by the nesting limit.
#include <gtest/gtest.h>

#include <string>

#include "content/GfxInterpreter.h"
#include "content/tests/RecordingOutputDev.h"
#include "content/tests/content_test_support.h"
#include "content/tests/interpreter_run.h"
#include "core/tests/SettingsTestSupport.h"

namespace {

using contenttest::Case;
using contenttest::expectCase;
using contenttest::Objects;
using contenttest::Outcome;
using contenttest::runWith;

// Helvetica from the standard metrics: a 556, b 556, space 278.
const char kHelvetica[] =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
    "/V << /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-V "
    "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X "
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 >>] >> "
    "/H << /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H "
    "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X "
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 >>] >> "
    ">> /ColorSpace << /P [/Pattern] >> /Properties << /Off << /Type /OCG /Hidden true >> >> >>";

// Only the lines that start with one of the prefixes.
std::string only(const std::string& trace, std::initializer_list<const char*> prefixes) {
  std::string kept;
  size_t start = 0;
  while (start < trace.size()) {
    const size_t end = trace.find('\n', start);
    const std::string line = trace.substr(start, end - start);
    for (const char* prefix : prefixes) {
      if (line.compare(0, strlen(prefix), prefix) == 0) {
        kept += line + "\n";
        break;
      }
    }
    start = end == std::string::npos ? trace.size() : end + 1;
  }
  return kept;
}

// Fonts read their encodings and metrics through the reader settings.
class GfxTextShow : public testing::Test {
 protected:
  ScratchHome home_;
  InstalledSettings settings_;
};

Outcome runText(const std::string& content, bool drawChar) {
  Objects objects;
  return runWith(content, objects.parse(kHelvetica),
                 [drawChar](RecordingOutputDev& dev) { dev.setUsesDrawChar(drawChar); });
}

TEST_F(GfxTextShow, GlyphsAdvanceWithSpacingScalingAndShifts) {
  struct Row {
    const char* name;
    const char* content;
    const char* expected;  // drawChar and textShift lines
  };
  const Row rows[] = {
      {"advances from the widths, through the text matrix",
       "BT /F1 10 Tf 1 0 0 1 5 5 Tm (ab) Tj ET",
       "drawChar 5 5 5.56 0 0 0 code 97/1 U+97\ndrawChar 10.56 5 5.56 0 0 0 code 98/1 U+98\n"},
      {"character and word spacing; word spacing for a one-byte space only",
       "BT /F1 10 Tf 2 Tc 3 Tw ( a) Tj ET",
       "drawChar 0 0 7.78 0 0 0 code 32/1 U+32\ndrawChar 7.78 0 7.56 0 0 0 code 97/1 U+97\n"},
      {"a two-byte 0x00 0x20 takes no word spacing", "BT /H 10 Tf 3 Tw <0020> Tj ET",
       "drawChar 0 0 5 0 0 0 code 32/2 U+32\n"},
      {"Tz 50 halves horizontal advances", "BT /F1 10 Tf 50 Tz (a) Tj ET",
       "drawChar 0 0 2.78 0 0 0 code 97/1 U+97\n"},
      {"TJ 1000 at size 10 moves back 10", "BT /F1 10 Tf [1000] TJ ET",
       "textShift 1000 -> -10 0\n"},
      {"vertical: TJ moves along y, Tz does not scale", "BT /V 10 Tf 50 Tz [1000 <0001>] TJ ET",
       "textShift 1000 -> 0 -10\ndrawChar 0 -10 0 -10 5 8.8 code 1/2 U+1\n"},
      {"rise lifts the glyph, not the position", "BT /F1 10 Tf 4 Ts (a) Tj (b) Tj ET",
       "drawChar 0 4 5.56 0 0 0 code 97/1 U+97\ndrawChar 5.56 4 5.56 0 0 0 code 98/1 U+98\n"},
      {"quote operators move down by the leading first; \" sets the spacing",
       "BT /F1 10 Tf 12 TL 5 20 Td (a) ' 1 2 (b) \" ET",
       "drawChar 5 8 5.56 0 0 0 code 97/1 U+97\ndrawChar 5 -4 7.56 0 0 0 code 98/1 U+98\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome r = runText(row.content, true);
    EXPECT_EQ(only(r.trace, {"drawChar", "textShift"}), row.expected);
    EXPECT_EQ(r.reports, "");
  }
}

TEST_F(GfxTextShow, StringsAndOperatorCalls) {
  const Case cases[] = {
      {"BT, Tf, Tm, Tj, ET: the device calls in order",
       "BT /F1 12 Tf 1 0 0 1 5 5 Tm (abc) Tj ET",
       "textMat 1 0 0 1 0 0\ntextPos 0 0\ntextMat 1 0 0 1 5 5\ntextPos 5 5\nfont set 12\n"
       "beginStringOp\ndrawString Helvetica 12 at 5 5 (abc)\nendStringOp\nendTextObject\n",
       "", kHelvetica},
      {"a whole string moves by its summed advance",
       "BT /F1 10 Tf 2 Tc 3 Tw (a b) Tj (a) Tj ET",
       "textMat 1 0 0 1 0 0\ntextPos 0 0\ncharSpace 2\nwordSpace 3\nfont set 10\nbeginStringOp\n"
       "drawString Helvetica 10 at 0 0 (a b)\nendStringOp\nbeginStringOp\n"
       "drawString Helvetica 10 at 22.9 0 (a)\nendStringOp\nendTextObject\n",
       "", kHelvetica},
      {"Td, TD and T*", "BT 1 2 Td 3 -4 TD T* ET",
       "textMat 1 0 0 1 0 0\ntextPos 0 0\ntextPos 1 2\ntextPos 4 -2\ntextPos 4 -6\n"
       "endTextObject\n",
       "", kHelvetica},
      {"unknown font tag, then nothing to show with", "BT /Nope 10 Tf (a) Tj [(a)] TJ (a) ' 1 2 (a) \" ET",
       "textMat 1 0 0 1 0 0\ntextPos 0 0\nendTextObject\n",
       "Unknown font tag 'Nope'\nNo font in show\nNo font in show/space\nNo font in move/show\n"
       "No font in move/set/show",
       kHelvetica},
      {"a TJ element that is neither", "BT /F1 10 Tf [/x] TJ ET", "*",
       "Element of show/space array must be number or string", kHelvetica},
      {"text parameters", "2 Tc 3 Tw 80 Tz 4 Ts 7 Tr",
       "charSpace 2\nwordSpace 3\nhorizScaling 0.8\nrise 4\nrender 7\n", "", kHelvetica},
      {"d0 and d1; d1 turns colour operators off",
       "1 2 d0 1 2 3 4 5 6 d1 1 g",
       "type3D0 1 2\ntype3D1 1 2 3 4 5 6\n",
       "Ignoring color setting in uncolored Type 3 char or tiling pattern", kHelvetica},
  };
  for (const Case& c : cases) {
    if (c.expectedTrace == "*") {
      const Outcome r = contenttest::run(c.content, c.resources);
      EXPECT_NE(r.reports.find(c.expectedReports), std::string::npos) << c.name;
      continue;
    }
    expectCase(c);
  }
}

TEST_F(GfxTextShow, HiddenTextDrawsNothingAndCountsWhenAsked) {
  Objects objects;
  const Outcome r = runWith("BT /F1 10 Tf /OC /Off BDC (abc) Tj [(de) 100 (f)] TJ EMC (a) Tj ET",
                            objects.parse(kHelvetica), [](RecordingOutputDev& dev) {
                              dev.setUsesDrawChar(true);
                              dev.setNeedsCharCount(true);
                            });
  // Hidden text does not move: the visible "a" after it starts at 0; each
  // hidden string is counted by its bytes.
  EXPECT_EQ(only(r.trace, {"drawChar", "incCharCount", "textShift", "beginStringOp"}),
            "incCharCount 3\nincCharCount 2\nincCharCount 1\nbeginStringOp\n"
            "drawChar 0 0 5.56 0 0 0 code 97/1 U+97\n");
}

TEST_F(GfxTextShow, TextInADroppedFontDrawsNothingAndStaysPut) {
  InstalledSettings dropping(home_.write("drop.cfg", "dropFont Helvetica\n").c_str());
  Objects objects;
  const Outcome r = runWith("BT /F1 10 Tf (abc) Tj [(de) 100] TJ /H 10 Tf <0001> Tj ET",
                            objects.parse(kHelvetica), [](RecordingOutputDev& dev) {
                              dev.setUsesDrawChar(true);
                              dev.setNeedsCharCount(true);
                            });
  // The string operators still run; the glyphs of the dropped font are
  // counted, not drawn, and the next font starts where the text began.
  EXPECT_EQ(only(r.trace, {"drawChar", "incCharCount", "textShift"}),
            "incCharCount 3\nincCharCount 2\ntextShift 100 -> -1 0\n"
            "drawChar -1 0 5 0 0 0 code 1/2 U+1\n");
}

// Filled with a pattern, the glyphs clip (mode 7) the pattern's fill inside a saved state;
// then the modes that stroke or clip show them again from the same place in the rest of
// their mode (2: stroke, 4: clip, 6: both), so that the stroke lies over the fill and the
// clip outlives the state. Mode 0 shows them once.
TEST_F(GfxTextShow, PatternFilledTextClipsThenFillsAndRestores) {
  const struct {
    int mode;
    const char* rest;  // the mode of the second showing, "" for none
  } cases[] = {{0, ""}, {2, "1"}, {4, "7"}, {6, "5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string mode = std::to_string(c.mode);
    const Outcome r = runText("BT /F1 10 Tf " + mode + " Tr /P cs (a) Tj (b) Tj ET", true);
    std::string expected = "render " + mode + "\n";
    for (const auto& [x, code] : {std::pair{"0", "97/1 U+97"}, std::pair{"5.56", "98/1 U+98"}}) {
      const std::string glyph = std::string("drawChar ") + x + " 0 5.56 0 0 0 code " + code + "\n";
      expected += "saveState\nrender 7\n" + glyph +
                  "saveTextPos\nendTextObject\nrender 0\nrestoreState\nrestoreTextPos\n";
      if (*c.rest)
        expected += std::string("render ") + c.rest + "\n" + glyph + "render " + mode + "\n";
    }
    EXPECT_EQ(only(r.trace, {"render", "saveState", "restoreState", "saveTextPos", "restoreTextPos",
                             "endTextObject", "drawChar"}),
              expected + "endTextObject\n");
  }
}

// Past the cap on saved states the pair around pattern text still balances: the next
// string is drawn in the rendering mode the content set.
TEST_F(GfxTextShow, PatternFilledTextRestoresPastTheSaveCap) {
  const std::string text = "BT /F1 10 Tf 2 Tr /P cs (a) Tj (b) Tj ET";
  std::string saves;
  for (int i = 0; i < GfxInterpreter::maxSaveDepth + 5; ++i) saves += "q ";
  EXPECT_EQ(only(runText(saves + text, true).trace, {"render", "drawChar"}),
            only(runText(text, true).trace, {"render", "drawChar"}));
}

// A Type 3 font whose glyph "a" is a unit-box procedure and whose glyph "b"
// has no procedure.
PdfObject* type3Resources(Objects* objects, const std::string& glyphContent) {
  PdfObject* proc = objects->stream("<< >>", glyphContent);
  PdfObject* procs = objects->dictWith("<< >>", "a", proc);
  PdfObject* font = objects->dictWith(
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
      "/FontMatrix [0.001 0 0 0.001 0 0] /Encoding << /Differences [97 /a /b] >> "
      "/FirstChar 97 /LastChar 98 /Widths [500 600] >>",
      "CharProcs", procs);
  PdfObject* fonts = objects->dictWith("<< >>", "T3", font);
  return objects->dictWith("<< >>", "Font", fonts);
}

TEST_F(GfxTextShow, Type3GlyphsRunWithTheGlyphMatrix) {
  Objects objects;
  PdfObject* res = type3Resources(&objects, "500 0 0 0 1000 1000 d1 0 0 1000 1000 re f");
  const Outcome r = runWith("2 0 0 2 10 20 cm BT /T3 10 Tf 1 0 0 1 5 0 Tm (ab) Tj ET", res,
                            [](RecordingOutputDev& dev) {
                              dev.setInterpretsType3Chars(true);
                            });
  // Glyph matrix: 0.001 * 10 * 2 = 0.02 (y flipped on the page), origin
  // (5, 0) through the CTM [2 0 0 -2 10 80]; the advance of 5 (then 6) text
  // units reaches the device through the glyph matrix.
  EXPECT_EQ(only(r.trace, {"beginType3Char", "endType3Char", "type3D1", "fill", "updateCTM 1 0 0 1"}),
            "updateCTM 1 0 0 1 0 0 -> 0.02 0 0 -0.02 20 80\n"
            "beginType3Char 5 0 0.1 0 code 97 ctm 0.02 0 0 -0.02 20 80\n"
            "type3D1 500 0 0 0 1000 1000\n"
            "fill m 0 0 l 1000 0 l 1000 1000 l 0 1000 l 0 0 h / DeviceGray 0\n"
            "endType3Char\n"
            "updateCTM 1 0 0 1 0 0 -> 0.02 0 0 -0.02 30 80\n"
            "beginType3Char 10 0 0.12 0 code 98 ctm 0.02 0 0 -0.02 30 80\n"
            "endType3Char\n");
  EXPECT_NE(r.reports.find("Missing or bad Type3 CharProc entry"), std::string::npos);
}

// Horizontal scaling stretches a Type 3 glyph along its own line: it scales the glyph's x
// axis before the text matrix turns or shears it (font size 10, Tz 50, on the page's CTM
// [1 0 0 -1 0 100]).
TEST_F(GfxTextShow, Type3GlyphsScaleHorizontallyAlongTheirLine) {
  Objects objects;
  PdfObject* res = type3Resources(&objects, "500 0 0 0 1000 1000 d1 0 0 1000 1000 re f");
  const struct {
    const char* tm;
    const char* glyph;
  } cases[] = {
      {"1 0 0 1 0 0", "0.005 0 0 -0.01 0 100"},
      {"0 1 -1 0 0 0", "0 -0.005 -0.01 -0 0 100"},
      {"1 0 1 1 0 0", "0.005 0 0.01 -0.01 0 100"},
      {"-1 0 0 1 0 0", "-0.005 -0 0 -0.01 0 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tm);
    const Outcome r = runWith(std::string("BT /T3 10 Tf 50 Tz ") + c.tm + " Tm (a) Tj ET", res,
                              [](RecordingOutputDev& dev) { dev.setInterpretsType3Chars(true); });
    EXPECT_EQ(only(r.trace, {"updateCTM 1 0 0 1"}),
              std::string("updateCTM 1 0 0 1 0 0 -> ") + c.glyph + "\n");
  }
}

// Shown in a pattern in mode 7, an uncoloured glyph's fill reaches the device as a fill (its
// shape joins the text clip the pattern then fills), not as a pattern fill of its own; so in
// the other modes that do not fill (1, 3, 5: its shape is stroked, or clips).
TEST_F(GfxTextShow, Type3GlyphFillsInPatternTextAreTheGlyphsShape) {
  Objects objects;
  PdfObject* res = type3Resources(&objects, "500 0 0 0 1000 1000 d1 0 0 1000 1000 re f");
  for (const char* mode : {"0", "1", "3", "5", "7"}) {
    SCOPED_TRACE(mode);
    const Outcome r =
        runWith(std::string("/Pattern cs BT /T3 10 Tf ") + mode + " Tr (a) Tj ET", res,
                [](RecordingOutputDev& dev) { dev.setInterpretsType3Chars(true); });
    EXPECT_EQ(only(r.trace, {"fill ", "clip"}),
              "fill m 0 0 l 1000 0 l 1000 1000 l 0 1000 l 0 0 h / Pattern\n");
  }
}

TEST_F(GfxTextShow, Type3GlyphDrawingItselfEndsAtTheNestingLimit) {
  Objects objects;
  // Glyph "a" shows "a" in the same font, found through the page's resources.
  PdfObject* res = type3Resources(&objects, "0 0 d0 BT /T3 1 Tf (a) Tj ET");
  const Outcome r = runWith("BT /T3 10 Tf (a) Tj ET", res, [](RecordingOutputDev& dev) {
    dev.setInterpretsType3Chars(true);
  });
  size_t glyphs = 0;
  for (size_t at = r.trace.find("beginType3Char"); at != std::string::npos;
       at = r.trace.find("beginType3Char", at + 1)) {
    ++glyphs;
  }
  EXPECT_EQ(glyphs, static_cast<size_t>(GfxInterpreter::maxNesting + 1));
  EXPECT_NE(r.reports.find("Content streams nested too deeply"), std::string::npos);
}

// A glyph procedure that paints one mask and does nothing else is reported as such, so
// that a device may paint the glyph again from that mask: any other operator, a second
// mask, a picture, a form or an XObject found outside the font's own resources (which
// would depend on where the glyph is shown) is not.
TEST_F(GfxTextShow, Type3GlyphsPaintingOneMaskAreReported) {
  const std::string mask =
      "q 8 0 0 8 0 0 cm BI /W 8 /H 8 /IM true ID " + std::string(8, '\xF0') + " EI Q ";
  const std::string picture = "q 8 0 0 8 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q ";
  const struct Row {
    const char* name;
    std::string procedure;
    bool reported;
  } rows[] = {
      {"an inline mask", "10 0 0 0 8 8 d1 " + mask, true},
      {"an inline mask after d0", "10 0 d0 " + mask, true},
      {"a mask XObject of the font", "10 0 0 0 8 8 d1 q 8 0 0 8 0 0 cm /M Do Q", true},
      {"two masks", "10 0 0 0 8 8 d1 " + mask + mask, false},
      {"a mask and a fill", "10 0 0 0 8 8 d1 " + mask + "0 0 1 1 re f", false},
      {"a colour set before the mask", "10 0 d0 1 0 0 rg " + mask, false},
      {"a mask and a picture", "10 0 d0 " + mask + picture, false},
      {"a mask inside a form", "10 0 0 0 8 8 d1 /F Do", false},
      {"a mask found in the page's resources", "10 0 0 0 8 8 d1 /P Do", false},
      {"no mask", "10 0 0 0 8 8 d1", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Objects objects;
    PdfObject* maskObject =
        objects.stream("<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true >>",
                       std::string(8, '\xF0'));
    PdfObject* form = objects.stream(
        "<< /Type /XObject /Subtype /Form /BBox [0 0 8 8] /Resources << >> >>", mask);
    PdfObject* fontXObjects = Objects::addTo(objects.dictWith("<< >>", "F", form), "M", maskObject);
    PdfObject* procs = objects.dictWith("<< >>", "a", objects.stream("<< >>", row.procedure));
    PdfObject* font = objects.dictWith(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 8 8] /FontMatrix [0.1 0 0 0.1 0 0] "
        "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [10] >>",
        "CharProcs", procs);
    PdfObject* fontResources = objects.dictWith("<< >>", "XObject", fontXObjects);
    Objects::addTo(font, "Resources", fontResources);
    PdfObject* res = objects.dictWith("<< >>", "Font", objects.dictWith("<< >>", "T3", font));
    Objects::addTo(res, "XObject", objects.dictWith("<< >>", "P", maskObject));
    const Outcome r = runWith("BT /T3 10 Tf (aa) Tj ET", res,
                              [](RecordingOutputDev& dev) { dev.setInterpretsType3Chars(true); });
    const std::string seen = only(r.trace, {"type3CharPaintedOneMask", "endType3Char"});
    EXPECT_EQ(seen, row.reported ? "type3CharPaintedOneMask\nendType3Char\n"
                                   "type3CharPaintedOneMask\nendType3Char\n"
                                 : "endType3Char\nendType3Char\n");
  }
}

// A glyph procedure that begins with d1 and only builds and fills paths (line parameters,
// saves and matrices allowed) is reported as such, so that a device may fill the glyph
// again from those paths: a clip, a stroke, a colour glyph (d0), a picture, a graphics
// state, text, marked content or a form is not.
TEST_F(GfxTextShow, Type3GlyphsThatOnlyFillAreReported) {
  const struct Row {
    const char* name;
    const char* procedure;
    bool reported;
  } rows[] = {
      {"one fill", "10 0 0 0 8 8 d1 0 0 m 8 0 l 4 8 l h f", true},
      {"fills under saves and matrices",
       "10 0 0 0 8 8 d1 q 2 0 0 2 0 0 cm 0 0 4 4 re f* Q 1 w 0 J 0 j 4 M [] 0 d 1 i "
       "/Perceptual ri 0 0 m 1 1 2 2 3 3 c 4 4 5 5 v 6 6 7 7 y F n",
       true},
      {"nothing but d1", "10 0 0 0 8 8 d1", true},
      {"a clip", "10 0 0 0 8 8 d1 0 0 4 4 re W n 0 0 8 8 re f", false},
      {"a stroke", "10 0 0 0 8 8 d1 0 0 4 4 re S", false},
      {"a fill and stroke", "10 0 0 0 8 8 d1 0 0 4 4 re B", false},
      {"a colour glyph", "10 0 d0 0 0 4 4 re f", false},
      {"a colour set", "10 0 0 0 8 8 d1 1 0 0 rg 0 0 4 4 re f", false},
      {"a graphics state", "10 0 0 0 8 8 d1 /G gs 0 0 4 4 re f", false},
      {"a form", "10 0 0 0 8 8 d1 /F Do", false},
      {"marked content", "10 0 0 0 8 8 d1 /X BMC 0 0 4 4 re f EMC", false},
      {"an inline mask", "10 0 0 0 8 8 d1 BI /W 1 /H 1 /IM true ID \x80 EI", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Objects objects;
    PdfObject* form = objects.stream(
        "<< /Type /XObject /Subtype /Form /BBox [0 0 8 8] /Resources << >> >>", "0 0 4 4 re f");
    PdfObject* procs = objects.dictWith("<< >>", "a", objects.stream("<< >>", row.procedure));
    PdfObject* font = objects.dictWith(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 8 8] /FontMatrix [0.1 0 0 0.1 0 0] "
        "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [10] >>",
        "CharProcs", procs);
    Objects::addTo(font, "Resources",
                   objects.dictWith("<< /ExtGState << /G << /CA 0.5 >> >> >>", "XObject",
                                    objects.dictWith("<< >>", "F", form)));
    PdfObject* res = objects.dictWith("<< >>", "Font", objects.dictWith("<< >>", "T3", font));
    const Outcome r = runWith("BT /T3 10 Tf (aa) Tj ET", res,
                              [](RecordingOutputDev& dev) { dev.setInterpretsType3Chars(true); });
    const std::string seen = only(r.trace, {"type3CharFilledOnly", "endType3Char"});
    EXPECT_EQ(seen, row.reported ? "type3CharFilledOnly\nendType3Char\n"
                                   "type3CharFilledOnly\nendType3Char\n"
                                 : "endType3Char\nendType3Char\n");
  }
}

}  // namespace
