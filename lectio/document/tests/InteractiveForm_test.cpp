// The interactive form: which nodes become fields and how they are named and
// typed, the field values as pikepdf reads them, the widget's stored
// appearance state, and the content of generated appearances for the layouts
// that matter (automatic sizes, comb cells, check marks, radio states, list
// boxes, borders and rotation).
#include <gtest/gtest.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <map>
#include <tuple>
#include <sstream>
#include <string>
#include <vector>

#include "content/GfxInterpreter.h"
#include "content/ScopedObject.h"
#include "content/StandardFontTables.h"
#include "content/font/GfxFont.h"
#include "content/tests/RecordingOutputDev.h"
#include "content/xfa/XFAScanner.h"
#include "core/GString.h"
#include "core/Memory.h"
#include "core/PdfDict.h"
#include "core/PdfRectangle.h"
#include "core/PdfTextString.h"
#include "core/XRefTable.h"
#include "document/InteractiveForm.h"
#include "document/PdfCatalog.h"
#include "document/PdfPage.h"
#include "document/tests/ContentTraceComparison.h"
#include "document/tests/DocumentTestSupport.h"

namespace {

using doctest::buildPdf;

// The standard font tables are made once before the first test of the suite and freed after the
// last one, not for each test. Every form test works on documents that name standard fonts such as
// Helvetica or ZapfDingbats, so no test may free or rebuild the tables itself.
class InteractiveFormTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initStandardFontTables(); }
  static void TearDownTestSuite() { freeStandardFontTables(); }
};

// toUtf8 hands back a new string that the caller deletes, so the bytes are copied into a
// std::string first. The copy goes by length and not up to a terminator, so a zero byte within a
// name would show in a comparison.
std::string utf8Name(InteractiveFormField* field) {
  GString* utf8 = field->getFullName()->toUtf8();
  std::string name(utf8->cstr(), size_t(utf8->length()));
  delete utf8;
  return name;
}

// A one-page document: catalog (1) with catalogExtra, pages (2), the page (3)
// listing annots, then the given objects from 4 on.
std::unique_ptr<doctest::OpenedDocument> openForm(const std::string& catalogExtra,
                                                  const std::string& annots,
                                                  const std::vector<std::string>& objects) {
  // buildPdf numbers objects by their position in this list. With these three in front, the first
  // element of objects is always object 4, the second object 5, and so on; the references written
  // in annots and catalogExtra rely on that.
  std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [" +
                                      annots + "] >>"};
  all.insert(all.end(), objects.begin(), objects.end());
  return doctest::openBytes(buildPdf(all));
}

// A copy of what a field reports, compared after the form was read. flags holds the value getFlags
// gives, which need not be an Ff written on the field itself: it may come from a parent or be set
// by the form, as the radio group case below shows.
struct FieldSeen {
  std::string name;
  InteractiveFormFieldType type;
  int flags;
};

// A document without a form gives an empty list and not a failure, so a case that expects no form
// can go through the same comparison as the others. The fields stay in the order in which the form
// numbers them.
std::vector<FieldSeen> fieldsOf(doctest::OpenedDocument* opened) {
  std::vector<FieldSeen> seen;
  InteractiveForm* form = opened->doc->getCatalog()->getForm();
  for (int i = 0; form && i < form->getNumFields(); ++i) {
    seen.push_back({utf8Name(form->getField(i)), form->getField(i)->getType(), form->getField(i)->getFlags()});
  }
  return seen;
}

// Each case builds a small document, reads its form once and compares three things: whether there
// is a form at all, the fields in order with name, type and flags, and a message expected among
// the reports.
TEST_F(InteractiveFormTest, FieldTreeGivesNamedTypedTerminalFields) {
  // A null report means that the messages are not looked at; it does not claim that there were
  // none. An empty fields list is checked, and is used both with hasForm false and with a form
  // whose walk found nothing.
  struct Case {
    const char* what;
    std::string catalogExtra, annots;
    std::vector<std::string> objects;
    bool hasForm;
    std::vector<FieldSeen> fields;
    const char* report;
  };
  // The common entries leave out FT and T on purpose. Each case adds the type and name it needs,
  // and the untyped cases depend on their absence.
  const std::string widget = "/Type /Annot /Subtype /Widget /Rect [0 0 10 10]";
  // Flag values here are sums of single bits. The file field has 1052672 = 1048576 + 4096, so the
  // multi-line bit is set too and the file bit must win over it. In the radio group no Ff is
  // written, yet two kids under one button give both fields the flag 0x8000; the kid without T
  // takes the bare parent name "group".
  const Case cases[] = {
      {"AcroForm without Fields: no form", "/AcroForm << >>", "4 0 R",
       {"<< " + widget + " /FT /Tx /T (a) >>"}, false, {}, nullptr},
      {"Fields of the wrong type", "/AcroForm << /Fields 7 >>", "", {}, false, {},
       "AcroForm Fields entry is wrong type"},
      {"no AcroForm: page widgets with a type become fields", "", "4 0 R 5 0 R",
       {"<< " + widget + " /FT /Tx /T (a) >>", "<< " + widget + " /T (untyped) >>"}, true,
       {{"a", formFieldText, 0}}, "Missing type in AcroForm field"},
      {"no AcroForm and no typed widget: no form", "", "4 0 R", {"<< " + widget + " >>"}, false, {},
       nullptr},
      {"each type from FT and the flag bits", "/AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R 13 0 R] >>",
       "",
       {"<< /FT /Btn /T (push) /Ff 65536 >>", "<< /FT /Btn /T (radio) /Ff 32768 >>",
        "<< /FT /Btn /T (check) >>", "<< /FT /Tx /T (file) /Ff 1052672 >>",
        "<< /FT /Tx /T (lines) /Ff 4096 >>", "<< /FT /Tx /T (text) >>",
        "<< /FT /Ch /T (combo) /Ff 131072 >>", "<< /FT /Ch /T (list) >>", "<< /FT /Sig /T (sig) >>",
        "<< /FT /Zz /T (odd) >>"},
       true,
       {{"push", formFieldPushButton, 65536}, {"radio", formFieldRadioButton, 32768},
        {"check", formFieldCheckbox, 0}, {"file", formFieldFileSelect, 1052672},
        {"lines", formFieldMultilineText, 4096}, {"text", formFieldText, 0},
        {"combo", formFieldComboBox, 131072}, {"list", formFieldListBox, 0},
        {"sig", formFieldSignature, 0}},
       "Invalid type in AcroForm field"},
      {"kids that carry Parent become fields under the parent's name", "/AcroForm << /Fields [4 0 R] >>",
       "5 0 R 6 0 R",
       {"<< /T (group) /FT /Btn /Kids [5 0 R 6 0 R] >>", "<< " + widget + " /Parent 4 0 R >>",
        "<< " + widget + " /Parent 4 0 R /T (two) >>"},
       true, {{"group", formFieldRadioButton, 0x8000}, {"group.two", formFieldRadioButton, 0x8000}},
       nullptr},
      {"a kid without Parent makes its parent the field", "/AcroForm << /Fields [4 0 R] >>", "5 0 R",
       {"<< /T (parent) /FT /Tx /Ff 4096 /Kids [5 0 R] >>", "<< " + widget + " >>"}, true,
       {{"parent", formFieldMultilineText, 4096}}, nullptr},
      {"names join three levels, the nearest Ff wins", "/AcroForm << /Fields [4 0 R] >>", "",
       {"<< /T (a) /FT /Tx /Ff 4096 /Kids [5 0 R] >>", "<< /T (b) /Parent 4 0 R /Ff 0 /Kids [6 0 R] >>",
        "<< /T (c) /Parent 5 0 R >>"},
       true, {{"a.b.c", formFieldText, 0}}, nullptr},
      {"a Kids/Parent cycle ends the walk", "/AcroForm << /Fields [4 0 R] >>", "",
       {"<< /T (a) /FT /Tx /Parent 5 0 R /Kids [5 0 R] >>", "<< /T (b) /Parent 4 0 R /Kids [4 0 R] >>"},
       true, {}, nullptr},
      {"a node that is not a dictionary", "/AcroForm << /Fields [4 0 R 5 0 R] >>", "",
       {"42", "<< /FT /Tx /T (ok) >>"}, true, {{"ok", formFieldText, 0}},
       "AcroForm field object is wrong type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = openForm(c.catalogExtra, c.annots, c.objects);
    ASSERT_TRUE(opened->doc->isOk()) << opened->reports;
    // The form is read on first use.
    testing::internal::CaptureStderr();
    // This has to be the first getForm call on the document, and it has to stand inside the
    // capture. A call before CaptureStderr would read the form early, and its reports would be
    // missing from the text searched below.
    EXPECT_EQ(opened->doc->getCatalog()->getForm() != nullptr, c.hasForm);
    const std::string reports = testing::internal::GetCapturedStderr();
    const std::vector<FieldSeen> seen = fieldsOf(opened.get());
    // A fatal check, because the loop below indexes both lists by the same i and would run past
    // the shorter one.
    ASSERT_EQ(seen.size(), c.fields.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].name, c.fields[i].name);
      EXPECT_EQ(seen[i].type, c.fields[i].type) << seen[i].name;
      EXPECT_EQ(seen[i].flags, c.fields[i].flags) << seen[i].name;
    }
    if (c.report) {
      EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
    }
  }
}

