// Form widgets drawn through the interpreter agree with `mutool trace`: the
// fixtures are made by pikepdf (lectio/document/tests/form_fixture.py).
// - Stored appearances: the state AS names, the one state of an N without AS,
//   an N that is a stream, hidden and print-only widgets left out on screen.
// - Generated appearances: each widget's generated stream is installed as the
//   widget's appearance by pikepdf, and mutool's drawing of that file is
//   compared with Lectio drawing the original, which has no appearances: the
//   fitting onto the rectangle, the resources (DR fonts and the default font)
//   and the text placement must come out the same.
#include <gtest/gtest.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/ScopedObject.h"
#include "core/GString.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "document/InteractiveForm.h"
#include "document/PdfCatalog.h"
#include "document/PdfDocument.h"
#include "document/tests/ContentTraceComparison.h"

namespace {

namespace fs = std::filesystem;
constexpr double kTolerance = 0.01;

std::string fixtureScript() { return KEL_SOURCE_DIR "/lectio/document/tests/form_fixture.py"; }

bool runScript(const std::string& arguments) {
  return kel_test::RunCommand("/usr/bin/python3 " + fixtureScript() + " " + arguments).exitCode == 0;
}

contenttrace::Comparison comparePage(const std::string& ours, const std::string& judged) {
  const std::vector<contenttrace::PageTrace> traced = contenttrace::mutoolTrace(judged);
  EXPECT_EQ(traced.size(), 1u) << "mutool trace gave no page";
  if (traced.empty()) return contenttrace::Comparison{};
  GString name(ours.c_str());
  PdfDocument doc(&name, nullptr, nullptr);
  EXPECT_TRUE(doc.isOk());
  return contenttrace::compare(contenttrace::lectioTrace(&doc, 1), traced[0], kTolerance);
}

TEST(FormTrace, StoredAppearancesAgreeWithMutool) {
  contenttrace::ReaderSettings settings;
  kel_test::TempFolder folder("lectio-form-trace");
  const std::string file = (folder / "stored.pdf").string();
  ASSERT_TRUE(runScript("stored " + contenttrace::shellQuoted(file))) << "pikepdf could not write the fixture";
  const contenttrace::Comparison result = comparePage(file, file);
  EXPECT_TRUE(result.agree) << result.firstDifference;
  // One filled box per shown widget (16 of 18 are shown on screen), and their labels.
  EXPECT_GE(result.paths.compared, 16u);
  EXPECT_GE(result.text.compared, 60u);
}

// Writes the appearance Lectio generates for each field of original into a copy,
// installed, as the widgets' stored appearances (pikepdf does the writing).
void installGenerated(const std::string& original, const std::string& installed, const fs::path& streams) {
  fs::create_directories(streams);
  {
    GString name(original.c_str());
    PdfDocument doc(&name, nullptr, nullptr);
    ASSERT_TRUE(doc.isOk());
    InteractiveForm* form = doc.getCatalog()->getForm();
    ASSERT_NE(form, nullptr);
    for (int i = 0; i < form->getNumFields(); ++i) {
      InteractiveFormField* field = form->getField(i);
      ASSERT_TRUE(field->getFieldRef()->isRef());
      ScopedObject rect;
      ASSERT_TRUE(field->getFieldDict()->lookup("Rect", rect.out())->isArray());
      double box[4];
      for (int k = 0; k < 4; ++k) {
        ScopedObject number;
        box[k] = rect->getArray()->get(k, number.out())->getNum();
      }
      PdfObject resources;
      const std::string content =
          field->generateAppearance(field->getFieldDict(), box[2] - box[0], box[3] - box[1], &resources);
      resources.free();
      std::ofstream(streams / (std::to_string(field->getFieldRef()->getRefNum()) + ".txt"),
                    std::ios::binary)
          << content;
    }
  }
  ASSERT_TRUE(runScript("install " + contenttrace::shellQuoted(original) + " " +
                        contenttrace::shellQuoted(streams.string()) + " " +
                        contenttrace::shellQuoted(installed)));
}

TEST(FormTrace, GeneratedAppearancesAgreeWithMutool) {
  contenttrace::ReaderSettings settings;
  kel_test::TempFolder folder("lectio-form-generated");
  const std::string original = (folder / "generated.pdf").string();
  const std::string installed = (folder / "installed.pdf").string();
  ASSERT_TRUE(runScript("generated " + contenttrace::shellQuoted(original)));
  installGenerated(original, installed, folder / "streams");
  const contenttrace::Comparison result = comparePage(original, installed);
  EXPECT_TRUE(result.agree) << result.firstDifference;
  EXPECT_GE(result.paths.compared, 20u);
  EXPECT_GE(result.text.compared, 100u);
}

// Barcode fields described by the form's XFA data: the bars Lectio generates agree
// with mutool's drawing of them, and zxing-cpp reads the texts back from mutool's raster.
TEST(FormTrace, BarcodeFieldsDecodeToTheirValues) {
  contenttrace::ReaderSettings settings;
  kel_test::TempFolder folder("lectio-form-barcodes");
  const std::string original = (folder / "barcodes.pdf").string();
  const std::string installed = (folder / "installed.pdf").string();
  const std::string raster = (folder / "page.png").string();
  ASSERT_TRUE(runScript("barcodes " + contenttrace::shellQuoted(original)));
  installGenerated(original, installed, folder / "streams");
  const contenttrace::Comparison result = comparePage(original, installed);
  EXPECT_TRUE(result.agree) << result.firstDifference;
  EXPECT_GE(result.paths.compared, 50u);
  ASSERT_EQ(kel_test::RunCommand("mutool draw -q -r 144 -o " + contenttrace::shellQuoted(raster) + " " +
                                 contenttrace::shellQuoted(installed) + " 2>/dev/null")
                .exitCode,
            0);
  const std::string decoded =
      kel_test::RunCommand("/usr/bin/python3 " + fixtureScript() + " read-barcodes " +
                           contenttrace::shellQuoted(raster))
          .output;
  EXPECT_NE(decoded.find("Code39\tKEL-51\n"), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("Code128\tForm 51b\n"), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("PDF417\tPDF417 in a form field\n"), std::string::npos) << decoded;
}

}  // namespace
