/*
 * Checks two parsers through the public CEF calls: command lines, read from a string or built by
 * appending switches, and CSS colours. The colour tests first compare a table of texts with exact
 * results, then run a few texts under several host locales and require the same outcome from each.
 */
#include <cef/cef_command_line.h>
#include <cef/cef_parser.h>

#include <gtest/gtest.h>
#include <kel_test/HostLocale.h>

#include <string>

namespace {

TEST(CommandLine, ReadsSwitchesValuesAndArguments) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  // The quotes keep the space inside the program path, --a=b=c splits at its first equals sign,
  // and a bare -- ends the switches, so --not-a-switch becomes the second argument after arg1.
  line->InitFromString(
      L"\"C:\\Program Files\\app.exe\" --type=renderer --a=b=c -single --empty= arg1 -- "
      L"--not-a-switch");
  EXPECT_EQ(line->GetProgram(), CefString(L"C:\\Program Files\\app.exe"));
  EXPECT_EQ(line->GetSwitchValue("type"), CefString("renderer"));
  EXPECT_EQ(line->GetSwitchValue("a"), CefString("b=c"));
  EXPECT_TRUE(line->HasSwitch("single"));
  EXPECT_TRUE(line->HasSwitch("--empty"));
  EXPECT_EQ(line->GetSwitchValue("empty"), CefString(""));
  EXPECT_FALSE(line->HasSwitch("not-a-switch"));
  CefCommandLine::ArgumentList args;
  line->GetArguments(args);
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[1], CefString("--not-a-switch"));

  // The rebuilt string must still mark where switches end, or --not-a-switch would come back as a
  // switch and leave one argument.
  CefRefPtr<CefCommandLine> again = CefCommandLine::CreateCommandLine();
  again->InitFromString(line->GetCommandLineString());
  EXPECT_EQ(again->GetSwitchValue("a"), CefString("b=c"));
  // args still holds the two entries of the first call, so appending to it would give 4.
  again->GetArguments(args);
  EXPECT_EQ(args.size(), 2u);
}

TEST(CommandLine, AppendedSwitchesKeepOneEntryPerName) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  line->AppendSwitch("--disable-gpu");
  line->AppendSwitchWithValue("--force-color-profile", "srgb");
  // Names match with or without their dashes, so this replaces srgb with p3 and the map stays at
  // two entries.
  line->AppendSwitchWithValue("force-color-profile", "p3");
  CefCommandLine::SwitchMap switches;
  line->GetSwitches(switches);
  EXPECT_EQ(switches.size(), 2u);
  EXPECT_EQ(line->GetSwitchValue("force-color-profile"), CefString("p3"));
  EXPECT_TRUE(line->HasSwitch("disable-gpu"));
}

TEST(CssColor, ParsesTheCommonForms) {
  struct Case {
    const char* text;
    bool strict;
    bool ok;
    // Alpha is the top byte, then red, green and blue: rgb(1e2,0,0) is red 100, or 0x64, with full
    // alpha, hence 0xFF640000.
    cef_color_t color;
  } cases[] = {
      {"#fff", true, true, 0xFFFFFFFF},
      {"#102030", true, true, 0xFF102030},
      {" #ABCDEF ", false, true, 0xFFABCDEF},
      {"rgb(1,2,3)", true, true, 0xFF010203},
      {"rgba(0, 0, 255, 0)", true, true, 0x000000FF},
      {"white", true, true, 0xFFFFFFFF},
      {"#12", true, false, 0},
      {"rgb(1,2)", true, false, 0},
      {"rgb(300,0,0)", true, false, 0},
      {"nonsense", false, false, 0},
      // Numbers that are not numbers, refused as a browser does.
      {"rgb(nan,0,0)", true, false, 0},
      {"rgb(NaN, 0, 0)", false, false, 0},
      {"rgba(1,2,3,NaN)", true, false, 0},
      {"rgba(1,2,3,-nan)", true, false, 0},
      {"rgb(0x10,0x20,0x30)", true, false, 0},
      {"rgb(inf,0,0)", true, false, 0},
      {"rgba(1,2,3,infinity)", false, false, 0},
      {"rgb(1e999,0,0)", true, false, 0},
      {"rgb(1e2,0,0)", true, true, 0xFF640000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A marker no row expects: a refused text must leave it untouched.
    cef_color_t color = 0x12345678;
    EXPECT_EQ(CefParseCSSColor(c.text, c.strict, color), c.ok);
    EXPECT_EQ(color, c.ok ? c.color : 0x12345678u);
  }
}

// A host's locale reads "0.5" only up to the point and folds I to dotless i; colours do not.
TEST(CssColor, ParsesAsInCUnderEveryHostLocale) {
  kel_test::ExpectSameUnderHostLocales([] {
    std::string out;
    for (const char* text : {"rgba(10, 20, 30, 0.5)", " WHITE ", "Silver", "rgb(1.5,2,3)"}) {
      cef_color_t color = 0;
      const bool ok = CefParseCSSColor(text, false, color);
      // Records the verdict beside the number, so a locale that changes either one changes the
      // string; opaque white adds "1:4294967295 ".
      out += std::to_string(ok) + ":" + std::to_string(color) + " ";
    }
    return out;
  });
}

}  // namespace
