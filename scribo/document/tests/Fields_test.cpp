// Form fields judged by outside tools: pikepdf reads the field tree back, mutool draws the
// appearance streams, node runs the field scripts and qpdf checks every file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "document/Document.h"
#include "document/FormFields.h"
#include "document/Pages.h"
#include "fonts/FontCidTrueType.h"
#include "objects/Objects.h"

namespace {

using namespace Scribo;
using ScriboTest::RunTool;

// sizeof counts the terminating NUL, which is why uses of this array as a range end at sizeof
// kFont - 1. The path is plain ASCII, so widening it one char at a time gives the right wide
// string.
const char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const TRgb kBlack{0, 0, 0};
const TRgb kGrey{0.5, 0.5, 0.5};
// Quotes, a backslash, a closing script tag and an attempt to end the string literal.
const wchar_t kHostile[] = L"Zo\u00eb \"q\" \\ </script> \"); ran = 1; (\"";

// The string ends in a space, so callers append the PDF path directly, then a space and the mode
// word, "tree" or "scripts".
std::string DumpTool() {
  return std::string("/usr/bin/python3 ") + KEL_SOURCE_DIR + "/scribo/document/tests/fields_dump.py ";
}

// Gives one code per wchar_t in text order. A character the font cannot encode becomes code 0
// instead of being dropped, so the run keeps the length of the text.
TGlyphRun Glyphs(CFontCidTrueType* font, const std::wstring& text) {
  TGlyphRun run;
  for (wchar_t c : text)
    run.codes.push_back(font->EncodeUnicode(static_cast<uint32_t>(c)).value_or(0));
  return run;
}

// Each test gets its own empty document with one page and one embedded font. The page and font
// pointers come from doc and are only borrowed here. Tests fill the document first and then call
// Save or Pikepdf, because the outside tools see nothing but the written file.
class FormFields : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed ASSERT in SetUp keeps the test body from running, so the bodies use page
    // and font without testing them again.
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "needs " << kFont << " (fonts-dejavu-core)";
    ASSERT_TRUE(doc.CreateNew());
    page = doc.AddPage();
    ASSERT_NE(page, nullptr);
    font = doc.CreateCidTrueTypeFont(L"" + std::wstring(kFont, kFont + sizeof kFont - 1), 0);
    ASSERT_NE(font, nullptr);
  }

  // A one-line text appearance of the value at 12 points.
  void ShowText(CFieldBase* field, const std::wstring& value) {
    field->SetDefaultAppearance(font, 12, kBlack);
    field->SetTextAppearance(Glyphs(font, value), font, kBlack, 1, 12, 2, 6);
  }

  // Uses EXPECT because ASSERT needs a function returning void. The path therefore comes back even
  // after a failed check, and the caller's own tool then reports on the same file. Every call
  // writes the same name in the scratch directory, so a second save replaces the first.
  std::string Save() {
    const auto path = (dir / "fields.pdf").string();
    EXPECT_TRUE(doc.SaveToFile(std::wstring(path.begin(), path.end())));
    const auto check = RunTool("qpdf --check " + path);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    return path;
  }

  // Saves and answers what the pikepdf script prints about the file, opened as `pdf`.
  std::string Pikepdf(const std::string& script) {
    // The script travels to the shell inside single quotes, so it must hold no single quote
    // itself; Python strings in it use double quotes. It follows the prelude's newline directly,
    // so its statements start at column 0.
    const std::string path = Save();
    const auto out = RunTool("/usr/bin/python3 -c 'import pikepdf,sys,collections\n"
                             "pdf = pikepdf.open(sys.argv[1])\n" + script + "' " + path);
    EXPECT_EQ(out.exitCode, 0) << out.output;
    return out.output;
  }

  // Declared before doc, so it is destroyed after it: members go in reverse order of declaration.
  ScriboTest::ScratchDir dir;
  CDocument doc;
  CPage* page = nullptr;
  CFontCidTrueType* font = nullptr;
};

