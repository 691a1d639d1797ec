/*
 * Checks how annotations are read from a page and drawn: border style, colour, choice of
 * appearance, rectangles, and the content streams generated for annotations that bring none.
 * AnnotatedPage does the common work in its constructor: it builds and opens the document, lists
 * the annotations, generates the missing appearances and keeps what was reported meanwhile. The
 * tests then look at the list, compare the generated text with generated(), or draw an annotation
 * into a recording device. The fixture keeps the standard font tables set up for as long as the
 * suite runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "content/ScopedObject.h"
#include "content/GfxInterpreter.h"
#include "content/StandardFontTables.h"
#include "content/tests/RecordingOutputDev.h"
#include "core/GString.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/PdfRectangle.h"
#include "core/Stream.h"
#include "document/PdfAnnotation.h"
#include "document/PdfCatalog.h"
#include "document/PdfPage.h"
#include "document/tests/DocumentTestSupport.h"

namespace {

using doctest::buildPdf;

// A one-page document whose page lists the given annotations (objects 4, 5, ...).
struct AnnotatedPage {
  explicit AnnotatedPage(const std::vector<std::string>& annotations) {
    std::string refs;
    for (size_t i = 0; i < annotations.size(); ++i) refs += std::to_string(i + 4) + " 0 R ";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /Annots [" + refs + "] >>"};
    objects.insert(objects.end(), annotations.begin(), annotations.end());
    opened = doctest::openBytes(buildPdf(objects));
    // A fatal ASSERT returns from the function it is in, which a constructor does not allow, so a
    // failed opening is only recorded here.
    EXPECT_TRUE(opened->doc->isOk()) << opened->reports;
    ScopedObject annots;
    // The capture spans both building the list and generating appearances, so reports holds the
    // messages of the two steps together.
    testing::internal::CaptureStderr();
    list = std::make_unique<AnnotationList>(opened->doc.get(),
                                            opened->doc->getCatalog()->getPage(1)->getAnnots(annots.out()));
    list->generateMissingAppearances();
    reports = testing::internal::GetCapturedStderr();
  }
  std::string generated(int i) const {
    GString* text = list->getAnnot(i)->getGeneratedText();
    return text ? std::string(text->cstr(), text->length()) : "(none)";
  }

  // Members are destroyed in reverse order, so the list goes before the document whose raw pointer
  // it was built with. Keep opened declared first.
  std::unique_ptr<doctest::OpenedDocument> opened;
  std::unique_ptr<AnnotationList> list;
  std::string reports;
};

class PdfAnnotationTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initStandardFontTables(); }
  static void TearDownTestSuite() { freeStandardFontTables(); }
};

TEST_F(PdfAnnotationTest, BorderStyleColourAndAppearanceChoice) {
  struct Case {
    const char* entries;
    double width;
    AnnotationBorderType type;
    std::vector<double> dash;
    int colorComps;
    double firstColor;
    const char* state;
    bool hasAppearance;
  };
  // A Border array shorter than three entries, or with a fourth entry that is no array, gives
  // width 0 instead of the default 1. BS wins over Border, and the name in its dash array [2 /x]
  // is read as 1. Without AS, a single named state is chosen, while two states with none called
  // Off leave the state Off and no appearance.
  const Case cases[] = {
      {"", 1, annotBorderSolid, {}, 3, 0, "Off", false},
      {"/Border [0 0 0]", 0, annotBorderSolid, {}, 3, 0, "Off", false},
      {"/Border [0 0 2 [3]]", 2, annotBorderDashed, {3}, 3, 0, "Off", false},
      {"/Border [0 0]", 0, annotBorderSolid, {}, 3, 0, "Off", false},
      {"/Border [0 0 2 5]", 0, annotBorderSolid, {}, 3, 0, "Off", false},
      {"/BS << /S /D /W 4 /D [2 /x] >> /Border [0 0 0]", 4, annotBorderDashed, {2, 1}, 3, 0, "Off", false},
      {"/C []", 1, annotBorderSolid, {}, 3, 0, "Off", false},
      {"/C [0.5]", 1, annotBorderSolid, {}, 1, 0.5, "Off", false},
      {"/AP << /N << /On 9 0 R /Off2 9 0 R >> >>", 1, annotBorderSolid, {}, 3, 0, "Off", false},
      {"/AP << /N << /On 9 0 R >> >>", 1, annotBorderSolid, {}, 3, 0, "On", true},
      {"/AS /On /AP << /N << /On 9 0 R /Off 9 0 R >> >>", 1, annotBorderSolid, {}, 3, 0, "On", true},
      {"/AP << /N 9 0 R >>", 1, annotBorderSolid, {}, 3, 0, "Off", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    AnnotatedPage page({std::string("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] ") + c.entries + " >>"});
    ASSERT_EQ(page.list->getNumAnnots(), 1);
    PdfAnnotation* annot = page.list->getAnnot(0);
    AnnotationBorderStyle* border = annot->getBorderStyle();
    EXPECT_EQ(border->getWidth(), c.width);
    EXPECT_EQ(border->getType(), c.type);
    EXPECT_EQ(border->getDash(), c.dash);
    EXPECT_EQ(border->getNumColorComps(), c.colorComps);
    EXPECT_EQ(border->getColor()[0], c.firstColor);
    EXPECT_STREQ(annot->getAppearanceState()->cstr(), c.state);
    // Object 9 is not in the document, whose only annotation is object 4. The check is that the
    // reference was chosen, not that it leads anywhere.
    EXPECT_EQ(annot->getAppearance()->isRef(), c.hasAppearance);
  }
}

TEST_F(PdfAnnotationTest, ListSkipsBadRectanglesAndKeepsWidgetsWithoutForm) {
  AnnotatedPage page({"<< /Subtype /Widget /Rect [0 0 1 1] >>", "<< /Subtype /Text /Rect [0 0 1] >>",
                      "<< /Subtype /Text /Rect [5 6 1 (x)] >>"});
  // The second annotation has three numbers in its rectangle and is left out, so index 1 below is
  // the third dictionary. Its corners [5 6 1 (x)] are put in order, with the string taken as 0: x
  // runs from 1 to 5 and y from 0 to 6.
  ASSERT_EQ(page.list->getNumAnnots(), 2);
  EXPECT_NE(page.reports.find("Bad bounding box for annotation"), std::string::npos);
  double x1, y1, x2, y2;
  page.list->getAnnot(1)->getRect(&x1, &y1, &x2, &y2);
  EXPECT_EQ(x1, 1);
  EXPECT_EQ(y1, 0);
  EXPECT_EQ(x2, 5);
  EXPECT_EQ(y2, 6);
}

TEST_F(PdfAnnotationTest, GeneratedAppearancesAreDrawnFittedToTheRectangle) {
  AnnotatedPage page(
      {"<< /Subtype /Polygon /Rect [10 20 30 40] /IC [1 0 0] /Vertices [10 20 30 20 30 40] >>"});
  ASSERT_EQ(page.list->getNumAnnots(), 1);
  RecordingOutputDev dev;
  const PdfRectangle box{0, 0, 100, 100};
  {
    GfxInterpreter gfx(page.opened->doc->getXRef(), nullptr, &dev, 1, nullptr, 72, 72, &box,
                       nullptr, 0, nullptr, nullptr);
    // Clears what setting up the interpreter recorded, so the trace holds the annotation's drawing
    // alone.
    dev.clear();
    page.list->getAnnot(0)->draw(&gfx, false);
  }
  // The polygon, drawn in its own box, lands on the rectangle's corners.
  EXPECT_NE(dev.trace().find("fill m 0 0 l 20 0 l 20 20 / DeviceRGB 1 0 0\n"),
            std::string::npos)
      << dev.trace();
  // Calling back() on an empty vector is undefined, so the test stops here if nothing was painted.
  ASSERT_FALSE(dev.paints().empty());
  const RecordedPaint& fill = dev.paints().back();
  EXPECT_EQ(fill.op, "fill");
  ASSERT_EQ(fill.points.size(), 3u);
  EXPECT_DOUBLE_EQ(fill.points[1].x, 30);
  EXPECT_DOUBLE_EQ(fill.points[1].y, 80);  // y = 20 on a device that grows downwards
}

TEST_F(PdfAnnotationTest, GeneratedAppearances) {
  struct Case {
    const char* what;
    const char* annotation;
    const char* text;
  };
  // The arrow arms are 10 long at 30 degrees: 10 cos 30 = 8.6603 and 10 sin 30 = 5, hence 18.6603
  // with 5 and 15. The closed arrow also shortens the line to 110 - 8.6603 = 101.3397. Coordinates
  // are relative to the rectangle's lower left corner, so x = 30 becomes 20 in the second case,
  // where the negative width is replaced by 0.1. An odd number at the end of Vertices is ignored.
  const Case cases[] = {
      {"line with arrow heads",
       "<< /Subtype /Line /Rect [0 0 120 20] /BS << /W 1 >> /L [10 10 110 10] /LE [/OpenArrow /ClosedArrow] >>",
       "1.0000 w\n0 j\n0 J\n0.00 0.00 1.00 RG\n"
       "10.0000 10.0000 m 101.3397 10.0000 l\nS\n"
       "18.6603 5.0000 m\n10.0000 10.0000 l\n18.6603 15.0000 l\nS\n"
       "101.3397 15.0000 m\n110.0000 10.0000 l\n101.3397 5.0000 l\ns\n"},
      {"line with a negative width, leaders and a filled square",
       "<< /Subtype /Line /Rect [10 10 30 30] /BS << /W -2 >> /C [0] /IC [1] /L [10 10 30 10] /LL 2 /LE [/Square /None] /CA 0.5 >>",
       "/GS1 gs\n0.1000 w\n0 j\n0 J\n0.00 G\n1.00 g\n"
       "0.0000 0.0000 m 0.0000 -2.0000 l\n20.0000 0.0000 m 20.0000 -2.0000 l\n"
       "0.6000 -2.0000 m 20.0000 -2.0000 l\nS\n"
       "0.6000 -2.3000 m\n0.0000 -2.3000 l\n0.0000 -1.7000 l\n0.6000 -1.7000 l\nb\n"},
      {"line without L", "<< /Subtype /Line /Rect [0 0 1 1] /L [1 2 3] >>", "(none)"},
      {"polygon", "<< /Subtype /Polygon /Rect [0 0 10 10] /IC [1 0 0] /Vertices [0 0 10 0 10 10] >>",
       "1.00 0.00 0.00 rg\n0.0000 0.0000 m\n10.0000 0.0000 l\n10.0000 10.0000 l\nf\n"},
      {"polygon without colour", "<< /Subtype /Polygon /Rect [0 0 10 10] /Vertices [0 0 10 0] >>", "(none)"},
      {"polyline with dashes", "<< /Subtype /PolyLine /Rect [5 5 10 10] /Border [0 0 1 [2 1]] /Vertices [5 5 10 10 7] >>",
       "1.0000 w\n[ 2.0000 1.0000] 0 d\n0 j\n0 J\n0.00 0.00 1.00 RG\n"
       "0.0000 0.0000 m\n5.0000 5.0000 l\nS\n"},
      {"polyline with a name among the vertices", "<< /Subtype /PolyLine /Rect [0 0 1 1] /Vertices [0 /a] >>", "(none)"},
      {"free text sized to fit and centred",
       "<< /Subtype /FreeText /Rect [0 0 100 20] /Contents (Hello) /DA (/Helv 0 Tf 0.5 g) /Q 1 >>",
       "q\nBT\n/lectio_default_font 20.0000 Tf 0.5 g 1 0 0 1 27.2200 2.0000 Tm\n(Hello) Tj\nET\nQ\n"
       "1.0000 w\n0 j\n0 J\n0.5000 0.5000 99.0000 19.0000 re s\n"},
      {"free text in UTF-16, without Tf, turned",
       "<< /Subtype /FreeText /Rect [0 0 40 20] /Contents <FEFF00800041263A00280029> /DA (1 g) /Rotate 90 /Border [0 0 0] >>",
       "q\n0 1 -1 0 40.0000 0 cm\nBT\n1 g /lectio_default_font 10 Tf 1 0 0 1 2.0000 16.8000 Tm\n"
       "(\\200A?\\(\\)) Tj\nET\nQ\n"},
      {"free text with a text matrix",
       "<< /Subtype /FreeText /Rect [0 0 50 10] /Contents (a) /DA (/F 8 Tf 1 0 0 1 0 0 Tm) /Q 2 /Border [0 0 0] >>",
       "q\nBT\n/lectio_default_font 8 Tf 1 0 0 1 43.5520 1.8000 Tm (a) Tj\nET\nQ\n"},
      {"text annotation", "<< /Subtype /Text /Rect [0 0 1 1] >>", "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnnotatedPage page({c.annotation});
    ASSERT_EQ(page.list->getNumAnnots(), 1);
    // In the centred text, Hello is 2.278 em wide in Helvetica, 45.56 at size 20, so it starts at
    // (100 - 45.56) / 2 = 27.22. Right-aligned, the letter a is 4.448 wide at size 8 and keeps a
    // margin of 2: 50 - 4.448 - 2 = 43.552. In the UTF-16 case a character that does not fit in a
    // byte becomes a question mark, and 0x80 is written as octal 200.
    EXPECT_EQ(page.generated(0), c.text);
    PdfObject* appearance = page.list->getAnnot(0)->getAppearance();
    // The text is turned into a std::string because comparing two char pointers would compare
    // addresses. Without generated text there is no stream, and the checks below would have
    // nothing to read.
    if (std::string(c.text) == "(none)") {
      EXPECT_FALSE(appearance->isStream());
      continue;
    }
    ASSERT_TRUE(appearance->isStream());
    PdfDict* dict = appearance->getStream()->getDict();
    ScopedObject value;
    EXPECT_EQ(dict->lookup("Length", value.out())->getInt(), static_cast<int>(std::string(c.text).size()));
    EXPECT_TRUE(dict->lookup("Subtype", value.out())->isName("Form"));
    ASSERT_TRUE(dict->lookup("BBox", value.out())->isArray());
    ScopedObject font, state;
    bool freeText = std::string(c.annotation).find("FreeText") != std::string::npos;
    bool opacity = std::string(c.annotation).find("/CA") != std::string::npos;
    // From here value holds the Resources dictionary, which the Font and ExtGState checks read. No
    // other lookup may write into it before them.
    bool resources = dict->lookup("Resources", value.out())->isDict();
    EXPECT_EQ(resources, freeText || opacity);
    if (freeText) {
      EXPECT_TRUE(value->getDict()->lookup("Font", font.out())->isDict());
    }
    if (opacity) {
      EXPECT_TRUE(value->getDict()->lookup("ExtGState", state.out())->isDict());
    }
    // The stream reads back the generated text.
    Stream* stream = appearance->getStream();
    stream->reset();
    std::string read;
    // The character stays an int until it has been compared with EOF; as a char, a byte of 255
    // could be taken for the end.
    for (int ch; (ch = stream->getChar()) != EOF;) read += static_cast<char>(ch);
    EXPECT_EQ(read, c.text);
  }
}

}  // namespace