// The name comes from two levels: the parent's T is UTF-16 with a byte order mark (00C5, 0072) and
// the kid's is plain "x". Joined with a dot they give four code points, c5, r, '.', x, with the
// mark itself left out.
TEST_F(InteractiveFormTest, GetNameHandsOutTheFullNameAsCodePoints) {
  auto opened = openForm("/AcroForm << /Fields [4 0 R] >>", "",
                         {"<< /T <FEFF00C50072> /FT /Tx /Kids [5 0 R] >>", "<< /T (x) /Parent 4 0 R >>"});
  InteractiveForm* form = opened->doc->getCatalog()->getForm();
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->getNumFields(), 1);
  int length = 0;
  unsigned* name = form->getField(0)->getName(&length);
  // The array is read by the length getName wrote. It belongs to the caller and is released with
  // memFree, the counterpart of the library's own allocation and not delete[].
  EXPECT_EQ(std::vector<unsigned>(name, name + length), (std::vector<unsigned>{0xc5, 'r', '.', 'x'}));
  memFree(name);
}

// Terminal fields and values as pikepdf reads them, one line per field.
std::map<std::string, std::string> pikepdfValues(const std::string& file) {
  // The path stands in single quotes in the command, so it must hold no single quote itself. The
  // exit code is not looked at here: a failed script shows as too few entries, which the caller
  // checks before it compares.
  const kel_test::CommandResult read = kel_test::RunCommand(
      "/usr/bin/python3 " KEL_SOURCE_DIR "/lectio/document/tests/form_fixture.py values '" + file + "'");
  std::map<std::string, std::string> values;
  std::istringstream lines(read.output);
  std::string line;
  while (std::getline(lines, line)) {
    // The line splits at its first tab, with the name before it and the value after it. Lines
    // without a tab, such as stray messages, are skipped.
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) values[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return values;
}

// Writes code points as decimal numbers with commas, so "new" becomes "110,101,119". Names and
// values can then be compared with the script's output whatever characters they hold, tabs and
// line breaks included. No code points give an empty string.
std::string joined(const unsigned* codes, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(codes[i]);
  return text;
}

// The fields and values of a fixture, as InteractiveForm reports them.
std::map<std::string, std::string> formValues(InteractiveForm* form) {
  // The map is keyed by the field's full name, so fields that share a name, such as the kids of a
  // radio group, fall into one entry and the last one's value stays. The number of fields must
  // therefore be checked apart from this map.
  std::map<std::string, std::string> values;
  for (int i = 0; i < form->getNumFields(); ++i) {
    InteractiveFormField* field = form->getField(i);
    int length = 0;
    unsigned* name = field->getName(&length);
    std::vector<unsigned> value;
    // "-" stands for a field without a value and differs from the empty string of a field whose
    // value is empty. No list of decimal numbers can look like it.
    values[joined(name, length)] = field->getValue(&value) ? joined(value.data(), int(value.size())) : "-";
    memFree(name);
  }
  return values;
}

// For each fixture the script first writes the file, then reads its values back through pikepdf,
// and the form must report the same map. The expected values are thus not written in this test,
// only their number.
TEST_F(InteractiveFormTest, ValuesAgreeWithPikepdf) {
  // The plain fixture, and one whose barcode fields take their values from XFA data.
  const struct {
    const char* kind;
    size_t fields;
    // The generated fixture has 18 names but 18 + 2 = 20 fields, because the form makes a field of
    // each radio widget while pikepdf lists the group once.
    int radioKids;  // fields of the radio group's name beyond the one pikepdf lists
  } fixtures[] = {{"generated", 18, 2}, {"barcodes", 3, 0}};
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(fixture.kind);
    kel_test::TempFolder folder("lectio-form-values");
    const std::string file = (folder / "form.pdf").string();
    ASSERT_EQ(kel_test::RunCommand("/usr/bin/python3 " KEL_SOURCE_DIR
                                   "/lectio/document/tests/form_fixture.py " +
                                   std::string(fixture.kind) + " '" + file + "'")
                  .exitCode,
              0);
    const std::map<std::string, std::string> judged = pikepdfValues(file);
    // Without this check a script that printed nothing would give an empty map, and a form without
    // fields would then agree with it.
    ASSERT_EQ(judged.size(), fixture.fields);
    auto opened = doctest::openFile(file);
    InteractiveForm* form = opened->doc->getCatalog()->getForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->getNumFields(), int(judged.size()) + fixture.radioKids);
    // Compares names and values together. The fields of the radio group share one key here, which
    // is why the line above counts them separately.
    EXPECT_EQ(formValues(form), judged);
    if (std::string(fixture.kind) == "barcodes") {
      for (int i = 0; i < form->getNumFields(); ++i) {
        EXPECT_EQ(form->getField(i)->getType(), formFieldBarcode) << "the value came from XFA";
      }
    }
  }
}

// One widget field (object 4) on the page, in a form that asks for appearances.
struct OneField {
  // xfa: the XML of an XFA stream (object 5), or empty for none.
  OneField(const std::string& entries, const std::string& xfa = "") {
    // The widget is object 4, the first after the three that openForm writes. F 4 sets the print
    // flag alone, so the widget is neither hidden nor barred from the screen. entries come last in
    // the dictionary, after the Rect of 100 by 20.
    std::vector<std::string> objects = {"<< /Type /Annot /Subtype /Widget /Rect [0 0 100 20] /F 4 " +
                                        entries + " >>"};
    // The XFA stream becomes object 5 only when there is one, and the catalog names /XFA 5 0 R
    // under the same condition. The two tests must stay in step, or the form would refer to an
    // object that does not exist.
    if (!xfa.empty()) {
      objects.push_back("<< /Length " + std::to_string(xfa.size()) + " >> stream\n" + xfa +
                        "\nendstream");
    }
    opened = openForm(
        "/AcroForm << /Fields [4 0 R] /NeedAppearances true " + std::string(xfa.empty() ? "" : "/XFA 5 0 R") +
            " /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
            "/Encoding /WinAnsiEncoding >> /ZaDb << /Type /Font /Subtype /Type1 /BaseFont "
            "/ZapfDingbats >> >> >> >>",
        "4 0 R", objects);
    // EXPECT and not ASSERT: a fatal assertion returns from the function, which googletest does
    // not allow in a constructor. The form may therefore still be null afterwards, and generate
    // tests for it.
    EXPECT_TRUE(opened->doc->isOk()) << opened->reports;
    form = opened->doc->getCatalog()->getForm();
  }
  // The generated content for a width x height box, and the reports made.
  std::string generate(double width = 100, double height = 20) {
    // width and height are those of the box to fill and need not match the widget's Rect, so a
    // test can try other shapes with the same document. A missing form counts as a failure and
    // gives empty content, which keeps the test from following a null pointer.
    EXPECT_NE(form, nullptr);
    if (!form) return "";
    InteractiveFormField* field = form->getField(0);
    PdfObject resources;
    testing::internal::CaptureStderr();
    std::string content = field->generateAppearance(field->getFieldDict(), width, height, &resources);
    // The reports are replaced at each call and describe the last generate only. Reports made
    // while the document was opened or the form was read are not among them.
    reports = testing::internal::GetCapturedStderr();
    // The resources that generateAppearance fills in belong to the caller. These tests look only
    // at the content, so they are released at once.
    resources.free();
    return content;
  }