TEST_F(FormFields, EveryKindReadsBackWithItsTreeFlagsAndValues) {
  CTextField* name = doc.CreateTextField();
  name->AddPageRect(page, 50, 800, 300, 780);
  name->SetAlign(1);
  name->SetFieldBorder(0, {0, 0, 1}, 1, 0, 0, 0);
  name->SetFieldBackground({1, 1, 0.8});
  name->SetRequiredFlag(true);
  name->SetFieldHint(L"Your name");
  name->SetMaxLen(40);
  // The same text goes in twice: here as the stored value, which the tree dump reads, and in
  // ShowText as drawn glyphs, which mutool reads. Neither check alone would notice the other copy
  // going wrong.
  name->SetTextValue(kHostile);
  ShowText(name, kHostile);
  name->SetFieldName(std::wstring(L"\u0418\u043c\u044f"));

  CTextField* pin = doc.CreateTextField();
  pin->AddPageRect(page, 50, 760, 150, 740);
  // Comb cells divide the field by its maximum length, so the comb flag needs this limit. The two
  // flags set below read back as 25165824, which is 16777216 (1 << 24, comb) plus 8388608 (1 <<
  // 23, no scrolling).
  pin->SetMaxLen(5);
  pin->SetCombFlag(true);
  pin->SetDoNotScrollFlag(true);
  pin->SetFieldBorder(1, kBlack, 2.5, 3, 2, 1);
  pin->SetTextValue(L"12");
  ShowText(pin, L"12");
  pin->SetFieldName(std::wstring(L"Pin"));

  CTextField* empty = doc.CreateTextField();
  empty->AddPageRect(page, 50, 720, 150, 700);
  // Auto fit shows up in the default appearance as a font size of 0, although ShowText passes 12.
  // The empty value must still produce an appearance stream but no value entry.
  empty->SetAutoFit(true);
  ShowText(empty, L"");
  empty->SetFieldName(std::wstring(L"Empty"));

  CChoiceField* colour = doc.CreateChoiceField();
  colour->AddPageRect(page, 50, 680, 150, 660);
  // "Green" is listed twice on purpose. The text value alone cannot tell the two apart, so index
  // 3, set below, must survive as [3] and not fall back to the first match at 1.
  for (const wchar_t* option : {L"Red", L"Green", L"Blue", L"Green"}) colour->AddOption(option);
  colour->SetComboFlag(true);
  colour->SetTextValue(L"Green");
  colour->SetSelectedIndex(3);
  ShowText(colour, L"Green");
  colour->SetFieldName(std::wstring(L"Colour"));

  CCheckBoxField* agree = doc.CreateCheckBoxField();
  agree->AddPageRect(page, 50, 640, 64, 626);
  agree->SetValue(true);
  // The first glyph is for the checked state and the second for the unchecked one. Both are
  // written, as /Yes and /Off, but the box is on, so the page text shows the X.
  agree->SetAppearance(font->EncodeUnicode(L'X').value_or(0), font,
                       font->EncodeUnicode(L'O').value_or(0), font, kBlack, 1, 12, 2, 2);
  agree->SetFieldName(std::wstring(L"Agree"));

  CRadioGroupField* size = doc.CreateRadioGroupField(L"Size");
  for (int i = 0; i < 3; ++i) {
    // Asking again for a group name must return the existing group, even after kids were added to
    // it. A second object would split the buttons into separate groups.
    CRadioGroupField* same = doc.CreateRadioGroupField(L"Size");
    ASSERT_EQ(same, size);
    CCheckBoxField* button = size->CreateKid();
    button->AddPageRect(page, 50 + 20 * i, 610, 64 + 20 * i, 596);
    // Only the middle button is on, so the second kid reads back as /Choice2 and its neighbours as
    // /Off.
    button->SetValue(i == 1);
  }

  for (int i = 0; i < 3; ++i) {
    CTextField* copy = doc.CreateTextField();
    copy->AddPageRect(page, 200, 560 - 30 * i, 300, 540 - 30 * i);
    // Only the first copy has a limit of its own. Once the three share a name, the limit belongs
    // to the common parent, so the dump shows 8 on the parent and on each kid, including the two
    // that passed 0.
    copy->SetMaxLen(i == 0 ? 8 : 0);
    copy->SetTextValue(L"same");
    ShowText(copy, L"same");
    copy->SetFieldName(std::wstring(L"Dup"));
  }

  const std::string pdf = Save();
  const auto tree = RunTool(DumpTool() + pdf + " tree");
  ASSERT_EQ(tree.exitCode, 0) << tree.output;
  // The narrow twin of kHostile, compared with the tools' output byte for byte. The two literals
  // must be changed together.
  const std::string hostile = "Zo\u00eb \"q\" \\ </script> \"); ran = 1; (\"";
  const std::string da = "0.000000 0.000000 0.000000 rg /F1 12.000000 Tf";
  // Each line is one field with its columns split by bars, a dash where there is nothing to show,
  // and kids indented below their parent. Names and values with a non-ASCII letter read back as
  // utf16, the plain ones as bytes. Flag 2 is "required", 131072 (1 << 17) is the combo box, and
  // 49152 is 32768 + 16384, radio plus no toggling off.
  const std::string expected =
      "\u0418\u043c\u044f|utf16|/Tx|2|" + hostile + "|utf16|-|-|" + da +
      "|1|40|-|Your name|page1|stream\n"
      "Pin|bytes|/Tx|25165824|12|bytes|-|-|" + da + "|-|5|-|-|page1|stream\n"
      "Empty|bytes|/Tx|0|-|-|-|-|0.000000 0.000000 0.000000 rg /F1 0.000000 Tf|-|-|-|-|page1|"
      "stream\n"
      "Colour|bytes|/Ch|131072|Green|bytes|[Red,Green,Blue,Green]|[3]|" + da +
      "|-|-|-|-|page1|stream\n"
      "Agree|bytes|/Btn|0|/Yes|-|-|-|0.000000 0.000000 0.000000 rg /F1 0 Tf|-|-|/Yes|-|page1|"
      "<</Off,/Yes>>\n"
      "Size|bytes|/Btn|49152|-|-|-|-|-|-|-|-|-|-|-\n"
      "  (kid)|-|/Btn|49152|/Off|-|-|-|-|-|-|/Off|-|page1|-\n"
      "  (kid)|-|/Btn|49152|/Choice2|-|-|-|-|-|-|/Choice2|-|page1|-\n"
      "  (kid)|-|/Btn|49152|/Off|-|-|-|-|-|-|/Off|-|page1|-\n"
      "Dup|bytes|/Tx|0|-|-|-|-|-|-|8|-|-|-|-\n"
      "  (kid)|-|/Tx|0|same|bytes|-|-|" + da + "|-|8|-|-|page1|stream\n"
      "  (kid)|-|/Tx|0|same|bytes|-|-|" + da + "|-|8|-|-|page1|stream\n"
      "  (kid)|-|/Tx|0|same|bytes|-|-|" + da + "|-|8|-|-|page1|stream\n";
  EXPECT_EQ(tree.output, expected);

  // The appearance streams carry the values: mutool draws them as the page's text.
  const auto text = RunTool("mutool draw -q -F txt -o - " + pdf + " 1");
  ASSERT_EQ(text.exitCode, 0) << text.output;
  // The tree dump shows only that a stream exists; this shows that its glyphs map back to the
  // right characters. The empty field has nothing to look for.
  for (const std::string& shown : {hostile, std::string("12"), std::string("Green"),
                                   std::string("X"), std::string("same")}) {
    EXPECT_NE(text.output.find(shown), std::string::npos) << shown << " in\n" << text.output;
  }
}

