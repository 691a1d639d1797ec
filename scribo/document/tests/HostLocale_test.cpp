// Form files written under a host's process locale (German decimal comma, Turkish dotless i)
// are byte-equal to the file written in C: one row per output, each run under every locale.
#include <gtest/gtest.h>

#include <kel_test/HostLocale.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "TestClock.h"
#include "TestSupport.h"
#include "document/Document.h"
#include "document/FormFields.h"
#include "document/Info.h"
#include "document/Pages.h"
#include "fonts/FontCidTrueType.h"

namespace {

using namespace Scribo;

const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Fractions in every channel make the number formatting visible: a decimal comma in any of them
// would change the bytes.
const TRgb kText{0.2, 0.4, 0.6};
const TRgb kHint{0.6, 0.7, 0.8};

// What a row needs to add its fields. It owns nothing and is valid only during one call of
// Written, whose document it refers to.
struct FormParts {
  CDocument& doc;
  CPage* page;
  CFontCidTrueType* font;
};

// The label names the case in reports; fill adds the fields to a fresh document. It runs again for
// each locale, so it must give the same result every time and keep no state.
struct Row {
  const char* output;
  std::function<void(FormParts&)> fill;
};

// Names the row in test reports.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.output;
}

const Row kRows[] = {
    {"text field placeholder scripts",
     [](FormParts& f) {
       CTextField* field = f.doc.CreateTextField();
       field->AddPageRect(f.page, 50, 800, 300, 780);
       field->SetPlaceHolderText(L"Name", kText, kHint);
     }},
    {"input filter scripts",
     [](FormParts& f) {
       CTextField* field = f.doc.CreateTextField();
       field->AddPageRect(f.page, 50, 800, 300, 780);
       field->SetPlaceHolderText(L"Digits", kText, kHint);
       TFieldFormat digits;
       digits.kind = 1;
       // The two letters whose case mapping differs in Turkish.
       digits.symbols = {'I', 'i'};
       field->SetFormat(&digits);
     }},
    {"combo box placeholder scripts",
     [](FormParts& f) {
       CChoiceField* pick = f.doc.CreateChoiceField();
       pick->AddPageRect(f.page, 50, 800, 300, 780);
       pick->AddOption(L"Red");
       pick->SetComboFlag(true);
       pick->SetPlaceHolderText(L"Pick", kText, kHint);
     }},
    {"text field default appearance and appearance stream",
     [](FormParts& f) {
       CTextField* field = f.doc.CreateTextField();
       field->AddPageRect(f.page, 50, 800, 300, 780);
       // Sizes and offsets here are fractional too, so both the default appearance and the stream
       // contain decimal points.
       field->SetDefaultAppearance(f.font, 10.5, kText);
       TGlyphRun run;
       // Dotted and dotless letters next to a number with a point, all passed as glyph codes.
       for (wchar_t c : std::wstring(L"Iı0.5"))
         run.codes.push_back(f.font->EncodeUnicode(c).value_or(0));
       field->SetTextAppearance(run, f.font, kText, 0.75, 10.5, 2.25, 6.5);
     }},
    {"check box appearance",
     [](FormParts& f) {
       CCheckBoxField* box = f.doc.CreateCheckBoxField();
       box->AddPageRect(f.page, 50, 800, 70, 780);
       const uint16_t check = f.font->EncodeUnicode(0x2713).value_or(0);
       // The unchecked state gets code 0 and no font, so only the check mark is supplied.
       box->SetAppearance(check, f.font, 0, nullptr, kText, 0.5, 12.5, 1.5, 2.5);
       box->SetValue(true);
     }},
};

class ScriboHostLocale : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kFont))
      GTEST_SKIP() << "needs " << kFont << " (fonts-dejavu-core)";
    // With a fixed clock, files written at different moments cannot differ by their time stamps.
    SetInfoClockForTests(&ScriboTest::FixedClock);
  }
  // The clock setting lives outside the fixture and would otherwise outlast this test.
  void TearDown() override { SetInfoClockForTests(nullptr); }

  // The bytes of a new one-page file with the row's fields.
  std::string Written() {
    // Each call starts from a new document, so nothing from the previous locale's run can leak
    // into the bytes compared.
    CDocument doc;
    EXPECT_TRUE(doc.CreateNew());
    CPage* page = doc.AddPage();
    CFontCidTrueType* font =
        doc.CreateCidTrueTypeFont(std::wstring(kFont, kFont + sizeof kFont - 1), 0);
    if (!page || !font) return "no page or font";
    FormParts parts{doc, page, font};
    GetParam().fill(parts);
    const std::string path = (dir / "form.pdf").string();
    EXPECT_TRUE(doc.SaveToFile(std::wstring(path.begin(), path.end())));
    // Read back at once, because the next call writes to the same path.
    return ScriboTest::ReadFile(path);
  }

  ScriboTest::ScratchDir dir;
};

TEST_P(ScriboHostLocale, WritesTheBytesItWritesInC) {
  // Written does everything from creating the document to saving it inside the callback, so each
  // step runs under the locale being tried.
  kel_test::ExpectSameUnderHostLocales([this] { return Written(); });
}

INSTANTIATE_TEST_SUITE_P(Outputs, ScriboHostLocale, ::testing::ValuesIn(kRows),
                         kel_test::RowName());

}  // namespace