  std::unique_ptr<doctest::OpenedDocument> opened;
  // Borrowed from the catalog of opened and valid only as long as that holder lives.
  InteractiveForm* form = nullptr;
  std::string reports;
};

// The search goes on one character after the last match, so overlapping matches count separately.
// The operators counted here cannot overlap themselves, so for them the result is the plain number
// of occurrences.
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A chain of nested Kids far deeper than any real form, and a list box with
// more options than it can show: loading and drawing stay bounded.
TEST_F(InteractiveFormTest, DeepTreesAndLongListsStayBounded) {
  // The nodes are objects 4 to 20003, each the only kid of the one before it. The last node alone
  // has no Kids and could become a field, and it lies far deeper than the walk goes.
  const int depth = 20000;
  std::vector<std::string> objects;
  for (int i = 0; i < depth; ++i) {
    const int self = 4 + i;
    std::string node = "<< /T (n) /FT /Tx";
    // The first node has no Parent and the last has no Kids. All others name both neighbours, so
    // this is a well-formed tree and only its depth can stop the walk.
    if (i > 0) node += " /Parent " + std::to_string(self - 1) + " 0 R";
    if (i + 1 < depth) node += " /Kids [" + std::to_string(self + 1) + " 0 R]";
    objects.push_back(node + " >>");
  }
  auto opened = openForm("/AcroForm << /Fields [4 0 R] >>", "", objects);
  InteractiveForm* form = opened->doc->getCatalog()->getForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->getNumFields(), 0) << "no field lies within the depth followed";

  std::string options = "/Opt [";
  for (int i = 0; i < 100000; ++i) options += "(o) ";
  // 100000 options at a font size of 10 would take lines far below the box. The count of drawn
  // strings shows that drawing ends at the lower edge and does not write them all for the clip to
  // hide.
  OneField f("/FT /Ch /DA (/Helv 10 Tf 0 g) /V (o) " + options + "]");
  const std::string content = f.generate(100, 50);
  // Baselines 39, 28, 17, 6 and -5 reach into the box of height 50.
  EXPECT_EQ(count(content, ") Tj\n"), 5u) << "options below the box are not written";
}

// A DA's font size that is no plain number (nan, inf, hexadecimal) counts as 0, the
// automatic size: nothing not a number reaches the layout or the written content.
TEST_F(InteractiveFormTest, AFontSizeThatIsNoNumberIsTheAutomaticSize) {
  // C's number parsing accepts each of these texts: 0x10 would read as 16 and 1e999 overflows to
  // infinity. That is why they have to be turned away by their spelling or their value before
  // layout.
  for (const char* size : {"nan", "-nan", "inf", "-infinity", "0x10", "1e999"}) {
    SCOPED_TRACE(size);
    OneField f(std::string("/FT /Tx /DA (/Helv ") + size + " Tf 0 g) /V (short) /Border [0 0 1]");
    const std::string content = f.generate();
    // 10.0000 is the automatic size for this box, the same result as for a DA with size 0 in the
    // next test. A size taken from the text would show here in its place.
    EXPECT_NE(content.find("/Helv 10.0000 Tf 0 g 1 0 0 1 3.0000 "), std::string::npos) << content;
    EXPECT_EQ(content.find("nan"), std::string::npos) << content;
    EXPECT_EQ(content.find("inf"), std::string::npos) << content;
  }
}

// Each block opens a form of its own and looks for exact pieces of the content stream. The number
// of decimals is part of what is tested: sizes chosen for a single line are written with four,
// those for multi-line text with two, and a size given in DA stays as it was written.
TEST_F(InteractiveFormTest, TextLayoutsWriteTheirSizesAndPositions) {
  {
    SCOPED_TRACE("automatic size is capped at 10 and written with four decimals");
    OneField f("/FT /Tx /DA (/Helv 0 Tf 0 g) /V (short) /Border [0 0 1]");
    const std::string content = f.generate();
    // The text starts at x = 3: the border's width of 1 plus a margin of 2.
    EXPECT_NE(content.find("/Helv 10.0000 Tf 0 g 1 0 0 1 3.0000 "), std::string::npos) << content;
    EXPECT_NE(content.find("/Tx BMC\nq\nBT\n"), std::string::npos) << content;
    EXPECT_NE(content.find("(short) Tj\nET\nQ\nEMC\n"), std::string::npos) << content;
  }
  {
    SCOPED_TRACE("a DA without Tf uses the default font at an automatic size, widths 0.5");
    OneField f("/FT /Tx /DA (0 g) /V (abcd) /Q 1");
    const std::string content = f.generate();
    // The reports exist only after generate has run, so the content is always produced before they
    // are searched.
    EXPECT_NE(f.reports.find("Missing 'Tf' operator in field's DA string"), std::string::npos);
    // Four bytes of 0.5 at size 10: x = (100 - 20) / 2; y = (20 - 7.5 + 2.5) / 2.
    EXPECT_NE(content.find("0 g /lectio_default_font 10.0000 Tf 1 0 0 1 40.0000 7.5000 Tm\n"),
              std::string::npos)
        << content;
  }
  {
    SCOPED_TRACE("an unknown font falls back to the default font");
    OneField f("/FT /Tx /DA (/Nope 9 Tf) /V (x)");
    const std::string content = f.generate();
    EXPECT_NE(f.reports.find("Unknown font in field's DA string"), std::string::npos);
    // Only the font's name is replaced. The size keeps its spelling "9", without decimals, because
    // it was given and not worked out.
    EXPECT_NE(content.find("/lectio_default_font 9 Tf"), std::string::npos) << content;
  }
  {
    SCOPED_TRACE("a centred comb of 5 cells with 2 bytes starts in cell 1");
    // Ff 16777216 is the comb flag, and MaxLen 5 divides the width of 100 into cells of 20.
    // Centring two bytes leaves 5 - 2 = 3 free cells, of which 3 / 2 = 1 goes in front, so the
    // text matrix starts at x = 20.
    OneField f("/FT /Tx /Ff 16777216 /MaxLen 5 /Q 1 /DA (/Helv 10 Tf 0 g) /V (12)");
    const std::string content = f.generate();
    // Cells of 20; the digit is 5.56 wide: p = (20 - 5.56) / 2 = 7.22.
    EXPECT_NE(content.find("1 0 0 1 20.0000 "), std::string::npos) << content;
    // The first digit moves by the free space at the left of its cell. The second moves by a whole
    // cell of 20, since both digits have the same width and sit alike in their cells.
    EXPECT_NE(content.find("7.2200 0 Td\n(1) Tj\n20.0000 0 Td\n(2) Tj\n"), std::string::npos) << content;
  }
  {
    SCOPED_TRACE("multi-line text at an automatic size written with two decimals, wrapped");
    OneField f("/FT /Tx /Ff 4096 /DA (/Helv 0 Tf 0 g) /V (one two three four five six seven)");
    const std::string content = f.generate(100, 60);
    EXPECT_NE(content.find("/Helv 10.00 Tf"), std::string::npos) << content;
    EXPECT_GE(count(content, ") Tj\n"), 2u) << content;
    // At size 10 "one two three four" is 80.6 wide in Helvetica. With " five" it would be 98.9,
    // more than the box of 100 leaves between its borders and margins, so the line breaks there.
    EXPECT_NE(content.find("Td\n(one two three four) Tj\n"), std::string::npos) << content;
  }
  {
    SCOPED_TRACE("rotation 90 turns the box and swaps its sides");
    OneField f("/FT /Tx /DA (/Helv 10 Tf 0 g) /V (up) /MK << /R 90 >>");
    // The caller passes the box as it lies on the page, 20 wide and 100 high. The matrix takes a
    // point (x, y) to (20 - y, x), so text laid out along x runs up the long side.
    const std::string content = f.generate(20, 100);
    EXPECT_NE(content.find("q\n0 1 -1 0 20.0000 0 cm\n"), std::string::npos) << content;
  }
  {
    SCOPED_TRACE("escaping of parentheses, backslash and bytes outside ASCII");
    // The value is UTF-16: a parenthesis, a backslash and U+00E9. The first two get a backslash in
    // front. The last is byte E9 in WinAnsiEncoding and is written in octal, 3 * 64 + 5 * 8 + 1 =
    // 233.
    OneField f("/FT /Tx /DA (/Helv 10 Tf 0 g) /V <FEFF0028005C00E9>");
    const std::string content = f.generate();
    EXPECT_NE(content.find("(\\(\\\\\\351) Tj"), std::string::npos) << content;
  }
}