TEST_F(FormFields, ScriptsRunUnderNodeAndKeepHostileValuesAsData) {
  // As a regular expression this is ^a"b\d$. The quote and the backslash both have to be escaped
  // when the pattern is put into a script, or the script breaks or matches something else.
  const std::wstring pattern = L"^a\"b\\d$";
  CTextField* hint = doc.CreateTextField();
  hint->AddPageRect(page, 50, 800, 300, 780);
  hint->SetTextValue(kHostile);
  // The hostile text is now the placeholder too, so it has to appear inside the script source. If
  // it closed its string literal there, the assignment in it would run and set ran; the expected
  // output wants ran undefined.
  hint->SetPlaceHolderText(kHostile, kBlack, kGrey);
  TFieldFormat none;
  hint->SetFormat(&none);
  hint->SetFieldName(std::wstring(L"Hint"));

  // Filtered fields: name, kind, allowed symbols, pattern.
  const struct {
    const wchar_t* name;
    int32_t kind;
    std::vector<int32_t> symbols;
    std::wstring pattern;
  } filters[] = {
      {L"Regex", 4, {}, pattern},
      {L"Digits", 1, {}, L""},
      {L"Symbols", 0, {'a', 'b'}, L""},
      {L"Phone", 3, {}, kHostile},
  };
  // Each field is 20 high and top drops by 30, leaving a gap of 10. After the four filters top is
  // 640, where the combo box goes.
  double top = 760;
  for (const auto& filter : filters) {
    CTextField* field = doc.CreateTextField();
    field->AddPageRect(page, 50, top, 300, top - 20);
    top -= 30;
    // This placeholder does not match the pattern itself, because of its leading "e.g. ". The
    // script must accept it all the same while it is showing, which the "regex while placeholder
    // shows" line checks.
    if (filter.kind == 4) field->SetPlaceHolderText(L"e.g. a\"b1", kBlack, kGrey);
    // Made afresh in each pass, so no symbols or pattern carry over from the row before.
    TFieldFormat format;
    format.kind = filter.kind;
    format.symbols = filter.symbols;
    format.pattern = filter.pattern;
    field->SetFormat(&format);
    field->SetFieldName(std::wstring(filter.name));
  }

  CChoiceField* pick = doc.CreateChoiceField();
  pick->AddPageRect(page, 50, top, 300, top - 20);
  pick->AddOption(L"Red");
  pick->SetComboFlag(true);
  pick->SetTextValue(L"Red");
  pick->SetPlaceHolderText(kHostile, kBlack, kGrey);
  pick->SetFieldName(std::wstring(L"Pick"));

  const std::string pdf = Save();
  // The shell sends the dump into a file, which the node script then reads by path. This keeps the
  // hostile text in the scripts away from another round of shell quoting.
  const auto scripts = RunTool(DumpTool() + pdf + " scripts > " + (dir / "scripts.json").string());
  ASSERT_EQ(scripts.exitCode, 0) << scripts.output;
  const std::string hostile = "Zo\u00eb \"q\" \\ </script> \"); ran = 1; (\"";
  // Wraps a string as one shell argument. Inside single quotes the shell leaves double quotes and
  // backslashes alone; a single quote has to close the quoting, be escaped and reopen it, so it's
  // becomes 'it'\''s'.
  const auto quoted = [](const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  };
  const auto run = RunTool("node " + std::string(KEL_SOURCE_DIR) +
                           "/scribo/document/tests/field_scripts_check.js " +
                           (dir / "scripts.json").string() + " " + quoted(hostile) + " " +
                           quoted("^a\"b\\d$"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Each filter is tried with input it takes and input it refuses: a"b1 has the digit the pattern
  // wants and a"b lacks it, while abba stays within the symbols a and b and abc does not. Colours
  // turn to 0.5 grey when the placeholder shows and to black for real text.
  EXPECT_EQ(run.output,
            "blur empty value: " + hostile +
                "\n"
                "blur empty colour: RGB 0.5 0.5 0.5\n"
                "blur ran injected code: undefined\n"
                "focus on placeholder clears: \"\"\n"
                "focus colour: RGB 0 0 0\n"
                "focus on real text keeps it: true\n"
                "regex \"a\\\"b1\": true\n"
                "regex \"a\\\"b\": false\n"
                "regex \"x^a\\\"b\\\\d$\": false\n"
                "regex while placeholder shows: true\n"
                "digits keystroke 123: true\n"
                "digits keystroke 1a: false\n"
                "digits value 12-: false\n"
                "symbols value abba: true\n"
                "symbols value abc: false\n"
                "special format: " + hostile +
                "\n"
                "combo blur on placeholder: RGB 0.5 0.5 0.5\n"
                "combo keystroke real value: RGB 0 0 0\n"
                "combo focus: RGB 0 0 0\n");
}

}  // namespace

// The name registry at a size where a search per name would show: distinct names, one name
// shared by thousands of fields, radio groups asked for twice by name. Arrays hold at most
// 8191 elements, so the form stays below that.
TEST_F(FormFields, ManyNamesAndOneNameSharedByManyFieldsFormOneTree) {
  const int distinct = 4000, shared = 4000, groups = 2000;
  for (int i = 0; i < distinct; ++i) {
    CTextField* field = doc.CreateTextField();
    field->AddPageRect(page, 10, 10, 20, 20);
    field->SetFieldName(L"F" + std::to_wstring(i));
  }
  for (int i = 0; i < shared; ++i) {
    CTextField* field = doc.CreateTextField();
    field->AddPageRect(page, 30, 10, 40, 20);
    field->SetFieldName(std::wstring(L"Shared"));
  }
  for (int i = 0; i < groups; ++i) {
    // The remainder runs through 0 to 999 twice, so each group name is asked for twice. Each
    // request adds one kid, which gives every group exactly two.
    const std::wstring name = L"G" + std::to_wstring(i % (groups / 2));
    CRadioGroupField* group = doc.CreateRadioGroupField(name);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetGroupName(), name);
    group->CreateKid();
  }
  const std::string counts = Pikepdf(
      "f = pdf.Root.AcroForm.Fields\n"
      "kids = collections.Counter(len(x.get(\"/Kids\", [])) for x in f)\n"
      "print(len(f), len(set(str(x.T) for x in f)), sorted(kids.items()))");
  // One root per name: the distinct fields, the shared parent, the radio groups.
  EXPECT_EQ(counts, "5001 5001 [(0, 4000), (2, 1000), (4000, 1)]\n");
}

