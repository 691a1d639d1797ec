// Form fields through the renderer, read back by pikepdf and drawn by mutool.
#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>

#include <memory>
#include <string>

#include "RendererFixture.h"
#include "fonts/tests/FontPaths.h"
#include "pictor/FormFieldInfo.h"
#include "pictor/Fonts.h"
#include "scribo/PdfRenderer.h"

namespace {

using FontTest::DEJAVU;
using FontTest::Wide;

CFormFieldInfo Field(int kind, double y, const std::wstring& value) {
  CFormFieldInfo info;
  info.kind = kind;
  info.x = 10;
  info.y = y;
  info.w = 50;
  info.h = 8;
  info.baseline = 6;
  info.value = value;
  return info;
}

TEST(PdfRendererFields, KindsNamesAndValuesReadBack) {
  NSFonts::IApplicationFonts* fonts = NSFonts::NSApplicationFontsWorker::Create();
  std::unique_ptr<ScriboTest::RendererFixture> owned(new ScriboTest::RendererFixture(fonts));
  ScriboTest::RendererFixture& fixture = *owned;
  CPdfRenderer& r = fixture.renderer;
  r.NewPage();
  r.put_Width(210);
  r.put_Height(297);
  r.put_FontPath(Wide(DEJAVU));
  r.put_FontSize(12);

  CFormFieldInfo text = Field(1, 10, L"Hello \"there\"");
  text.alignment = 0;
  text.hintText = L"Type here";
  text.formatKind = 4;
  text.formatPattern = L"^H\"";
  EXPECT_EQ(r.AddFormField(text), 0);
  CFormFieldInfo comb = Field(1, 20, L"12");
  comb.comb = true;
  comb.maxLength = 5;
  comb.alignment = 0;
  EXPECT_EQ(r.AddFormField(comb), 0);
  CFormFieldInfo choice = Field(2, 30, L"Green");
  choice.options = {L"Red", L"Green", L"Blue", L"Green"};
  choice.name = L"Colour";
  EXPECT_EQ(r.AddFormField(choice), 0);
  CFormFieldInfo box = Field(3, 40, L"");
  box.on = true;
  box.onSymbol = 'X';
  EXPECT_EQ(r.AddFormField(box), 0);
  for (int i = 0; i < 2; ++i) {
    CFormFieldInfo button = Field(3, 50 + 10 * i, L"");
    button.groupName = L"Size";
    button.on = i == 1;
    EXPECT_EQ(r.AddFormField(button), 0);
  }
  // An empty value answers 1, but the field keeps its widget and name.
  EXPECT_EQ(r.AddFormField(Field(1, 70, L"")), 1);
  EXPECT_EQ(r.AddFormField(Field(9, 80, L"x")), 1);

  const std::string path = fixture.SavedPath();
  const auto check = kel_test::RunCommand("qpdf --check " + path + " 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const auto tree = kel_test::RunCommand(std::string("/usr/bin/python3 ") + KEL_SOURCE_DIR +
                                         "/scribo/document/tests/fields_dump.py " + path +
                                         " tree 2>&1");
  ASSERT_EQ(tree.exitCode, 0) << tree.output;
  const std::string da = "0.000000 0.000000 0.000000 rg /F1 12.000000 Tf";
  EXPECT_EQ(tree.output,
            "F1|bytes|/Tx|0|Hello \"there\"|bytes|-|-|" + da + "|2|-|-|-|page1|stream\n"
            "F2|bytes|/Tx|29360128|12|bytes|-|-|" + da + "|2|5|-|-|page1|stream\n"
            "Colour|bytes|/Ch|131072|Green|bytes|[Red,Green,Blue,Green]|[3]|" + da +
                "|-|-|-|-|page1|stream\n"
            "F3|bytes|/Btn|0|/Yes|-|-|-|0.000000 0.000000 0.000000 rg /F1 0 Tf|-|-|/Yes|-|page1|"
            "<</Off,/Yes>>\n"
            "Size|bytes|/Btn|49152|-|-|-|-|-|-|-|-|-|-|-\n"
            "  (kid)|-|/Btn|49152|/Off|-|-|-|0.000000 0.000000 0.000000 rg /F1 0 Tf|-|-|/Off|-|"
            "page1|<</Choice1,/Off>>\n"
            "  (kid)|-|/Btn|49152|/Choice2|-|-|-|0.000000 0.000000 0.000000 rg /F1 0 Tf|-|-|"
            "/Choice2|-|page1|<</Choice2,/Off>>\n"
            "F4|bytes|/Tx|0|-|-|-|-|" + da + "|-|-|-|-|page1|stream\n");
  const auto scripts = kel_test::RunCommand(std::string("/usr/bin/python3 ") + KEL_SOURCE_DIR +
                                            "/scribo/document/tests/fields_dump.py " + path +
                                            " scripts 2>&1");
  ASSERT_EQ(scripts.exitCode, 0) << scripts.output;
  // Placeholder scripts and the filter's validate script on F1 only.
  EXPECT_NE(scripts.output.find("{\"F1\": {\"Bl\": "), std::string::npos) << scripts.output;
  EXPECT_NE(scripts.output.find("var r=new RegExp(\\\"^H\\\\\\\"\\\");"),
            std::string::npos)
      << scripts.output;
  const auto shown = kel_test::RunCommand("mutool draw -q -F txt -o - " + path + " 1 2>&1");
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  for (const char* value : {"Hello \"there\"", "Green", "X"})
    EXPECT_NE(shown.output.find(value), std::string::npos) << value << " in\n" << shown.output;
  owned.reset();
  fonts->Release();
}

}  // namespace