// Fields without resources of their own lay out in the form's fonts, made once for the form;
// a field's own resources still name its fonts (here its /Helv is Courier).
TEST_F(InteractiveFormTest, FieldsLayOutInTheFormsFontsUnlessTheyHaveTheirOwn) {
  {
    OneField f("/FT /Tx /Q 1 /DA (/Helv 10 Tf 0 g) /V (iiii)");
    // Four i of 0.222 at size 10: x = (100 - 8.88) / 2.
    EXPECT_NE(f.generate().find("1 0 0 1 45.5600 "), std::string::npos) << f.generate();
    ASSERT_NE(f.form, nullptr);
    GfxFontDict* fonts = f.form->getDefaultFonts();
    ASSERT_NE(fonts, nullptr);
    EXPECT_NE(fonts->lookup("Helv"), nullptr);
    // The same pointer a second time shows that the fonts are kept by the form and not made again
    // at each call. The caller must not delete them.
    EXPECT_EQ(fonts, f.form->getDefaultFonts());
  }
  {
    OneField f("/FT /Tx /Q 1 /DA (/Helv 10 Tf 0 g) /V (iiii) /DR << /Font << /Helv << /Type "
               "/Font /Subtype /Type1 /BaseFont /Courier >> >> >>");
    // Four of 0.6: x = (100 - 24) / 2.
    EXPECT_NE(f.generate().find("1 0 0 1 38.0000 "), std::string::npos) << f.generate();
  }
}