// Fields of one kind asked for one name share it, whatever field of another kind took the name
// first; a period is no part of a partial name, so a name holding one never reads as a kid
// of another field. qpdf gives each widget's full name, in the order they were made.
TEST_F(FormFields, AskedNamesJoinByKindInAnyOrderAndHoldNoPeriod) {
  // A name is joined by what was asked for, not by what was written. In the last row "a_b" is
  // taken as asked, so "a.b", which would also be written a_b, becomes a_b_1, and the second "a.b"
  // joins that one. In the first row the check box gets x_1 because a text field holds x, yet the
  // later text field still joins x.
  const struct {
    std::vector<std::pair<char, std::wstring>> fields;  // 't' text, 'c' check box
    const char* fullNames;
  } rows[] = {
      {{{'t', L"x"}, {'c', L"x"}, {'t', L"x"}}, "x x_1 x"},
      {{{'c', L"x"}, {'t', L"x"}, {'t', L"x"}}, "x x_1 x_1"},
      {{{'t', L"a"}, {'t', L"a.b"}}, "a a_b"},
      {{{'t', L"a.b"}, {'t', L"a.b"}, {'c', L"a.b"}}, "a_b a_b a_b_1"},
      {{{'t', L"a_b"}, {'t', L"a.b"}, {'t', L"a.b"}}, "a_b a_b_1 a_b_1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fullNames);
    // A new document for each row, since names taken in one row would change the suffixes in the
    // next.
    CDocument fresh;
    ASSERT_TRUE(fresh.CreateNew());
    CPage* onPage = fresh.AddPage();
    for (const auto& [kind, name] : row.fields) {
      CFieldBase* field = kind == 't' ? static_cast<CFieldBase*>(fresh.CreateTextField())
                                      : fresh.CreateCheckBoxField();
      ASSERT_NE(field, nullptr);
      field->AddPageRect(onPage, 10, 10, 20, 20);
      field->SetFieldName(name);
    }
    const auto path = (dir / "names.pdf").string();
    ASSERT_TRUE(fresh.SaveToFile(std::wstring(path.begin(), path.end())));
    // The sort key is the object number as an integer; sorted as text, 10 would come before 9. If
    // the period assertion fails, Python prints no names and the comparison below fails with it.
    const auto names = RunTool(
        "qpdf --json=2 --json-key=acroform " + path +
        " | /usr/bin/python3 -c 'import json,sys\n"
        "fields = json.load(sys.stdin)[\"acroform\"][\"fields\"]\n"
        "fields.sort(key=lambda f: int(f[\"annotation\"][\"object\"].split()[0]))\n"
        "assert not any(\".\" in f[\"partialname\"] for f in fields)\n"
        "print(*[f[\"fullname\"] for f in fields])'");
    EXPECT_EQ(names.output, std::string(row.fullNames) + "\n");
  }
}

// Fields lists at most 8191 roots: a field it cannot list is not made at all, rather than
// written where no viewer reaches it.
TEST_F(FormFields, AFullFormMakesNoMoreFields) {
  // These fields get no name and no rectangle: creating a field is enough to use up a place in the
  // list.
  for (int i = 0; i < 8191; ++i) ASSERT_NE(doc.CreateTextField(), nullptr) << i;
  EXPECT_EQ(doc.CreateTextField(), nullptr);
  EXPECT_EQ(doc.CreateChoiceField(), nullptr);
  EXPECT_EQ(doc.CreateCheckBoxField(), nullptr);
  EXPECT_EQ(doc.CreatePictureField(), nullptr);
  EXPECT_EQ(doc.CreateSignatureField(), nullptr);
  EXPECT_EQ(doc.CreateRadioGroupField(L"R"), nullptr);
  // Counts every dictionary with a field type anywhere in the file, not just the listed ones. A
  // refused field that had left its object behind would make the second number larger than 8191.
  const std::string counts = Pikepdf(
      "made = [o for o in pdf.objects if isinstance(o, pikepdf.Dictionary) and \"/FT\" in o]\n"
      "print(len(pdf.Root.AcroForm.Fields), len(made))");
  EXPECT_EQ(counts, "8191 8191\n");
}

// A kid named before another kid of its name gets a placeholder still shares it.
TEST_F(FormFields, APlaceholderGivenToALaterKidReachesTheEarlierOnes) {
  // The three fields cover both sides of the change: first is named before the placeholder exists,
  // second brings it along when it takes the name, and third joins afterwards. Each must then
  // answer for the AA entry, which holds the field's scripts.
  CTextField* first = doc.CreateTextField();
  first->AddPageRect(page, 10, 10, 20, 20);
  first->SetFieldName(std::wstring(L"P"));
  CTextField* second = doc.CreateTextField();
  second->AddPageRect(page, 30, 10, 40, 20);
  second->SetPlaceHolderText(L"type here", kBlack, kGrey);
  second->SetFieldName(std::wstring(L"P"));
  CTextField* third = doc.CreateTextField();
  third->AddPageRect(page, 50, 10, 60, 20);
  third->SetFieldName(std::wstring(L"P"));
  for (CTextField* kid : {first, second, third}) EXPECT_NE(kid->Get("AA"), nullptr);
}
