// Forms, transparency groups, soft masks and annotation appearances on the
// recording device. The page is 100 x 100 points, device y downwards, so the
// page CTM is [1 0 0 -1 0 100].
#include <gtest/gtest.h>

#include <string>

#include "content/AnnotationBorderStyle.h"
#include "content/tests/interpreter_run.h"

namespace {

using namespace contenttest;

// Resources whose XObject "F" is a form with the given dictionary and content.
PdfObject* formResources(Objects& objects, const std::string& dict, const std::string& content,
                         const std::string& name = "F") {
  // Builds from the inside out: the form goes under its name into an XObject dictionary, which in
  // turn becomes an entry of the returned resources. The result can serve as a page's resources or
  // as those of another form.
  PdfObject* form = objects.stream(dict, content);
  PdfObject* xObjects = objects.dictWith("<< >>", name.c_str(), form);
  return objects.dictWith("<< >>", "XObject", xObjects);
}

// Adds a copy of value to the dictionary object.
void addEntry(PdfObject* dict, const char* key, PdfObject* value) {
  PdfObject element;
  value->copy(&element);
  // The key is duplicated, so the dictionary does not hold on to the caller's pointer.
  dict->getDict()->add(copyCString(key), &element);
}

Outcome runForm(const std::string& content, const std::string& dict, const std::string& form) {
  Objects objects;
  return runWith(content, formResources(objects, dict, form), nullptr);
}

// Follows a form from its Do operator to the device. The form's matrix is applied before the clip
// to its BBox, so the clip path is traced in the form's own coordinates.
TEST(GfxForms, FormXObjectsRunInTheirFrame) {
  const Outcome plain = runForm("/F Do", "<< /Subtype /Form /BBox [0 0 10 20] /Matrix [2 0 0 2 5 5] >>",
                                "0 0 1 1 re f");
  EXPECT_EQ(plain.reports, "");
  // The outer save and restore enclose the form's matrix and clip, the inner pair its content.
  // Matrix [2 0 0 2 5 5] on the page's [1 0 0 -1 0 100] gives scales 2 and -2 and an origin at x
  // 5, y 100 - 5 = 95.
  EXPECT_EQ(plain.trace,
            "saveState\n"
            "updateCTM 2 0 0 2 5 5 -> 2 0 0 -2 5 95\n"
            "clip m 0 0 l 10 0 l 10 20 l 0 20 l 0 0 h\n"
            "saveState\n"
            "fill m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h / DeviceGray 0\n"
            "restoreState\n"
            "restoreState\n");

  // The content cannot restore past its own start, and what it leaves saved is restored.
  const Outcome unbalanced =
      runForm("/F Do 0 0 1 1 re f", "<< /Subtype /Form /BBox [0 0 10 10] >>", "Q Q q q 2 w");
  // There are six restores against four saves. Each Q reaches the device although the form has no
  // saved state of its own to pop; two more restores close the q operators left open, and the last
  // two close the content and the frame. The page's fill then follows.
  EXPECT_EQ(unbalanced.trace,
            "saveState\nupdateCTM 1 0 0 1 0 0 -> 1 0 0 -1 0 100\n"
            "clip m 0 0 l 10 0 l 10 10 l 0 10 l 0 0 h\nsaveState\n"
            "restoreState\nrestoreState\n"  // Q Q at the bottom of the form's own state
            "saveState\nsaveState\nlineWidth 2\nrestoreState\nrestoreState\n"
            "restoreState\nrestoreState\n"
            "fill m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h / DeviceGray 0\n");

  // An unknown FormType is reported but the form is still drawn, unlike the unusable BBox below,
  // which stops the form before even a saveState.
  const Outcome formType =
      runForm("/F Do", "<< /Subtype /Form /FormType 2 /BBox [0 0 1 1] >>", "0 0 1 1 re f");
  EXPECT_NE(formType.reports.find("Unknown form type"), std::string::npos);
  EXPECT_NE(formType.trace.find("fill m 0 0"), std::string::npos) << formType.trace;

  const Outcome noBox = runForm("/F Do", "<< /Subtype /Form /BBox 7 >>", "0 0 1 1 re f");
  EXPECT_NE(noBox.reports.find("Bad form bounding box"), std::string::npos);
  EXPECT_EQ(noBox.trace, "");

  // Lookups inside the form fall through to the page's resources.
  Objects objects;
  // The form has no Resources entry, so its gs operator can find /G just by searching the page's
  // dictionary; line width 7 in the trace proves that it did.
  PdfObject* res = formResources(objects, "<< /Subtype /Form /BBox [0 0 5 5] >>", "/G gs");
  addEntry(res, "ExtGState", objects.parse("<< /G << /LW 7 >> >>"));
  const Outcome fallThrough = runWith("/F Do", res, nullptr);
  EXPECT_EQ(fallThrough.reports, "");
  EXPECT_NE(fallThrough.trace.find("lineWidth 7"), std::string::npos) << fallThrough.trace;
}

// Past the cap on saved states the page's own q is refused, but a form's frame is still
// saved and restored: its matrix does not outlive it.
TEST(GfxForms, FormFrameIsRestoredPastTheSaveCap) {
  std::string saves;
  // Five more than the cap, so the last q operators are refused and the form starts with the stack
  // already full.
  for (int i = 0; i < GfxInterpreter::maxSaveDepth + 5; ++i) saves += "q ";
  // The trailing cm multiplies by the identity. It changes nothing, but makes the device print the
  // matrix in force after the form.
  const Outcome r = runForm(saves + "/F Do 1 0 0 1 0 0 cm",
                            "<< /Subtype /Form /BBox [0 0 10 20] /Matrix [2 0 0 2 5 5] >>",
                            "0 0 1 1 re f");
  // The last updateCTM belongs to that cm. Had the form's frame not been restored, it would show 2
  // 0 0 -2 5 95 instead of the page's own matrix.
  const std::string after = r.trace.substr(r.trace.rfind("updateCTM"));
  EXPECT_EQ(after.substr(0, after.find('\n')), "updateCTM 1 0 0 1 0 0 -> 1 0 0 -1 0 100");
}

TEST(GfxForms, NestedFormsAndTheDepthLimit) {
  // Three forms deep, each moving by 10: the innermost fill lands at 30.
  Objects objects;
  // This holds the resources with the innermost form in them, not the form itself, so it can be
  // passed directly as the Resources of the middle form.
  PdfObject* inner = formResources(objects, "<< /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 10 0] >>",
                                   "0 0 1 1 re f");
  PdfObject* middle = objects.streamOver(
      objects.dictWith("<< /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 10 0] >>", "Resources", inner),
      "/F Do");
  PdfObject* outer = objects.streamOver(
      objects.dictWith("<< /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 10 0] >>", "Resources",
                       objects.dictWith("<< >>", "XObject",
                                        objects.dictWith("<< >>", "F", middle))),
      "/F Do");
  PdfObject* res =
      objects.dictWith("<< >>", "XObject", objects.dictWith("<< >>", "F", outer));
  RecordingOutputDev dev;
  const Outcome nested = runWith("/F Do", res, nullptr);
  EXPECT_EQ(nested.reports, "");
  EXPECT_NE(nested.trace.find("updateCTM 1 0 0 1 10 0 -> 1 0 0 -1 30 100\n"), std::string::npos)
      << nested.trace;

  // A chain deeper than the nesting limit draws down to the limit and stops there.
  std::string content = "0 0 1 1 re f";
  PdfObject* chainRes = objects.parse("<< >>");
  // Builds the chain from its innermost form outwards. Each round wraps the previous resources in
  // a new form; all but the first draw one fill and then call the form inside, so the number of
  // fills equals the depth reached.
  for (int i = 0; i < GfxInterpreter::maxNesting + 5; ++i) {
    PdfObject* form = objects.streamOver(
        objects.dictWith("<< /Subtype /Form /BBox [0 0 100 100] >>", "Resources", chainRes), content);
    chainRes = objects.dictWith("<< >>", "XObject", objects.dictWith("<< >>", "F", form));
    content = "0 0 1 1 re f /F Do";
  }
  const Outcome chain = runWith("/F Do", chainRes, nullptr);
  size_t fills = 0;
  for (size_t at = chain.trace.find("fill m"); at != std::string::npos;
       at = chain.trace.find("fill m", at + 1)) {
    ++fills;
  }
  // The page's own content has no fill, so the forms alone are counted. The five forms beyond the
  // limit must add nothing.
  EXPECT_EQ(fills, size_t(GfxInterpreter::maxNesting));
}

TEST(GfxForms, TransparencyGroupsAndSoftMasks) {
  const Outcome group = runForm(
      "/F Do",
      "<< /Subtype /Form /BBox [0 0 4 4] /Group << /S /Transparency /I true /CS /DeviceRGB >> >>", "0 0 1 1 re f");
  // The group's content is drawn between begin and end in a state of its own, with the soft mask
  // cleared first. Painting the finished group comes after the frame's restoreState, so it happens
  // under the state that was in force outside the form.
  EXPECT_EQ(group.trace,
            "saveState\nupdateCTM 1 0 0 1 0 0 -> 1 0 0 -1 0 100\n"
            "clip m 0 0 l 4 0 l 4 4 l 0 4 l 0 0 h\nclearSoftMask\n"
            "beginTransparencyGroup 0 0 4 4 DeviceRGB isolated\n"
            "saveState\nfill m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h / DeviceGray 0\nrestoreState\n"
            "endTransparencyGroup\nrestoreState\npaintTransparencyGroup 0 0 4 4\n");

  // A group that is not a transparency group has no group calls.
  const Outcome other =
      runForm("/F Do", "<< /Subtype /Form /BBox [0 0 4 4] /Group << /S /Other /I true >> >>", "");
  EXPECT_EQ(other.trace.find("TransparencyGroup"), std::string::npos);

  struct MaskCase {
    const char* name;
    std::string mask;
    std::string expected;
  };
  // A backdrop of 0.5 is reported in fixed point as 32768, with the unused components zero.
  // Without a BC entry the DeviceGray default, 0, is used.
  const MaskCase masks[] = {
      {"luminosity with a backdrop of one component",
       "/S /Luminosity /BC [0.5]",
       "beginTransparencyGroup 0 0 8 9 DeviceGray isolated softMask\n"
       "saveState\nfill m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h / DeviceGray 0\nrestoreState\n"
       "endTransparencyGroup\nrestoreState\n"
       "setSoftMask 0 0 8 9 luminosity backdrop 32768 0 0 0\n"},
      {"alpha, knockout, a transfer function and the blending space's default backdrop",
       "/S /Alpha /TR << /FunctionType 2 /Domain [0 1] /N 2 >>",
       "beginTransparencyGroup 0 0 8 9 DeviceGray isolated knockout softMask\n"
       "saveState\nfill m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h / DeviceGray 0\nrestoreState\n"
       "endTransparencyGroup\nrestoreState\n"
       "setSoftMask 0 0 8 9 alpha transfer backdrop 0 0 0 0\n"},
  };
  for (const MaskCase& c : masks) {
    SCOPED_TRACE(c.name);
    Objects objects;
    // Ties the group's K entry to the wording of the mask, so the alpha row is the one that
    // expects "knockout". A new row containing "Alpha" gets it too.
    const bool knockout = c.mask.find("Alpha") != std::string::npos;
    PdfObject* group = objects.stream(
        std::string("<< /BBox [0 0 8 9] /Group << /S /Transparency /CS /DeviceGray /K ") +
            (knockout ? "true" : "false") + " >> >>",
        "0 0 1 1 re f");
    PdfObject* mask = objects.dictWith("<< " + c.mask + " >>", "G", group);
    // The gs operator reaches the group through four nested entries: ExtGState, M, SMask and G.
    PdfObject* res = objects.dictWith(
        "<< >>", "ExtGState",
        objects.dictWith("<< >>", "M", objects.dictWith("<< >>", "SMask", mask)));
    const Outcome r = runWith("/M gs", res, nullptr);
    EXPECT_EQ(r.reports, "");
    const std::string head =
        "saveState\nupdateCTM 1 0 0 1 0 0 -> 1 0 0 -1 0 100\n"
        "clip m 0 0 l 8 0 l 8 9 l 0 9 l 0 0 h\nclearSoftMask\n";
    // The group runs like a form's, but ends in setSoftMask where a drawn group would end in
    // paintTransparencyGroup. The whole trace is compared, so painting the mask's group on the
    // page would fail.
    EXPECT_EQ(r.trace, head + c.expected);
  }
}

// Fixes the depth limit for soft masks from both sides: set inside 20 nested forms the mask takes
// effect, inside 21 it is skipped without a report.
TEST(GfxForms, SoftMaskDeepInsideFormsIsIgnored) {
  Objects objects;
  PdfObject* group =
      objects.stream("<< /BBox [0 0 1 1] /Group << /S /Transparency >> >>", "0 0 1 1 re f");
  PdfObject* chainRes = objects.dictWith(
      "<< >>", "ExtGState",
      objects.dictWith("<< >>", "M",
                       objects.dictWith("<< >>", "SMask",
                                        objects.dictWith("<< /S /Alpha >>", "G", group))));
  for (int depth = 1; depth <= 21; ++depth) {
    // Depth 1 is the innermost form and the one that sets the mask; each later form just calls the
    // one before it.
    PdfObject* form = objects.streamOver(
        objects.dictWith("<< /Subtype /Form /BBox [0 0 1 1] >>", "Resources", chainRes),
        depth == 1 ? "/M gs" : "/F Do");
    PdfObject* next = objects.dictWith("<< >>", "XObject", objects.dictWith("<< >>", "F", form));
    chainRes = next;
    // Tests the chain midway, before the next round adds the form that goes past the limit.
    if (depth == 20) {
      const Outcome at20 = runWith("/F Do", chainRes, nullptr);
      EXPECT_NE(at20.trace.find("setSoftMask"), std::string::npos);
    }
  }
  const Outcome at21 = runWith("/F Do", chainRes, nullptr);
  EXPECT_EQ(at21.reports, "");
  EXPECT_EQ(at21.trace.find("setSoftMask"), std::string::npos);
}

// drawAnnot on a fresh page after its content.
Outcome drawAnnotation(const std::string& dict, const AnnotationBorderStyle* border, double xMin,
                       double yMin, double xMax, double yMax) {
  Objects objects;
  PdfObject* appearance = objects.stream(dict, "0 0 1 1 re f");
  RecordingOutputDev dev;
  const PdfRectangle box{0, 0, 200, 200};
  Outcome result;
  result.reports = reportsOf([&] {
    GfxInterpreter gfx(nullptr, nullptr, &dev, 1, nullptr, 72, 72, &box, nullptr, 0, nullptr,
                       nullptr);
    // Drops the calls recorded while the interpreter was being set up, so the trace starts with
    // drawAnnot. It is read before gfx is destroyed, which keeps calls made on destruction out as
    // well.
    dev.clear();
    gfx.drawAnnot(appearance, const_cast<AnnotationBorderStyle*>(border), xMin, yMin, xMax, yMax);
    result.trace = dev.trace();
  });
  return result;
}

TEST(GfxForms, AnnotationAppearancesFitTheirRectangle) {
  const Outcome fitted = drawAnnotation("<< /BBox [0 0 10 20] >>", nullptr, 100, 100, 150, 120);
  EXPECT_EQ(fitted.reports, "");
  // The 10 by 20 box is stretched onto a 50 by 20 rectangle, giving scales 5 and 1. This page is
  // 200 high, so the lower edge at 100 lands at device y 200 - 100 = 100.
  EXPECT_EQ(fitted.trace,
            "saveState\nupdateCTM 5 0 0 1 100 100 -> 5 0 0 -1 100 100\n"
            "clip m 0 0 l 10 0 l 10 20 l 0 20 l 0 0 h\n"
            "saveState\nfill m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h / DeviceGray 0\nrestoreState\n"
            "restoreState\n");

  // A rotated appearance: its box as the matrix places it is what is fitted.
  const Outcome rotated = drawAnnotation("<< /BBox [0 0 10 20] /Matrix [0 1 -1 0 0 0] >>",
                                         nullptr, 0, 0, 40, 10);
  // The matrix sends (x, y) to (-y, x), so the box covers x from -20 to 0 and y from 0 to 10.
  // Fitting that to 40 by 10 scales x by 2 and shifts it by 40, which combined with the rotation
  // gives 0 1 -2 0 40 0.
  EXPECT_NE(rotated.trace.find("updateCTM 0 1 -2 0 40 0 "), std::string::npos) << rotated.trace;

  const double red[3] = {1, 0, 0};
  const AnnotationBorderStyle underline(annotBorderUnderlined, 2, {}, red, 3);
  // A rectangle of zero width has nothing to fit the box to, so neither the appearance nor the
  // border is drawn.
  const Outcome flat = drawAnnotation("<< /BBox [0 0 10 20] >>", &underline, 100, 100, 100, 120);
  EXPECT_EQ(flat.trace, "");

  // Five numbers are no valid box. The failure also suppresses the border, though one was passed
  // in.
  const Outcome noStream = drawAnnotation("<< /BBox [0 0 1 1 5] >>", &underline, 10, 10, 50, 20);
  EXPECT_NE(noStream.reports.find("Bad form bounding box"), std::string::npos);
  EXPECT_EQ(noStream.trace, "");

  const Outcome underlined = drawAnnotation("<< /BBox [0 0 1 1] >>", &underline, 10, 10, 50, 20);
  // The border follows the last restoreState of the appearance; 13 is the length of that word with
  // its newline. Being outside the fitted frame, the border is traced in page coordinates.
  const std::string borderPart = underlined.trace.substr(underlined.trace.rfind("restoreState\n") + 13);
  EXPECT_EQ(borderPart,
            "strokeColorSpace DeviceRGB\nstrokeColor 1 0 0\nlineWidth 2\n"
            "stroke m 10 10 l 50 10 / DeviceRGB 1 0 0\n");

  const double gray[1] = {0.5};
  // The number of colour components selects the space: one gives DeviceGray here, three gave
  // DeviceRGB above. A dashed border strokes the closed rectangle, an underlined one just the
  // bottom edge.
  const AnnotationBorderStyle dashed(annotBorderDashed, 1, {3, 1}, gray, 1);
  const Outcome box = drawAnnotation("<< /BBox [0 0 1 1] >>", &dashed, 10, 10, 50, 20);
  EXPECT_NE(box.trace.find("strokeColor 0.5\nlineWidth 1\nlineDash [3 1] 0\n"
                           "stroke m 10 10 l 50 10 l 50 20 l 10 20 l 10 10 h / DeviceGray 0.5\n"),
            std::string::npos)
      << box.trace;
}

}  // namespace