// Works through check boxes, radio buttons, borders and captions in turn. DA and the appearance
// characteristics in MK are given only where a case needs them, so each block shows which entry
// causes the drawing it looks for.
TEST_F(InteractiveFormTest, ButtonsShowTheirStates) {
  const struct {
    const char* value;
    bool checked;
  } checkValues[] = {{"/Yes", true}, {"/On", true}, {"/Off", false}, {"/No", false},
                     {"/0", false},  {"/O", false}, {"()", false}};
  for (const auto& c : checkValues) {
    SCOPED_TRACE(c.value);
    OneField f(std::string("/FT /Btn /DA (/ZaDb 0 Tf 0 g) /V ") + c.value);
    const std::string content = f.generate(20, 20);
    // A checked box is recognised by two things together: the ZapfDingbats font from DA and the
    // character "3", that font's check mark.
    EXPECT_EQ(content.find("/ZaDb") != std::string::npos && content.find("(3) Tj") != std::string::npos,
              c.checked)
        << content;
  }
  // AS stays /Choice1 while V changes. A V that AS begins with counts as on, so /Choice turns the
  // button on, whereas /Choice2 differs in its last character and leaves it off.
  const struct {
    const char* value;
    bool on;
  } radioValues[] = {{"/Choice1", true}, {"/Choice", true}, {"()", true}, {"/Choice2", false}};
  for (const auto& c : radioValues) {
    SCOPED_TRACE(c.value);
    OneField f(std::string("/FT /Btn /Ff 32768 /AS /Choice1 /V ") + c.value +
               " /MK << /BC [1 0 0] >>");
    // Circles start at their rightmost point. The border's is 10 + 9.5 = 19.5, the radius being
    // half the box of 20 less half the line's width of 1. The dot's is 10 + 4 = 14 and is filled
    // (rg) in the border's colour.
    const std::string content = f.generate(20, 20);
    // The circular border, and the dot of radius 4 when on.
    EXPECT_NE(content.find("1.00 0.00 0.00 RG\n19.5000 10.0000 m\n"), std::string::npos) << content;
    EXPECT_EQ(content.find("1.00 0.00 0.00 rg\n14.0000 10.0000 m\n") != std::string::npos, c.on) << content;
  }
  {
    SCOPED_TRACE("a radio button with a caption has a rectangular border and shows the caption");
    OneField f("/FT /Btn /Ff 32768 /AS /A /V /A /DA (/ZaDb 0 Tf 0 g) /MK << /BC [0] /CA (l) >>");
    const std::string content = f.generate(20, 20);
    // The rectangle is set in by half the line's width of 1 on each side, which leaves 20 - 1 =
    // 19, so the whole stroke falls inside the box.
    EXPECT_NE(content.find("0.5000 0.5000 19.0000 19.0000 re s\n"), std::string::npos) << content;
    EXPECT_NE(content.find("(l) Tj"), std::string::npos) << content;
  }
  {
    SCOPED_TRACE("a Border whose fourth element is not an array draws no border");
    OneField f("/FT /Btn /V /Yes /Border [0 0 2 5] /MK << /BC [0] >>");
    // " w" sets a line width, so its absence shows that no border was stroked, although MK gives a
    // border colour and the third element of Border a width of 2.
    EXPECT_EQ(f.generate(20, 20).find(" w\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("a push button shows its caption in the middle");
    OneField f("/FT /Btn /Ff 65536 /DA (/Helv 10 Tf 0 g) /MK << /CA (Go) >>");
    EXPECT_NE(f.generate().find("(Go) Tj"), std::string::npos);
  }
}

TEST_F(InteractiveFormTest, ChoicesAndSignaturePlaceholder) {
  {
    SCOPED_TRACE("a list box draws from its top index; a top index out of range counts as 0");
    std::string options = "/Opt [";
    for (int i = 0; i < 10; ++i) options += "(o" + std::to_string(i) + ") ";
    options += "]";
    // Ten options at size 10 fit well within a height of 200, so the number drawn depends on TI
    // alone. With 3 the options o3 to o9 are drawn, which makes 7; 10 is one past the last index
    // and -1 lies before the first, so both fall back to 0 and draw all ten.
    for (const auto& [ti, first, drawn] : std::vector<std::tuple<int, int, size_t>>{{3, 3, 7}, {10, 0, 10}, {-1, 0, 10}}) {
      OneField f("/FT /Ch /DA (/Helv 10 Tf 0 g) /V (o5) /TI " + std::to_string(ti) + " " + options);
      const std::string content = f.generate(100, 200);
      EXPECT_EQ(count(content, ") Tj\n"), drawn) << content;
      EXPECT_NE(content.find("(o" + std::to_string(first) + ") Tj"), std::string::npos);
      // With the first option on top there is none before it to look for.
      if (first > 0) {
        EXPECT_EQ(content.find("(o" + std::to_string(first - 1) + ") Tj"), std::string::npos);
      }
      // The selected option is highlighted and written in white.
      EXPECT_NE(content.find("1 g\n(o5) Tj"), std::string::npos) << content;
    }
  }
  {
    SCOPED_TRACE("a combo box shows the display text of its export value");
    // Each Opt entry is a pair of export value and display text. V holds the export value "b", and
    // it is the second string of the matching pair that must be drawn.
    OneField f("/FT /Ch /Ff 131072 /DA (/Helv 10 Tf 0 g) /V (b) /Opt [[(a) (Apple)] [(b) (Banana)]]");
    EXPECT_NE(f.generate().find("(Banana) Tj"), std::string::npos);
  }
  {
    SCOPED_TRACE("an unsigned signature field gets the placeholder");
    OneField f("/FT /Sig");
    const std::string content = f.generate(100, 40);
    // The background fills the box passed to generate, 100 by 40, and not the 20 high Rect of the
    // widget.
    EXPECT_NE(content.find("/GS1 gs\n0.7 0.7 1 rg 0 0 100.00 40.00 re f\n"), std::string::npos) << content;
    EXPECT_NE(content.find("(SIGN HERE) Tj"), std::string::npos) << content;
  }
}

// Each block ties a widget to an XFA field by name: T must spell the path of the template's
// subform and field, as f[0].a[0] does for field a in subform f. The XFA record then supplies the
// value, alignment, format or barcode type.
TEST_F(InteractiveFormTest, XfaRecordsGiveValuesLayoutPicturesAndBarcodes) {
  const auto xfa = [](const std::string& field) {
    return "<xdp><template><subform name='f'>" + field + "</subform></template></xdp>";
  };
  {
    SCOPED_TRACE("the XFA value replaces V and its alignment Q; a hash segment is dropped");
    OneField f("/FT /Tx /T (f[0].#subform[0].a[0]) /V (old) /Q 0 /DA (/Helv 10 Tf 0 g)",
               xfa("<field name='a'><para hAlign='right' vAlign='bottom'/>"
                   "<value><text>new</text></value></field>"));
    InteractiveFormField* field = f.form->getField(0);
    // Fatal, because the checks after it mean nothing when the name did not lead to an XFA field:
    // the value would then be the "old" of V.
    ASSERT_NE(field->getXFAField(), nullptr);
    std::vector<unsigned> value;
    ASSERT_TRUE(field->getValue(&value));
    EXPECT_EQ(value, (std::vector<unsigned>{'n', 'e', 'w'}));
    // Right: 100 - 1 - 2 - 10 * 1.834 (n, e, w); bottom: Helvetica's descent of 0.207 above 0.
    const std::string content = f.generate();
    EXPECT_NE(content.find("1 0 0 1 78.6600 2.0700 Tm\n"), std::string::npos) << content;
    EXPECT_NE(content.find("(new) Tj"), std::string::npos) << content;
  }
  {
    SCOPED_TRACE("a picture clause formats the value");
    OneField f("/FT /Tx /T (f[0].n[0]) /DA (/Helv 10 Tf 0 g)",
               xfa("<field name='n'><ui><numericEdit/></ui><format><picture>num{z9.99}</picture>"
                   "</format><value><float>3.5</float></value></field>"));
    const std::string content = f.generate();
    // The picture has two decimals, so 3.5 gains a zero, while the z at the front writes nothing
    // for a leading zero. Without the picture the text would be 3.5.
    EXPECT_NE(content.find("(3.50) Tj"), std::string::npos) << content;
  }
  {
    SCOPED_TRACE("Code 128 of one letter: Start B, A, the check symbol, Stop and the final bar");
    OneField f("/FT /Tx /T (f[0].b[0]) /DA (/Helv 4 Tf 0 g)",
               xfa("<field name='b'><ui><barcode type='code128B' dataLength='1'/></ui>"
                   "<value><text>A</text></value></field>"));
    ASSERT_EQ(f.form->getField(0)->getType(), formFieldBarcode);
    const std::string content = f.generate(100, 40);
    // Every Code 128 symbol has three bars, and the stop pattern ends with one more. Start, A,
    // check and Stop give 4 * 3 + 1 = 13 filled rectangles.
    EXPECT_EQ(count(content, " re f\n"), 13u) << content;
    EXPECT_NE(content.find("(A) Tj"), std::string::npos) << content;
  }
  // 2147483647 is the largest 32-bit int, so adding even one start, check or stop symbol to the
  // length passes the range. Each type must still get through the layout and write its text.
  for (const char* type : {"code128B", "code3Of9"}) {
    SCOPED_TRACE(std::string("a data length at the end of the int range: ") + type);
    OneField f("/FT /Tx /T (f[0].b[0]) /DA (/Helv 4 Tf 0 g)",
               xfa(std::string("<field name='b'><ui><barcode type='") + type +
                   "' dataLength='2147483647'/></ui><value><text>A</text></value></field>"));
    const std::string content = f.generate(100, 40);
    EXPECT_NE(content.find("(A) Tj"), std::string::npos) << content;
  }
  {
    SCOPED_TRACE("a barcode without its data length draws nothing");
    OneField f("/FT /Tx /T (f[0].b[0])",
               xfa("<field name='b'><ui><barcode type='code3Of9'/></ui><value><text>A</text></value></field>"));
    const std::string content = f.generate(100, 40);
    EXPECT_NE(f.reports.find("Missing 'dataLength' attribute in barcode field"), std::string::npos);
    // No filled rectangle means no bar. The report checked above is the only sign that the field
    // was a barcode at all.
    EXPECT_EQ(content.find(" re f"), std::string::npos) << content;
  }
  {
    SCOPED_TRACE("an unknown barcode type shows its text");
    OneField f("/FT /Tx /T (f[0].b[0]) /DA (/Helv 4 Tf 0 g)",
               xfa("<field name='b'><ui><barcode type='qrCode'/></ui><value><text>text</text></value></field>"));
    const std::string content = f.generate(100, 40);
    EXPECT_NE(f.reports.find("Unimplemented barcode type 'qrCode' in barcode field"), std::string::npos);
    // In contrast to a missing data length, an unknown type still writes the value as text, so the
    // reader of the page sees what the field holds.
    EXPECT_NE(content.find("(text) Tj"), std::string::npos) << content;
  }
}

// The text the page draws (the form's widget).
std::string drawnPage(doctest::OpenedDocument* opened) {
  // The glyphs are joined in the order they are drawn, and each code point is narrowed to one
  // char. That suits the ASCII labels of these tests; other text would not come through whole.
  contenttrace::ReaderSettings settings;
  std::string text;
  for (const contenttrace::TracedGlyph& glyph : contenttrace::lectioTrace(opened->doc.get(), 1).glyphs) {
    for (unsigned u : glyph.unicode) text += static_cast<char>(u);
  }
  return text;
}

}  // namespace

// Spending the lookups' whole bound takes a minute under the sanitizers; the form's part is
// what it does with a scanner whose lookups were cut.
class XFAScannerTesting {
 public:
  // Sets only the flag and does no lookup. It must be called before the form is drawn, since the
  // report is made while drawing.
  static void markCut(XFAScanner* scanner) { scanner->dataLookupsCut_ = true; }
};

namespace {

// XFA datasets lookups cut by their work bound leave later fields without their data values:
// a page that draws a field of the XFA description tells its device so, as the other work
// bounds do; a field the description lacks, or a form whose lookups were not cut, says
// nothing.
TEST_F(InteractiveFormTest, FieldsDrawnAfterTheXfaLookupsWereCutReportThePageCutShort) {
  // The data holds a value for b but none for a. Field a is thus described by the template and
  // lacks its data, the state that a cut lookup would leave behind.
  const std::string xfa =
      "<xdp><template><subform name='f'><field name='a'/></subform></template>"
      "<xfa:datasets><xfa:data><f><b>data</b></f></xfa:data></xfa:datasets></xdp>";
  // The three cases separate the two conditions: the field is in the template and the lookups were
  // cut, in the template but not cut, and cut but not in the template. Only the first gives a
  // report.
  const struct {
    const char* name;
    bool cut;
    size_t reports;
  } cases[] = {{"f[0].a[0]", true, 1}, {"f[0].a[0]", false, 0}, {"g[0].z[0]", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.cut ? " cut" : ""));
    OneField f(std::string("/FT /Tx /T (") + c.name + ") /V (v) /DA (/Helv 10 Tf 0 g)", xfa);
    ASSERT_NE(f.form, nullptr);
    ASSERT_NE(f.form->getXFAScanner(), nullptr);
    if (c.cut) XFAScannerTesting::markCut(f.form->getXFAScanner());
    RecordingOutputDev dev;
    const PdfRectangle box{0, 0, 300, 300};
    {
      // The interpreter draws into dev at 72 by 72 dots an inch, so user units show up unscaled in
      // the trace. The inner scope ends it before the trace is read.
      GfxInterpreter gfx(f.opened->doc->getXRef(), nullptr, &dev, 1, nullptr, 72, 72, &box,
                         nullptr, 0, nullptr, nullptr);
      f.form->draw(1, &gfx, false);
    }
    // The field is still drawn.
    EXPECT_NE(dev.trace().find("clip m 0 0 l 100 0 l 100 20 l 0 20 l 0 0 h"), std::string::npos)
        << dev.trace();
    // Counting the message, and not just finding it, also shows that it is made once for the page.
    EXPECT_EQ(count(dev.trace(), "pageCutShort XFA datasets lookups passed their work bound - "
                                 "form fields drawn without their data values\n"),
              c.reports);
  }
}

TEST_F(InteractiveFormTest, StoredAppearanceStateAndSignedFields) {
  // The label is what tells the cases apart: the text found on the page names the stream that was
  // drawn. Length has to be the exact size of body, so it is worked out from it.
  auto stream = [&](const std::string& label) {
    std::string body = "BT /F 5 Tf 0 0 Td (" + label + ") Tj ET";
    return "<< /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F << /Type /Font /Subtype "
           "/Type1 /BaseFont /Helvetica >> >> >> /Length " +
           std::to_string(body.size()) + " >> stream\n" + body + "\nendstream";
  };
  // F 4 is the print flag. The hidden case adds a second F of 6 = 4 + 2, which sets the hidden bit
  // as well, and its expected empty page depends on that later entry being the one that counts.
  const std::string rect = "/Type /Annot /Subtype /Widget /Rect [10 10 30 30] /F 4";
  // The widget is object 4, and 5 and 6 are the streams ON and OFF. For a generated appearance the
  // expected text is the field's value or the placeholder, so it cannot be mistaken for the stored
  // one.
  const struct {
    const char* what;
    std::string catalogExtra;
    std::string widget;
    std::string drawn;
  } cases[] = {
      {"AS picks the state", "", "/FT /Btn /T (c) /AS /On /AP << /N << /On 5 0 R /Off 6 0 R >> >>", "ON"},
      {"two states and no AS: Off", "", "/FT /Btn /T (c) /AP << /N << /On 5 0 R /Off 6 0 R >> >>", "OFF"},
      {"one state and no AS: that state", "", "/FT /Btn /T (c) /AP << /N << /On 5 0 R >> >>", "ON"},
      {"hidden widget", "", "/FT /Btn /T (c) /F 6 /AS /On /AP << /N << /On 5 0 R >> >>", ""},
      {"NeedAppearances regenerates over a stored appearance", " /NeedAppearances true",
       "/FT /Tx /T (t) /V (new) /DA (/F 5 Tf 0 g) /AP << /N 5 0 R >>", "new"},
      {"a signed field keeps its appearance whatever the form asks", " /NeedAppearances true",
       "/FT /Sig /T (s) /V << /Type /Sig /Contents <00> >> /AP << /N 5 0 R >>", "ON"},
      {"an unsigned one gets the placeholder", " /NeedAppearances true",
       "/FT /Sig /T (s) /AP << /N 5 0 R >>", "SIGN HERE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = openForm(
        "/AcroForm << /Fields [4 0 R] /DR << /Font << /F << /Type /Font /Subtype /Type1 /BaseFont "
        "/Helvetica >> >> >>" + c.catalogExtra + " >>",
        "4 0 R", {"<< " + rect + " " + c.widget + " >>", stream("ON"), stream("OFF")});
    ASSERT_NE(opened->doc->getCatalog()->getForm(), nullptr);
    // The reports made while drawing are captured only to keep them out of the test's output.
    testing::internal::CaptureStderr();
    const std::string drawn = drawnPage(opened.get());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(drawn, c.drawn);
  }
}

}  // namespace

