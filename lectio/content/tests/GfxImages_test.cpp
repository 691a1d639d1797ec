// Images through the interpreter: the checks that refuse an image, the
// classification into one device call, masks, optional content, the
// rendering intent of one image, and inline images read for real with their
// data consumed up to EI.
#include <gtest/gtest.h>

#include <kel_test/FileBytes.h>
#include <kel_test/TempFolder.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "content/GfxInterpreter.h"
#include "content/tests/RecordingOutputDev.h"
#include "content/tests/content_test_support.h"
#include "content/tests/interpreter_run.h"
#include "core/JPXStream2.h"
#include "core/MemStream.h"

namespace {

using contenttest::Case;
using contenttest::expectCase;
using contenttest::Objects;
using contenttest::Outcome;
using contenttest::run;
using contenttest::runWith;

// The unit square filled after an image, as a probe of where reading resumes. Its trace line can
// appear only if the data was consumed up to the right EI: stopping too early would leave image
// bytes to be read as operators, and running too far would swallow the fill.
const char kFill[] = "0 0 1 1 re f";
// What the recorder writes for that square: re becomes a move, three lines, a line back to the
// start and a close, painted in the initial colour, gray 0. The closing newline lets it be
// appended to an image's line.
const char kFilled[] = "fill m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h / DeviceGray 0\n";

TEST(GfxImages, InlineImagesAreReadAndTheirDataConsumed) {
  // The leading space ends the EI token. Without it EI and the first operand would run together as
  // EI0.
  const std::string after = std::string(" ") + kFill;
  const Case cases[] = {
      {"abbreviated keys and filters; the data holds EI without white space",
       "BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID 00112233445566778899aabbEI>" " EI" + after,
       std::string("image 2x2 bits 8 DeviceRGB inline box 0 99 1 100\n") + kFilled, ""},
      {"with a length, bytes that look like EI inside the data are data",
       "BI /W 3 /H 1 /G true /BPC 8 /CS /G /L 3 ID E\x49 EI" + after,
       std::string("image 3x1 bits 8 DeviceGray inline box 0 99 1 100\n") + kFilled, "*"},
      {"a negative length bounds nothing: the data is searched for its end",
       "BI /W 1 /H 1 /BPC 8 /CS /G /L -5 ID x EI" + after,
       std::string("image 1x1 bits 8 DeviceGray inline box 0 99 1 100\n") + kFilled, ""},
      {"a stencil mask, inverted by its decode array",
       "BI /W 8 /H 2 /IM true /D [1 0] ID \x0f\xf0 EI" + after,
       std::string("mask inverted 8x2 bits 1 inline box 0 99 1 100\n") + kFilled, ""},
      {"a key that is not a name is dropped, the image still read",
       "BI 5 /W 1 /H 1 /BPC 8 /CS /G ID x EI" + after,
       std::string("image 1x1 bits 8 DeviceGray inline box 0 99 1 100\n") + kFilled,
       "Inline image dictionary key must be a name object"},
      {"bad parameters: the data is read as content up to the EI operator",
       "BI /W 0 /H 1 /BPC 8 /CS /G ID EI" + after, kFilled,
       "Bad image parameters\nGot 'EI' operator"},
      {"the end of the content inside the dictionary", "BI /W 1 /H", "",
       "End of file in inline image"},
      {"an inline soft mask dictionary is not a stream: the image is drawn unmasked",
       "BI /W 1 /H 1 /BPC 8 /CS /G /SMask << /W 1 >> ID x EI" + after,
       std::string("image 1x1 bits 8 DeviceGray inline box 0 99 1 100\n") + kFilled, ""},
      {"data without any EI ends with the content",
       "BI /W 1 /H 1 /BPC 8 /CS /G ID " + std::string(10000, 'E'), "image 1x1 bits 8 DeviceGray inline box 0 99 1 100\n", ""},
  };
  for (const Case& c : cases) expectCase(c);
}

TEST(GfxImages, HiddenInlineImagesAreConsumedWithoutADeviceCall) {
  // Both images hold the letters EI in their data, so a plain search for EI would stop too soon.
  // The first needs 4*1 = 4 bytes: E, I, 1 and 2. The second has 9 bits in a row, rounded up to 2
  // bytes: E and I. Hidden images must therefore be measured in the same way as drawn ones.
  const Outcome r = run(std::string("/OC /Off BDC BI /W 4 /H 1 /BPC 8 /CS /G ID EI\x01\x02 EI "
                                    "BI /W 9 /H 1 /IM true ID EI EI EMC ") +
                            kFill,
                        "<< /Properties << /Off << /Hidden true >> >> >>");
  // The fill comes after EMC, so it is visible again. Empty reports matter as much as the trace:
  // an EI left behind would be reported as a stray operator.
  EXPECT_EQ(r.trace, kFilled);
  EXPECT_EQ(r.reports, "");
}

// Resources with image XObjects built from the rows: name, dictionary.
PdfObject* imageResources(Objects* objects,
                          std::initializer_list<std::pair<const char*, std::string>> images,
                          const char* extra = "") {
  PdfObject* xObjects = objects->parse("<< >>");
  for (const auto& image : images) {
    // 64 bytes are more than the largest image in these tables needs, 2*1*3 = 6, so no row depends
    // on what happens when data runs out.
    PdfObject* stream = objects->stream(image.second, std::string(64, '\x7f'));
    PdfObject copy;
    // The dictionary gets its own object and its own key string, apart from the stream object held
    // by objects and from the caller's literal.
    stream->copy(&copy);
    xObjects->getDict()->add(copyCString(image.first), &copy);
  }
  // The extra text lands beside XObject in the resource dictionary, which is where a row's named
  // colour space is looked up.
  return objects->dictWith(std::string("<< ") + extra + " >>", "XObject", xObjects);
}

// Left open on purpose: rows add a colour space, or none, and then close the dictionary. Closed
// without a colour space it describes an image that is refused.
const char kGray[] = "/Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 ";

// An accepted image gives exactly one line, and a refused one gives an empty trace and a report.
// The full trace is compared, so a second device call for the same image would fail the row.
TEST(GfxImages, ImageXObjectsAreClassifiedIntoOneDeviceCall) {
  struct Row {
    const char* name;
    std::string dict;
    std::string expected;
    std::string reports;  // one that must appear; empty: none at all
  };
  const std::string rgb = "/Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB ";
  const std::string smask = "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 ";
  // A colour key holds a low and a high bound for each component, so RGB takes six numbers, each
  // at most 255 with 8 bits. The bound 300 breaks that, and the image falls back to the plain call
  // with no report. Wrong image parameters are treated more strictly: nothing is drawn. CS0 shows
  // up in the trace as DeviceGray because the name is resolved through the resources.
  const Row rows[] = {
      {"plain, through a colour-space resource", std::string("<< ") + kGray + "/ColorSpace /CS0 >>",
       "image 2x1 bits 8 DeviceGray box 0 99 1 100\n", ""},
      {"a colour key within range", "<< " + rgb + "/Mask [0 10 0 10 0 10] >>",
       "image colourKey 2x1 bits 8 DeviceRGB box 0 99 1 100\n", ""},
      {"a colour key out of range draws without one, quietly", "<< " + rgb + "/Mask [0 0 300 300] >>",
       "image 2x1 bits 8 DeviceRGB box 0 99 1 100\n", ""},
      {"a stencil with bits 8 is refused", "<< /Subtype /Image /Width 2 /Height 1 /ImageMask true "
       "/BitsPerComponent 8 >>", "", "Bad image parameters"},
      {"width 0 is refused", "<< /Subtype /Image /Width 0 /Height 1 /BitsPerComponent 8 "
       "/ColorSpace /DeviceGray >>", "", "Bad image parameters"},
      {"a Pattern colour space is refused", std::string("<< ") + kGray + "/ColorSpace /Pattern >>",
       "", "Image with a Pattern color space"},
      {"no colour space at all is refused", std::string("<< ") + kGray + ">>", "",
       "Bad image parameters"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Objects objects;
    // The resources are built as objects, since a stream cannot be written inside the text of a
    // dictionary. CS0 is offered to each row, though only the first one names it.
    PdfObject* res = imageResources(&objects, {{"Im", row.dict}},
                                    "/ColorSpace << /CS0 /DeviceGray >>");
    const Outcome r = runWith("/Im Do", res, nullptr);
    EXPECT_EQ(r.trace, row.expected);
    contenttest::expectReport(r, row.reports);
  }
}

// The image stays the same while the mask varies, so a change in the trace comes from the mask
// alone. A usable mask changes the device call and adds an indented line with the mask's own size;
// an unusable one takes the whole image with it.
TEST(GfxImages, SoftMasksAndStencilMasks) {
  const std::string rgb =
      "<< /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>";
  struct Row {
    const char* name;
    const char* key;
    std::string maskDict;
    std::string expected;
    std::string reports;
  };
  // A matte needs one number for each component of the image, three for RGB, so [0 0] is dropped
  // with a report while the mask itself still applies. The stencil is 3x2 over a 2x1 image: the
  // two sizes need not agree.
  const Row rows[] = {
      {"a grey soft mask", "SMask",
       "<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>",
       "softMasked 2x1 bits 8 DeviceRGB box 0 99 1 100\n  softMask 2x1\n", ""},
      {"a soft mask with a matte colour", "SMask",
       "<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Matte [0 0 0] >>",
       "softMasked 2x1 bits 8 DeviceRGB box 0 99 1 100\n  softMask 2x1 matte\n", ""},
      {"a matte of the wrong length is dropped", "SMask",
       "<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Matte [0 0] >>",
       "softMasked 2x1 bits 8 DeviceRGB box 0 99 1 100\n  softMask 2x1\n",
       "Invalid Matte entry in soft mask"},
      {"an RGB soft mask refuses the image", "SMask",
       "<< /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>", "",
       "Bad image parameters"},
      {"a soft mask without a colour space refuses the image", "SMask",
       "<< /Width 2 /Height 1 /BitsPerComponent 8 >>", "", "Bad image parameters"},
      {"a stencil mask", "Mask", "<< /Width 3 /Height 2 /ImageMask true >>",
       "masked 2x1 bits 8 DeviceRGB box 0 99 1 100\n  mask 3x2\n", ""},
      {"a mask stream that is no stencil refuses the image", "Mask",
       "<< /Width 3 /Height 2 >>", "", "Bad image parameters"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Objects objects;
    // Eight bytes cover each mask here: the RGB one needs 2*1*3 = 6, and the 3x2 stencil needs one
    // byte for each of its two rows.
    PdfObject* mask = objects.stream(row.maskDict, std::string(8, '\x7f'));
    // The six letters are the 2*1*3 bytes of the RGB image. The mask has to exist first, because
    // it becomes an entry of the image's dictionary.
    PdfObject* image = objects.streamOver(objects.dictWith(rgb, row.key, mask), "abcdef");
    PdfObject* res = objects.dictWith("<< >>", "XObject", objects.dictWith("<< >>", "Im", image));
    const Outcome r = runWith("/Im Do", res, nullptr);
    EXPECT_EQ(r.trace, row.expected);
    contenttest::expectReport(r, row.reports);
  }
}

TEST(GfxImages, HiddenXObjectsAndOneImagesIntent) {
  Objects objects;
  PdfObject* res = imageResources(
      &objects, {{"Hidden", std::string("<< ") + kGray + "/ColorSpace /DeviceGray /OC << /Hidden true >> >>"},
                 {"Sat", std::string("<< ") + kGray + "/ColorSpace /DeviceGray /Intent /Saturation >>"}});
  // The hidden image leaves no line. The second sets intent 2 for itself and puts back 1, the
  // value in force before it. The last line of the trace comes from the ri operator, which reaches
  // the device although the value is already 1.
  const Outcome r = runWith("/Hidden Do /Sat Do /RelativeColorimetric ri", res, nullptr);
  EXPECT_EQ(r.trace,
            "renderingIntent 2\nimage 2x1 bits 8 DeviceGray box 0 99 1 100\nrenderingIntent 1\n"
            "renderingIntent 1\n");
  EXPECT_EQ(r.reports, "");
}

TEST(GfxImages, StencilWithAPatternFillSetsASoftMaskAndFillsTheUnitSquare) {
  // The stencil has 4 bits in a row, so one byte for each of 4 rows. The cs operator selects the
  // Pattern space but no scn names a pattern, so neither the stencil's square nor the later re f
  // paints anything. What remains in the trace is the save and restore pair with the soft mask set
  // inside it.
  const Outcome r =
      run("/Pattern cs BI /W 4 /H 4 /IM true ID \x01\x02\x03\x04 EI 0 0 1 1 re f",
          "<< /ColorSpace << >> >>");
  EXPECT_EQ(r.trace,
            "fillColorSpace Pattern\nfillColor\nsaveState\nsetSoftMaskFromImageMask\n"
            "restoreState\n");
}

// Past the cap on the content's saved states the interpreter's own pair around a pattern
// stencil still balances, so the soft mask it sets ends with it.
TEST(GfxImages, StencilWithAPatternFillRestoresPastTheSaveCap) {
  std::string saves;
  // The last five q are beyond the cap and are refused, so the stencil is met with the content's
  // saves already used up.
  for (int i = 0; i < GfxInterpreter::maxSaveDepth + 5; ++i) saves += "q ";
  const Outcome r = run(saves + "/Pattern cs BI /W 4 /H 4 /IM true ID \x01\x02\x03\x04 EI 0 0 1 1 re f",
                        "<< /ColorSpace << >> >>");
  // The trace is searched and not compared whole, because the accepted q operators put their own
  // saveState lines around this part. On failure only the last 400 characters are shown; the size
  // test keeps the unsigned subtraction from wrapping on a short trace.
  EXPECT_NE(r.trace.find("fillColorSpace Pattern\nfillColor\nsaveState\nsetSoftMaskFromImageMask\n"
                         "restoreState\n"),
            std::string::npos)
      << r.trace.substr(r.trace.size() > 400 ? r.trace.size() - 400 : 0);
}

// A JPEG 2000 image with its opacity in the data (SMaskInData 1) is drawn with that
// opacity as soft mask; without SMaskInData the opacity is not used.
TEST(GfxImages, JpegTwoThousandOpacityInTheDataBecomesTheSoftMask) {
  kel_test::TempFolder dir;
  std::string pam = "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  // Pixel i has the samples 10i, 20i, 30i and opacity 40i, so the largest is 200 and fits MAXVAL.
  // The braces build a string of four characters, which keeps the zero bytes of pixel 0.
  for (int i = 0; i < 6; ++i) pam += std::string{char(10 * i), char(20 * i), char(30 * i), char(40 * i)};
  const std::string folder = dir.Path().string();
  // The stream is a temporary: it is closed at the end of this statement, so the file is complete
  // before the encoder reads it.
  std::ofstream(folder + "/in.pam", std::ios::binary) << pam;
  // The test needs the opj_compress tool and stops here if it fails, since there would be nothing
  // to decode. One resolution is requested because the picture is only 3 by 2.
  ASSERT_EQ(std::system(("opj_compress -i " + folder + "/in.pam -o " + folder +
                         "/a.jp2 -n 1 > /dev/null").c_str()),
            0);
  const std::string coded = kel_test::ReadBytes(folder + "/a.jp2");
  // The coded bytes are the same in both rounds and only SMaskInData differs. The dictionary gives
  // neither a colour space nor a bit depth, so the 8 bits and DeviceRGB in the trace come from the
  // JPEG 2000 data.
  for (const char* inData : {"1", "0"}) {
    SCOPED_TRACE(inData);
    Objects objects;
    PdfObject dict;
    objects.parse(std::string("<< /Subtype /Image /Width 3 /Height 2 /SMaskInData ") + inData +
                  " >>")
        ->copy(&dict);
    ScopedObject image;
    image.out()->initStream(new JPXStream2(
        new MemStream(coded.data(), 0, static_cast<unsigned>(coded.size()), &dict)));
    PdfObject* res =
        objects.dictWith("<< >>", "XObject", objects.dictWith("<< >>", "Im", image.get()));
    const Outcome r = runWith("/Im Do", res, nullptr);
    // The text is compared as a string because comparing the pointers would compare addresses. The
    // soft mask has the size of the image, as both come from the same pixels.
    EXPECT_EQ(r.trace, std::string(inData) == "1"
                           ? "softMasked 3x2 bits 8 DeviceRGB box 0 99 1 100\n  softMask 3x2\n"
                           : "image 3x2 bits 8 DeviceRGB box 0 99 1 100\n");
  }
}

}  // namespace
