// Golden device-call traces of the interpreter: operand rules, the run loop's
// limits, paths, painting and clipping, colour, named parameter sets, marked
// content and the stand-ins that must still consume their input.
#include "content/GfxInterpreter.h"

#include <kel_test/CostGrowth.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/GfxState.h"
#include "content/tests/RecordingOutputDev.h"
#include "content/tests/content_test_support.h"
#include "content/tests/interpreter_run.h"
#include "core/PdfDict.h"
#include "core/PdfRectangle.h"

namespace {

using contenttest::Case;
using contenttest::expectCase;
using contenttest::Objects;
using contenttest::Outcome;
using contenttest::run;
using contenttest::AbortCounter;

// Gives "1 2 3 " and so on, with a space after the last number too, so an operator can be appended
// directly. Because each operand equals its position, the trace shows which ones an operator
// received.
std::string numbers(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + " ";
  return text;
}

// Content streams are outside bytes: each shape costs time and memory in proportion.
TEST(GfxInterpreter, ContentCostsLinearTimeAndMemory) {
  using kel_test::Repeated;
  // Works in two stages: a size gives a closure that already holds its text, and calling that
  // closure runs the interpreter. Building the text is thus not part of the closure's own work.
  // Copies are captured because the closures outlive the arguments of this call.
  const auto content = [](std::string head, std::string piece, std::string tail) {
    return [=](size_t n) {
      return [text = head + Repeated(piece, n) + tail] { contenttest::run(text); };
    };
  };
  // The shapes load different parts: the path and its painting, the stack of saved states, the
  // tokenizer, arrays and strings. In the string row each piece holds an escaped parenthesis, so
  // the string does not nest and ends at the final one. The unknown operators run into the error
  // limit, after which the rest of the content is given up.
  kel_test::ExpectLinearGrowth({
      {"many tiny paths", content("", "0 0 m 1 1 l S\n", ""), 1 << 8, 1 << 20, true},
      {"deep saves", content("", "q ", ""), 1 << 8, 1 << 20, true},
      {"run of white space", content("0 0 m", " ", "1 1 l S"), 1 << 12, 1 << 24, true},
      {"long dash array", content("[", "1 ", "] 0 d 0 0 m 1 1 l S"), 1 << 10, 1 << 22, true},
      {"many tiny arrays", content("", "[1] 0 d ", ""), 1 << 8, 1 << 20, true},
      {"long string", content("BT (", "a\\(", ") Tj ET"), 1 << 10, 1 << 22, true},
      {"unknown operators", content("", "x ", ""), 1 << 10, 1 << 22, true},
  });
}

// Operators with a fixed count take the last operands and ignore earlier ones, while those with a
// variable count have an upper limit and get everything. A failed check means the handler is not
// called, so such a row has an empty trace.
TEST(GfxInterpreter, OperandRules) {
  // With 1 2 3 m the move goes to 2 3. Five operands exceed the limit of sc but are still passed
  // on, and a second report follows because gray wants one number. Of 34 operands the first 33 are
  // kept, so m receives 32 and 33 and never sees 34. The sequence 1 0 R becomes a single error
  // object, which makes it argument 0 and the number 2 argument 1.
  const Case cases[] = {
      {"extra leading operands are dropped silently", "1 2 3 m 4 5 l S",
       "stroke m 2 3 l 4 5 / DeviceGray 0\n", ""},
      {"too many for a variable count warns and passes all on", "1 2 3 4 5 sc", "",
       "Too many (5) args to 'sc' operator\nIncorrect number of arguments in 'sc' command"},
      {"too few", "/F1 Tf", "", "Too few (1) args to 'Tf' operator"},
      {"wrong type, counted from 0", "(a) 12 Tf", "",
       "Arg #0 to 'Tf' operator is wrong type (string)"},
      {"unknown operator inside BX/EX is quiet", "BX foo EX 0 0 1 1 re f",
       "fill m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h / DeviceGray 0\n", ""},
      {"unknown operator outside", "foo", "", "Unknown operator 'foo'"},
      {"the 34th operand is dropped", numbers(34) + "m 0 0 l S",
       "stroke m 32 33 l 0 0 / DeviceGray 0\n", "Too many args in content stream"},
      {"leftover operands", "0 0 1 1 re f 1 2",
       "fill m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h / DeviceGray 0\n", "Leftover args in content stream"},
      {"indirect reference fails its operator", "1 0 R 2 m", "",
       "Indirect reference in content stream\nArg #0 to 'm' operator is wrong type (error)"},
      {"ID and EI outside an image", "ID EI", "", "Got 'ID' operator\nGot 'EI' operator"},
  };
  for (const Case& c : cases) expectCase(c);
}

TEST(GfxInterpreter, ErrorLimitCountsOnlyFailedDispatches) {
  std::string failingHandlers;
  // A line without a current point is reported by its handler, but the operator itself was known
  // and its operands were right. 600 of these, more than the limit, must not end the stream.
  for (int i = 0; i < 600; ++i) failingHandlers += "1 1 l ";
  Outcome r = run(failingHandlers + "0 0 1 1 re f");
  EXPECT_NE(r.trace.find("fill"), std::string::npos);
  EXPECT_EQ(r.reports.find("Too many errors"), std::string::npos);

  std::string failingDispatches;
  // An unknown operator fails before any handler runs, and the 501st failure ends the stream. The
  // fill that follows is then never reached.
  for (int i = 0; i < 501; ++i) failingDispatches += "foo ";
  r = run(failingDispatches + "0 0 1 1 re f");
  EXPECT_EQ(r.trace, "");
  EXPECT_NE(r.reports.find("Too many errors - giving up on this content stream"),
            std::string::npos);

  // Dropping the first four characters removes one "foo ", which leaves 500 failures. That number
  // is still tolerated, so this run and the one before it pin the limit from both sides.
  r = run(failingDispatches.substr(4) + "0 0 1 1 re f");
  EXPECT_NE(r.trace.find("fill"), std::string::npos);
}

TEST(GfxInterpreter, AbortCallbackIsAskedAfterEveryHundredObjects) {
  std::string content;
  for (int i = 0; i < 150; ++i) content += "0 0 m ";  // 450 objects
  AbortCounter never;
  run(content, "<< >>", &never);
  // The count starts again after each question, so the questions are 101 objects apart. The fifth
  // would come at object 505, beyond the 450 in the content.
  EXPECT_EQ(never.calls, 4);  // at the 101st, 202nd, 303rd and 404th object

  AbortCounter first{0, 1};
  // The fill is made of the first six objects, so it is painted long before the first question at
  // object 101. What was drawn before an abort stays in the trace.
  const Outcome r = run(std::string("0 0 1 1 re f ") + "1 2 " + content, "<< >>", &first);
  EXPECT_EQ(first.calls, 1);
  EXPECT_NE(r.trace.find("fill"), std::string::npos);
  EXPECT_EQ(r.reports.find("Leftover"), std::string::npos);  // not after an abort
}

// Checks that a refused q is still remembered, so that its Q can be matched with it. Without that,
// the surplus Q operators would undo states saved by earlier q operators.
TEST(GfxInterpreter, SaveDepthIsBoundedAndRefusedSavesStayBalanced) {
  const int extra = 5;
  const int depth = GfxInterpreter::maxSaveDepth + extra;
  std::string content;
  // Far more saves than the cap allows, and none is closed. The fill at the end must still be
  // painted: refusing a save does not stop the stream.
  for (int i = 0; i < 200000; ++i) content += "q ";
  Outcome r = run(content + "0 0 1 1 re f");
  EXPECT_NE(r.trace.find("fill"), std::string::npos);
  const std::string message = "Too many saved graphics states - 'q' ignored";
  const size_t first = r.reports.find(message);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(r.reports.find(message, first + 1), std::string::npos) << "reported once";

  // The Q of a refused q restores nothing: after one Q fewer than q, the
  // state of the first q (fill 1) is current again.
  content = "q 1 g ";
  // Both loops start at 1 because the first q is already in the text. With M for the cap there are
  // M + 5 q and M + 4 Q. The first five Q match the refused saves, and the other M - 1 restore,
  // which leaves one saved state open.
  for (int i = 1; i < depth; ++i) content += "q ";
  for (int i = 1; i < depth; ++i) content += "Q ";
  r = run(content + "0 0 1 1 re f");
  // Gray 1 was set after the first q, so it is part of what the second q saved and is current
  // again here. If the five surplus Q had restored as well, the fill would show the initial gray
  // 0.
  EXPECT_NE(r.trace.find("fill m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h / DeviceGray 1\n"),
            std::string::npos);
  size_t restores = 0;
  for (size_t at = r.trace.find("restoreState"); at != std::string::npos;
       at = r.trace.find("restoreState", at + 1)) {
    ++restores;
  }
  // M - 1 restores come from the content and one from closing the state still open at its end,
  // which gives M. Refused saves add none, so the device sees as many restores as saves.
  EXPECT_EQ(restores, static_cast<size_t>(GfxInterpreter::maxSaveDepth));  // one at the end
}

// Covers the point at which a path begins, how segments extend it and when it is cleared. W only
// marks a clip; the next painting operator applies it after its own painting, which is why the
// clip line follows the fill and stroke lines.
TEST(GfxInterpreter, PathsPaintingAndClipping) {
  // A lone m is only a pending point, so f has nothing to paint, yet with W it yields a clip
  // without any path. In the curves row v starts from the current point 5 6, which becomes its
  // first control point, and y uses 2 2 both as second control point and as end. In the last row 5
  // 5 cm on the turned page gives 5 and 100 - 5 = 95; then 1e12 * 2 is over the bound and is cut
  // to 1e10.
  const Case cases[] = {
      {"m f paints nothing", "0 0 m f", "", ""},
      {"m W f applies the clip to a pending move", "0 0 m W f", "clip \n", ""},
      {"W n clips and clears the path", "0 0 10 10 re W n 5 5 m 6 6 l S",
       "clip m 0 0 l 10 0 l 10 10 l 0 10 l 0 0 h\nstroke m 5 5 l 6 6 / DeviceGray 0\n", ""},
      {"W f on an empty path leaves the clip pending", "W f 0 0 1 1 re f",
       "fill m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h / DeviceGray 0\n"
       "clip m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h\n",
       ""},
      {"W* uses the even-odd rule; B* fills even-odd and strokes", "0 0 1 1 re W* B*",
       "eoFill m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h / DeviceGray 0\n"
       "stroke m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h / DeviceGray 0\n"
       "eoClip m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h\n",
       ""},
      {"s and b close first", "0 0 m 1 0 l s 0 0 m 1 1 l b",
       "stroke m 0 0 l 1 0 l 0 0 h / DeviceGray 0\n"
       "fill m 0 0 l 1 1 l 0 0 h / DeviceGray 0\n"
       "stroke m 0 0 l 1 1 l 0 0 h / DeviceGray 0\n",
       ""},
      {"curves: c, v takes the current point, y repeats the end", "0 0 m 1 2 3 4 5 6 c 7 8 9 10 v 1 1 2 2 y S",
       "stroke m 0 0 c 1 2 3 4 5 6 c 5 6 7 8 9 10 c 1 1 2 2 2 2 / DeviceGray 0\n", ""},
      {"a second m replaces the pending point", "0 0 m 5 5 m 10 10 l S",
       "stroke m 5 5 l 10 10 / DeviceGray 0\n", ""},
      {"m h makes a one-point closed subpath", "3 4 m h S", "stroke m 3 4 h / DeviceGray 0\n", ""},
      {"after h a segment starts at the subpath's start", "0 0 m 10 0 l h 5 5 l S",
       "stroke m 0 0 l 10 0 l 0 0 h m 0 0 l 5 5 / DeviceGray 0\n", ""},
      {"h adds no point when the subpath is already back at its start",
       "0 0 m 10 0 l 0 0 l h S", "stroke m 0 0 l 10 0 l 0 0 h / DeviceGray 0\n", ""},
      {"the path carries over Q", "q 0 0 m 10 0 l Q 10 10 l S",
       "saveState\nrestoreState\nstroke m 0 0 l 10 0 l 10 10 / DeviceGray 0\n", ""},
      {"Q with nothing saved still tells the device", "Q", "restoreState\n", ""},
      {"segments need a current point",
       "1 1 l 1 1 2 2 3 3 c 1 1 2 2 v 1 1 2 2 y h", "",
       "No current point in lineto\nNo current point in curveto\n"
       "No current point in curveto1\nNo current point in curveto2\n"
       "No current point in closepath"},
      {"cm concatenates and clamps", "2 0 0 2 5 5 cm 1000000000000.0 0 0 -1000000000000.0 0 0 cm",
       "updateCTM 2 0 0 2 5 5 -> 2 0 0 -2 5 95\n"
       "updateCTM 1e+12 0 0 -1e+12 0 0 -> 1e+10 0 0 1e+10 5 95\n",
       ""},
  };
  for (const Case& c : cases) expectCase(c);
}

TEST(GfxInterpreter, StateAndColourOperators) {
  // P1 is a pattern that paints a shading, Ix a palette of two colours, and PR a Pattern space
  // with RGB beneath it. Only PR accepts numbers before a pattern name.
  const char* pattern =
      "<< /Pattern << /P1 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
      "/Coords [0 0 1 1] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] "
      "/N 1 >> >> >> >> /ColorSpace << /Ix [/Indexed /DeviceRGB 1 <000000FFFFFF>] "
      "/PR [/Pattern /DeviceRGB] >> >>";
  // Selecting a space also resets the colour, so cs gives two lines: 0 for Indexed and no
  // components for Pattern. A failed cs changes nothing, and the following sc still counts for
  // gray. The flatness 12.9 is cut to 12, and an unknown intent becomes 1. Filling with P1 saves
  // the state, clips to the path, goes back to the page's base matrix and paints the shading, so a
  // restore must follow. With PR the three numbers before the name are the RGB colour.
  const Case cases[] = {
      {"caps and joins outside 0..2 become 0", "3 J -1 j 2 J", "lineCap 0\nlineJoin 0\nlineCap 2\n",
       ""},
      {"line parameters", "2.5 w 7 M [3 1] 2 d 12.9 i /Saturation ri /Foo ri",
       "lineWidth 2.5\nmiterLimit 7\nlineDash [3 1] 2\nflatness 12\nrenderingIntent 2\n"
       "renderingIntent 1\n",
       ""},
      {"gray is not clamped", ".5 g 1.5 G",
       "fillColorSpace DeviceGray\nfillColor 0.5\nstrokeColorSpace DeviceGray\nstrokeColor 1.5\n",
       ""},
      {"rgb and cmyk", "1 0 0 rg 0 1 0 0 K",
       "fillColorSpace DeviceRGB\nfillColor 1 0 0\nstrokeColorSpace DeviceCMYK\n"
       "strokeColor 0 1 0 0\n",
       ""},
      {"cs with a resource, then sc", "/Ix cs 1 sc",
       "fillColorSpace Indexed\nfillColor 0\nfillColor 1\n", "", pattern},
      {"cs with an unknown space keeps the old one", "/Nope cs 0.5 sc", "fillColor 0.5\n",
       "Bad color space (fill)"},
      {"SC counts against the stroke space", "0 0 SC", "", "Incorrect number of arguments in 'SC' command"},
      {"scn with a pattern name alone selects it; the fill paints the shading in the path",
       "/Pattern cs /P1 scn 0 0 1 1 re f",
       "fillColorSpace Pattern\nfillColor\nsaveState\nclip m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h\n"
       "updateCTM 1 0 0 1 0 0 -> 1 0 0 -1 0 100\nfillColorSpace DeviceRGB\nshadedFill 2\n"
       "restoreState\n",
       "", pattern},
      {"scn with a number in a space without underlying colour", "/Pattern cs 1 /P1 scn",
       "fillColorSpace Pattern\nfillColor\n", "Incorrect number of arguments in 'scn' command",
       pattern},
      {"scn with the underlying colour", "/PR cs 1 0 0 /P1 scn",
       "fillColorSpace Pattern\nfillColor\nfillColor\n", "", pattern},
      {"scn with an unknown pattern", "/Pattern cs /Q scn", "fillColorSpace Pattern\nfillColor\n",
       "Unknown pattern 'Q'", pattern},
      {"scn must end in a name in a pattern space", "/Pattern cs 1 scn",
       "fillColorSpace Pattern\nfillColor\n", "Invalid arguments in 'scn' command", pattern},
  };
  for (const Case& c : cases) expectCase(c);
}

// Each row defines a set and applies it with gs. An entry that cannot be used is left out by
// itself, with or without a report, and the device hears only about values that were accepted.
TEST(GfxInterpreter, NamedParameterSets) {
  // In the first row cap 7 is outside 0 to 2 and becomes 0, flatness 2.7 becomes 2, and opacity
  // 1.5 is limited to 1. The blend array passes over the unknown name Foo and takes Multiply, but
  // a number in that place makes the whole array invalid. OP alone sets stroke and fill overprint;
  // an op entry gives the fill its own value. Transfer functions are one for all or exactly four,
  // and a bad fourth one discards the three good ones too.
  const Case cases[] = {
      {"every key in order",
       "/A gs",
       "lineWidth 3\nlineCap 0\nlineJoin 1\nmiterLimit 4\nlineDash [2 1] 0\nflatness 2\n"
       "renderingIntent 3\nblendMode 1\nfillOpacity 1\nstrokeOpacity 0.5\nstrokeOverprint 1\n"
       "fillOverprint 1\noverprintMode 1\nstrokeAdjust 1\ntransfer 0\nclearSoftMask\n",
       "",
       "<< /ExtGState << /A << /LW 3 /LC 7 /LJ 1 /ML 4 /D [[2 1] 0] /FL 2.7 /RI /Perceptual "
       "/BM [/Foo /Multiply] /ca 1.5 /CA 0.5 /OP true /OPM 1 /SA true /TR /Identity "
       "/SMask /None >> >> >>"},
      {"op false with OP true", "/A gs", "fillOverprint 0\nstrokeOverprint 1\n", "",
       "<< /ExtGState << /A << /op false /OP true >> >> >>"},
      {"values of the wrong type are skipped", "/A gs", "", "",
       "<< /ExtGState << /A << /LW /Thick /LC 1.5 /D [1 2 3] /ca (x) >> >> >>"},
      {"a transfer array with one bad function changes nothing", "/A gs", "", "*",
       "<< /ExtGState << /A << /TR [<< /FunctionType 2 /Domain [0 1] /N 1 >> "
       "<< /FunctionType 2 /Domain [0 1] /N 1 >> << /FunctionType 2 /Domain [0 1] /N 1 >> 7] "
       ">> >> >>"},
      {"four transfer functions", "/A gs", "transfer 4\n", "",
       "<< /ExtGState << /A << /TR2 [<< /FunctionType 2 /Domain [0 1] /N 1 >> "
       "<< /FunctionType 2 /Domain [0 1] /N 2 >> << /FunctionType 2 /Domain [0 1] /N 1 >> "
       "<< /FunctionType 2 /Domain [0 1] /N 1 >>] >> >> >>"},
      {"transfer array of the wrong length", "/A gs", "",
       "Invalid transfer function in ExtGState",
       "<< /ExtGState << /A << /TR [/Identity] >> >> >>"},
      {"bad blend mode", "/A gs", "", "Invalid blend mode in ExtGState",
       "<< /ExtGState << /A << /BM [1 /Multiply] >> >> >>"},
      {"soft mask without a group", "/A gs", "",
       "Missing S (subtype) entry in soft mask\nInvalid soft mask in ExtGState - missing group",
       "<< /ExtGState << /A << /SMask << /G 3 >> >> >> >>"},
      {"soft mask of the wrong type", "/A gs", "", "Invalid soft mask in ExtGState",
       "<< /ExtGState << /A << /SMask 3 >> >> >>"},
      {"unknown and wrong-typed sets", "/B gs /A gs", "",
       "ExtGState 'B' is unknown\nExtGState 'A' is wrong type",
       "<< /ExtGState << /A 5 >> >>"},
  };
  for (const Case& c : cases) expectCase(c);
}

TEST(GfxInterpreter, MarkedContentXObjectsAndStandIns) {
  const Case cases[] = {
      {"EMC with nothing open warns", "EMC", "", "Mismatched EMC operator"},
      {"actual text, also when left open at the end",
       "/Span << /ActualText (Hi) >> BDC EMC /Span << /ActualText (Yo) >> BDC",
       "beginActualText Hi\nendActualText\nbeginActualText Yo\nendActualText\n", ""},
      {"unknown properties", "/OC /X BDC EMC", "", "Properties 'X' is unknown"},
      {"marked points take their operands", "/P MP /P << /A 1 >> DP", "", ""},
      {"unknown XObject", "/X Do", "", "XObject 'X' is unknown"},
      {"inline image data is consumed, then skipped up to EI",
       "BI /W 4 /H 1 /CS /G /BPC 8 ID \x01" "EI\x02\x03 EI 0 0 1 1 re f",
       "image 4x1 bits 8 DeviceGray inline box 0 99 1 100\n"
       "fill m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h / DeviceGray 0\n", ""},
      {"shading frame: bounding box clip, colour space, device fill",
       "/S sh",
       "saveState\nclip m 0 0 l 2 0 l 2 2 l 0 2 l 0 0 h\nfillColorSpace DeviceRGB\n"
       "shadedFill 2\nrestoreState\n",
       "",
       "<< /Shading << /S << /ShadingType 2 /ColorSpace /DeviceRGB /BBox [0 0 2 2] "
       "/Coords [0 0 1 1] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] "
       "/C1 [1 1 1] /N 1 >> >> >> >>"},
      {"unknown shading", "/S sh", "", "Unknown shading 'S'"},
  };
  for (const Case& c : cases) expectCase(c);
}

TEST(GfxInterpreter, PageSetUpAndEnd) {
  Objects objects;
  // The content leaves two saves open, so the end of the page has something to tidy up.
  PdfObject* stream = objects.stream("<< >>", "q q 1 w");
  // Declared outside the inner block because the interpreter keeps using it until its own end, and
  // the lines are read after that.
  RecordingOutputDev dev;
  // The crop box lies well inside the page box, so the clip values below can only have come from
  // the crop.
  const PdfRectangle box{0, 0, 200, 100}, crop{10, 10, 50, 50};
  {
    // At 72 dpi one unit of the page is one device unit. The height of 100 turns the crop's lower
    // edge y = 10 into 100 - 10 = 90, the largest y of the clip.
    GfxInterpreter gfx(nullptr, nullptr, &dev, 3, nullptr, 72, 72, &box, &crop, 0, nullptr,
                       nullptr);
    // This save comes from the caller and not from the content. With the two q it makes the three
    // saveState lines of the trace.
    gfx.saveState();
    gfx.display(stream);
    gfx.endOfPage();
    // The clip is that of the crop box although three states were saved and restored meanwhile: it
    // was set before the first save, so no restore removes it.
    EXPECT_EQ(gfx.getState()->getClipXMin(), 10);
    EXPECT_EQ(gfx.getState()->getClipYMax(), 90);
  }
  const std::vector<std::string>& lines = dev.lines();
  // Stops the test on a short trace, since front() on an empty list would be undefined.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "startPage 3");
  // updateAll: no rendering intent, text or CTM updates.
  const std::string trace = dev.trace();
  EXPECT_EQ(trace.find("renderingIntent"), std::string::npos);
  // One unbroken piece of the trace fixes the order: the crop clip before any save, then the three
  // saves, the line width, three restores and only then endPage. A state still open when the page
  // ends would break this match.
  EXPECT_NE(trace.find("font none 0\nclip m 10 10 l 50 10 l 50 50 l 10 50 l 10 10 h\n"
                       "saveState\nsaveState\nsaveState\nlineWidth 1\n"
                       "restoreState\nrestoreState\nrestoreState\nendPage\n"),
            std::string::npos)
      << trace;
}

}  // namespace