namespace {

// The text page n draws after a fresh open, with the whole form read first or not.
std::string drawnText(const std::string& bytes, int n, bool wholeFormFirst) {
  // The document is opened anew at every call, because the catalog keeps the form it has read.
  // With a shared document an earlier page would change how much of the form is already known.
  auto opened = doctest::openBytes(bytes);
  // Must come before the trace: it reads the form through all pages, so that drawing page n finds
  // the whole form and not the part up to n.
  if (wholeFormFirst) opened->doc->getCatalog()->getForm();
  contenttrace::ReaderSettings settings;
  testing::internal::CaptureStderr();
  std::string text;
  for (const contenttrace::TracedGlyph& glyph : contenttrace::lectioTrace(opened->doc.get(), n).glyphs) {
    for (unsigned u : glyph.unicode) text += static_cast<char>(u);
  }
  testing::internal::GetCapturedStderr();
  return text;
}

}  // namespace

// Drawing a page reads the form only as far as that page, and draws what the whole form
// draws there: a widget listed on two pages belongs to the first (and to the one its "P"
// names), the widgets of a document
// with fields are left to the form, and one whose own field is unusable is left out only
// when some other page gives the form a field.
TEST_F(InteractiveFormTest, DrawingAPageReadsTheFormOnlyUpToIt) {
  // Each document has three pages, and each page is drawn twice, from a form read only as far as
  // needed and from one read whole. Both must give the text listed for that page.
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  auto appearance = [&](const std::string& label) {
    const std::string body = "BT /F 5 Tf 0 0 Td (" + label + ") Tj ET";
    return "<< /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F " + font +
           " >> >> /Length " + std::to_string(body.size()) + " >> stream\n" + body + "\nendstream";
  };
  auto page = [](const std::string& annots) {
    return "<< /Type /Page /MediaBox [0 0 300 300] /Annots [" + annots + "] >>";
  };
  const std::string widget = "/Type /Annot /Subtype /Widget /Rect [10 10 30 30] /F 4";
  // 1 catalog, 2 root over two nodes (3 and 4), pages 5, 6 and 7, then 8 on.
  auto document = [&](const std::string& catalogExtra, const std::vector<std::string>& annots,
                      const std::vector<std::string>& rest) {
    // The pages hang under two nodes, the first with page 1 alone. Page 1 can so be reached
    // without opening node 4, which the checks at the end depend on. The objects in rest start at
    // number 8.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
        "<< /Type /Pages /Kids [5 0 R] /Count 1 >>",
        "<< /Type /Pages /Kids [6 0 R 7 0 R] /Count 2 >>",
        page(annots[0]), page(annots[1]), page(annots[2])};
    objects.insert(objects.end(), rest.begin(), rest.end());
    return buildPdf(objects);
  };
  // A widget meant for a single page has its label in one entry of drawn only. In the fourth case
  // page 1 is empty because page 3 gives the form a field, and this must hold even when only page
  // 1 is drawn.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> drawn;  // pages 1 to 3
  } cases[] = {
      {"a field tree; a widget on pages 1 and 3 is drawn on page 1",
       document("/AcroForm << /Fields [8 0 R 9 0 R] >>", {"8 0 R", "", "8 0 R 9 0 R"},
                {"<< " + widget + " /FT /Btn /T (a) /AP << /N 10 0 R >> >>",
                 "<< " + widget + " /FT /Btn /T (b) /AP << /N 11 0 R >> >>", appearance("A"),
                 appearance("B")}),
       {"A", "", "B"}},
      {"a widget on pages 1 and 3 naming page 3 is drawn on page 3 too",
       document("/AcroForm << /Fields [8 0 R] >>", {"8 0 R", "", "8 0 R"},
                {"<< " + widget + " /FT /Btn /T (a) /P 7 0 R /AP << /N 9 0 R >> >>", appearance("A")}),
       {"A", "", "A"}},
      {"no AcroForm: widgets of the pages are the fields",
       document("", {"8 0 R", "9 0 R", ""},
                {"<< " + widget + " /FT /Btn /T (a) /AP << /N 10 0 R >> >>",
                 "<< " + widget + " /FT /Btn /T (b) /AP << /N 11 0 R >> >>", appearance("A"),
                 appearance("B")}),
       {"A", "B", ""}},
      {"no AcroForm: a widget without a type is left out once a later page gives a field",
       document("", {"8 0 R", "", "9 0 R"},
                {"<< " + widget + " /AP << /N 10 0 R >> >>",
                 "<< " + widget + " /FT /Btn /T (b) /AP << /N 11 0 R >> >>", appearance("A"),
                 appearance("B")}),
       {"", "", "B"}},
      {"no AcroForm and no field anywhere: the widget is drawn as an annotation",
       document("", {"8 0 R", "", ""}, {"<< " + widget + " /AP << /N 9 0 R >> >>", appearance("A")}),
       {"A", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int n = 1; n <= 3; ++n) {
      SCOPED_TRACE("page " + std::to_string(n));
      EXPECT_EQ(drawnText(c.bytes, n, false), c.drawn[size_t(n - 1)]);
      EXPECT_EQ(drawnText(c.bytes, n, true), c.drawn[size_t(n - 1)]);
    }
  }
  // Page 1 of a document with a field tree reads no later page.
  auto opened = doctest::openBytes(cases[0].bytes);
  {
    contenttrace::ReaderSettings settings;
    testing::internal::CaptureStderr();
    contenttrace::lectioTrace(opened->doc.get(), 1);
    testing::internal::GetCapturedStderr();
  }
  // getPageRef answers with number -1 for a page the catalog has not loaded, and asking does not
  // load it. Page 1 is object 5; the other two must still be unknown after the drawing.
  EXPECT_EQ(opened->doc->getCatalog()->getPageRef(1).num, 5);
  EXPECT_EQ(opened->doc->getCatalog()->getPageRef(2).num, -1);
  EXPECT_EQ(opened->doc->getCatalog()->getPageRef(3).num, -1);
}

// Drawing the last page of a form document whose widgets name their page ("P") loads no
// earlier page, with a field tree or with page widgets alone; a widget without "P" has the
// earlier pages' Annots read to find where it first appears, and still draws.
TEST_F(InteractiveFormTest, DrawingTheLastWidgetPageLoadsNoEarlierPage) {
  // The object numbers below are built on six pages: page k is object 2 + k, its widget 8 + k and
  // its appearance 14 + k. Another page count needs new offsets and another Fields list in tree.
  constexpr int kPages = 6;
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  // 1 catalog, 2 root, pages 3..8, widgets 9..14, appearances 15..20.
  auto document = [&](const std::string& catalogExtra, bool lastNamesItsPage) {
    // The empty second string keeps the place of object 2. The page tree root can be written only
    // once the list of kids is complete, and adding it later would shift every number after it.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>", ""};
    std::string kids;
    for (int k = 1; k <= kPages; ++k) {
      kids += std::to_string(2 + k) + " 0 R ";
      objects.push_back("<< /Type /Page /MediaBox [0 0 300 300] /Annots [" + std::to_string(8 + k) +
                        " 0 R] >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
    for (int k = 1; k <= kPages; ++k) {
      // Only the last widget can lose its P. The others keep theirs, so any reading of earlier
      // pages comes from the widget on the page that is drawn.
      const bool namesPage = k < kPages || lastNamesItsPage;
      objects.push_back("<< /Type /Annot /Subtype /Widget /Rect [10 10 30 30] /F 4 /FT /Btn /T (w" +
                        std::to_string(k) + ")" +
                        (namesPage ? " /P " + std::to_string(2 + k) + " 0 R" : std::string()) +
                        " /AP << /N " + std::to_string(14 + k) + " 0 R >> >>");
    }
    for (int k = 1; k <= kPages; ++k) {
      // Page k shows the k-th letter, so the text of page 6 is "F" and that of page 2 is "B".
      const std::string body = "BT /F 5 Tf 0 0 Td (" + std::string(1, char('A' + k - 1)) + ") Tj ET";
      objects.push_back("<< /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F " + font +
                        " >> >> /Length " + std::to_string(body.size()) + " >> stream\n" + body +
                        "\nendstream");
    }
    return buildPdf(objects);
  };
  const std::string tree = "/AcroForm << /Fields [9 0 R 10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] >>";
  const struct {
    const char* what;
    std::string bytes;
    // The number of pages whose Annots are read in search of a widget's first appearance. It is 0
    // when P answers the question and 6 - 1 = 5 when all pages before the last have to be looked
    // at.
    int pagesIndexed;
  } cases[] = {
      {"a field tree, every widget naming its page", document(tree, true), 0},
      {"page widgets alone, every widget naming its page", document("", true), 0},
      {"a field tree, the last widget without P", document(tree, false), kPages - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = doctest::openBytes(c.bytes);
    {
      contenttrace::ReaderSettings settings;
      testing::internal::CaptureStderr();
      contenttrace::lectioTrace(opened->doc.get(), kPages);
      testing::internal::GetCapturedStderr();
    }
    PdfCatalog* catalog = opened->doc->getCatalog();
    for (int k = 1; k < kPages; ++k) {
      // Either every earlier page has been loaded, with page k as object 2 + k, or none has. A
      // partly read document would fail in both kinds of case.
      EXPECT_EQ(catalog->getPageRef(k).num, c.pagesIndexed ? 2 + k : -1) << "page " << k;
    }
    ASSERT_NE(catalog->getFormThroughPage(kPages), nullptr);
    // Asking for the form through the page just drawn must add no reading of its own, so the count
    // is still the one the drawing left.
    EXPECT_EQ(catalog->getFormThroughPage(kPages)->getPagesIndexed(), c.pagesIndexed);
    EXPECT_EQ(drawnText(c.bytes, kPages, false), "F");
    EXPECT_EQ(drawnText(c.bytes, kPages, true), "F");
    EXPECT_EQ(drawnText(c.bytes, 2, false), "B");
  }
}

// Drawing a page that lists no widget reads no other page, whether the document has a
// field tree, a form made of page widgets only, or no form at all; what it draws is what
// it draws with the whole form read.
TEST_F(InteractiveFormTest, APageWithoutWidgetsReadsNoOtherPage) {
  const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  const std::string body = "BT /F 5 Tf 0 0 Td (L) Tj ET";
  const std::string appearance = "<< /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F " +
                                 font + " >> >> /Length " + std::to_string(body.size()) +
                                 " >> stream\n" + body + "\nendstream";
  auto page = [](const std::string& annots) {
    return "<< /Type /Page /MediaBox [0 0 300 300] /Annots [" + annots + "] >>";
  };
  // 1 catalog, 2 root, pages 3, 4 and 5; 6 a widget on the first page, 7 a link on the last,
  // 8 the appearance both use.
  auto document = [&](const std::string& catalogExtra, const std::string& widget) {
    // The widget and the link share one appearance, so "L" is expected on page 1 and on page 3. In
    // the last case the widget has no FT and there is no AcroForm, so no form comes about and the
    // widget is drawn as a plain annotation.
    return buildPdf({"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
                     "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>", page("6 0 R"),
                     page(""), page("7 0 R"),
                     "<< /Type /Annot /Subtype /Widget /Rect [10 10 30 30] /F 4 " + widget +
                         " /AP << /N 8 0 R >> >>",
                     "<< /Type /Annot /Subtype /Link /Rect [40 40 60 60] /Border [0 0 0] "
                     "/AP << /N 8 0 R >> >>",
                     appearance});
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a field tree", document("/AcroForm << /Fields [6 0 R] >>", "/FT /Btn /T (a)")},
      {"a form of page widgets", document("", "/FT /Btn /T (a)")},
      {"no form", document("", "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = doctest::openBytes(c.bytes);
    {
      contenttrace::ReaderSettings settings;
      testing::internal::CaptureStderr();
      contenttrace::lectioTrace(opened->doc.get(), 3);
      testing::internal::GetCapturedStderr();
    }
    // Pages 1 and 2 stay unknown to the catalog although page 1 lists a widget. Page 3, which was
    // drawn, is object 5.
    EXPECT_EQ(opened->doc->getCatalog()->getPageRef(1).num, -1);
    EXPECT_EQ(opened->doc->getCatalog()->getPageRef(2).num, -1);
    EXPECT_EQ(opened->doc->getCatalog()->getPageRef(3).num, 5);
    EXPECT_EQ(drawnText(c.bytes, 3, false), "L");
    EXPECT_EQ(drawnText(c.bytes, 3, true), "L");
    EXPECT_EQ(drawnText(c.bytes, 1, false), "L");
  }
}

namespace {

// A form of kFormPages pages, each with one text-field widget that names its page, and one
// field whose two widgets (kids without "Parent") sit on pages 2 and 5. Objects: 1 catalog,
// 2 root, 3 font, pages 4.., widgets after them, then the two-widget field and its kids, then
// one appearance a page.
constexpr int kFormPages = 40;

// With 40 pages the numbers run: pages 4 to 43, widgets 44 to 83, the shared field 84 with its
// kids 85 and 86, appearances 87 to 127. The first two objects are filled in at the end, when the
// lists of fields and kids are known.
std::string countedFormDocument() {
  std::vector<std::string> objects = {"", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  const int firstPage = 4, firstWidget = firstPage + kFormPages, group = firstWidget + kFormPages;
  const int firstAppearance = group + 3;
  std::string kids, fields;
  // The space at the end is needed: references are joined directly to each other and to the next
  // key, as in "/P 4 0 R /AP".
  auto ref = [](int n) { return std::to_string(n) + " 0 R "; };
  for (int k = 0; k < kFormPages; ++k) {
    kids += ref(firstPage + k);
    std::string annots = ref(firstWidget + k);
    // k counts from 0, so these are pages 2 and 5. The kid is listed after the page's own widget,
    // which fixes the order of the drawn text.
    if (k == 1) annots += ref(group + 1);
    if (k == 4) annots += ref(group + 2);
    objects.push_back("<< /Type /Page /MediaBox [0 0 300 300] /Annots [" + annots + "] >>");
  }
  for (int k = 0; k < kFormPages; ++k) {
    fields += ref(firstWidget + k);
    objects.push_back("<< /Type /Annot /Subtype /Widget /Rect [10 10 30 30] /F 4 /FT /Btn /T (w" +
                      std::to_string(k + 1) + ") /P " + ref(firstPage + k) + "/AP << /N " +
                      ref(firstAppearance + k) + ">> >>");
  }
  fields += ref(group);
  // The kids carry no Parent, so this node itself is the field and its two widgets are not fields
  // of their own. The form therefore has 40 + 1 fields, this one last.
  objects.push_back("<< /FT /Btn /Ff 65536 /T (g) /Kids [" + ref(group + 1) + ref(group + 2) + "] >>");
  for (int k : {1, 4}) {
    objects.push_back("<< /Type /Annot /Subtype /Widget /Rect [40 40 60 60] /F 4 /P " +
                      ref(firstPage + k) + "/AP << /N " + ref(firstAppearance + kFormPages) + ">> >>");
  }
  // One appearance more than there are pages: the last one, object 127, is shared by both kids of
  // the group.
  for (int k = 0; k <= kFormPages; ++k) {
    // The labels run from '0' to '0' + 40 = 'X'. None of these characters needs escaping in a PDF
    // string; with 44 pages the last would be a backslash and spoil its stream.
    const std::string body = "BT /F 5 Tf 0 0 Td (" + std::string(1, char('0' + k)) + ") Tj ET";
    objects.push_back("<< /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F << /Type /Font /Subtype "
                      "/Type1 /BaseFont /Helvetica >> >> >> /Length " + std::to_string(body.size()) + " >> stream\n" + body + "\nendstream");
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] >> >>";
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kFormPages) + " >>";
  return buildPdf(objects);
}

}  // namespace

// Drawing a page makes only the fields with a widget on it, and parses none of the other
// fields written plainly (the walk reads what it needs of them from the file's bytes), so
// the work of a page does not grow with the form; asking for a field makes it.
TEST_F(InteractiveFormTest, DrawingAPageMakesOnlyItsOwnFields) {
  const std::string bytes = countedFormDocument();
  for (int n = 1; n <= kFormPages; ++n) {
    SCOPED_TRACE("page " + std::to_string(n));
    const bool grouped = n == 2 || n == 5;
    std::string expected(1, char('0' + n - 1));
    // Pages 2 and 5 also draw a kid of the shared field, whose label 'X' follows the page's own.
    if (grouped) expected += char('0' + kFormPages);
    EXPECT_EQ(drawnText(bytes, n, false), expected);
    EXPECT_EQ(drawnText(bytes, n, true), expected);
    auto opened = doctest::openBytes(bytes);
    {
      contenttrace::ReaderSettings settings;
      testing::internal::CaptureStderr();
      contenttrace::lectioTrace(opened->doc.get(), n);
      testing::internal::GetCapturedStderr();
    }
    // The catalog, root, page, widget and appearance; the two-widget field and its kids.
    EXPECT_LE(opened->doc->getXRef()->getObjectsParsed(), 10);
    InteractiveForm* form = opened->doc->getCatalog()->getForm();
    ASSERT_NE(form, nullptr);
    // Reading the whole form here makes no further field. There is one for the page's own widget,
    // and a second on the two pages that show the shared field.
    EXPECT_EQ(form->getFieldsMade(), grouped ? 2 : 1);
    ASSERT_EQ(form->getNumFields(), kFormPages + 1);
    EXPECT_EQ(utf8Name(form->getField(kFormPages)), "g");
    EXPECT_EQ(form->getField(kFormPages)->getType(), formFieldPushButton);
    // Asking for the last field makes it on an ordinary page, 1 + 1 = 2. On pages 2 and 5 it was
    // made by the drawing, and asking twice must not make it again.
    EXPECT_EQ(form->getFieldsMade(), 2);
  }
}

// A form made of the pages' own widgets, read for one page first and then whole, has every
// page's field in page order: what the page read found is taken back and found again.
TEST_F(InteractiveFormTest, TheWholeFormAfterAPageKeepsPageOrder) {
  // 1 catalog, 2 root, pages 3 to 5, widgets 6 to 8.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"};
  // Page k is object 3 + k and its widget 6 + k, counted from 0. The catalog has no AcroForm, so
  // the order of the fields can come only from the pages.
  for (int k = 0; k < 3; ++k) {
    objects.push_back("<< /Type /Page /MediaBox [0 0 300 300] /Annots [" + std::to_string(6 + k) +
                      " 0 R] >>");
  }
  for (int k = 0; k < 3; ++k) {
    objects.push_back("<< /Type /Annot /Subtype /Widget /Rect [10 10 30 30] /FT /Tx /T (w" +
                      std::to_string(k + 1) + ") /P " + std::to_string(3 + k) + " 0 R >>");
  }
  const std::string bytes = buildPdf(objects);
  for (int first = 1; first <= 3; ++first) {
    SCOPED_TRACE("page " + std::to_string(first) + " first");
    auto opened = doctest::openBytes(bytes);
    // Reads the form for one page before fieldsOf asks for all of it. If the later reading only
    // added to the earlier one, starting with page 3 would put w3 in front of w1 and w2.
    ASSERT_NE(opened->doc->getCatalog()->getFormThroughPage(first), nullptr);
    std::vector<std::string> names;
    for (const FieldSeen& field : fieldsOf(opened.get())) names.push_back(field.name);
    EXPECT_EQ(names, (std::vector<std::string>{"w1", "w2", "w3"}));
  }
}
