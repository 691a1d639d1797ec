/*
 * Loads small XFA documents from memory and checks the records that come out: their names, where
 * their values come from, their layout, picture and barcode parts, and the errors reported on bad
 * input. Most tests pass a string through scan and read the result by full name with valueOf or by
 * position with fieldAt. Tests that look at errors install Reports::record, clear its list before
 * loading and remove the callback again, since both are shared by the whole process. The last
 * three tests use large or deeply nested input to hold lookup work and copied bytes within their
 * bounds.
 */
#include "content/xfa/XFAScanner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/ScopedObject.h"
#include "core/ErrorReport.h"
#include "core/MemStream.h"
#include "core/Memory.h"
#include "core/PdfArray.h"

namespace {

// A stream object over text that the caller keeps alive.
void makeStream(const std::string& text, PdfObject* out) {
  PdfObject noDict;
  noDict.initNull();
  out->initStream(new MemStream(text.data(), 0, static_cast<unsigned>(text.size()), &noDict));
}

// The stream object goes out of scope here while the scanner lives on, and in many tests the text
// is a temporary too, so the records must own what the tests read from them.
std::unique_ptr<XFAScanner> scan(const std::string& xml) {
  ScopedObject xfa;
  makeStream(xml, xfa.out());
  return std::unique_ptr<XFAScanner>(XFAScanner::load(xfa.get()));
}

// The two markers keep a field that was never recorded apart from one that was recorded with a
// null value.
std::string valueOf(XFAScanner* scanner, const char* name) {
  GString key(name);
  XFAFieldInfo* field = scanner->findField(&key);
  if (!field) return "<no field>";
  return field->value ? field->value->cstr() : "<no value>";
}

// The callback is a plain function, so the messages gather in a function-local static. They stay
// from one test to the next unless a test clears the list first.
struct Reports {
  static std::vector<std::string>& list() {
    static std::vector<std::string> messages;
    return messages;
  }
  static void record(void*, ErrorCategory, int, const char* message) { list().push_back(message); }
};

// One form with a case for each naming and value rule. B has no data and only a form-packet value;
// C has a form-packet value and a template default; Check3 has no value anywhere; both G fields
// bind globally to repeated data; D's data lies outside its page level; the data holds one value
// for the whole Choice group; InDraw sits inside a named draw.
const char kForm[] =
    "<?xml version='1.0'?><xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'>"
    "<template><subform name='form1'>"
    "<subform><field name='A'/><field name='A'/></subform>"
    "<field name='B'/>"
    "<field name='C'><value>\n  <text>templ</text>\n</value></field>"
    "<field name='Check1'><ui><checkButton/></ui><items><integer>1</integer></items></field>"
    "<field name='Check2'><ui><checkButton/></ui><items><integer>1</integer></items></field>"
    "<field name='Check3'><ui><checkButton/></ui><items><integer>1</integer></items></field>"
    "<field name='G'><bind match='global'/></field><field name='G'><bind match='global'/></field>"
    "<field name='H'/><field name='H'/>"
    "<subform name='page'><field name='D'/></subform>"
    "<exclGroup name='Choice'><field name='Yes'/><field name='No'/></exclGroup>"
    "<draw name='label'><field name='InDraw'/></draw>"
    "</subform></template>"
    "<xfa:datasets xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/'><xfa:data><form1>"
    "<A>a0</A><A>a1</A><Check1>1</Check1><Check2>0</Check2>"
    "<G>g0</G><G>g1</G><H>h0</H><H>h1</H><D>d</D><Choice>2</Choice>"
    "</form1></xfa:data></xfa:datasets>"
    "<form><subform name='form1'><field name='B'><value><text>formB</text></value></field>"
    "<field name='C'><value><text>formC</text></value></field></subform></form>"
    "</xdp:xdp>";

TEST(XFAScanner, FieldsAreNamedWithTheirRepetitionIndexes) {
  auto scanner = scan(kForm);
  ASSERT_TRUE(scanner);
  std::vector<std::string> names;
  for (int i = 0; i < scanner->getNumFields(); ++i) names.push_back(scanner->fieldAt(i)->name->cstr());
  // The two A fields stand in an unnamed subform, so they are named and counted under form1. The
  // draw adds no level either, giving form1[0].InDraw[0], while the exclusion group does. Both G
  // fields keep separate indexes here, although their bindings share index 0.
  const std::vector<std::string> expected = {
      "form1[0].A[0]",       "form1[0].A[1]",      "form1[0].B[0]",        "form1[0].C[0]",
      "form1[0].Check1[0]",  "form1[0].Check2[0]", "form1[0].Check3[0]",   "form1[0].G[0]",
      "form1[0].G[1]",       "form1[0].H[0]",      "form1[0].H[1]",        "form1[0].page[0].D[0]",
      "form1[0].Choice[0].Yes[0]", "form1[0].Choice[0].No[0]", "form1[0].InDraw[0]"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(valueOf(scanner.get(), "form1[0].Z[0]"), "<no field>");
}

TEST(XFAScanner, ValuesComeFromDataFormPacketOrDefault) {
  auto scanner = scan(kForm);
  ASSERT_TRUE(scanner);
  // Check1 and Check2 turn the data 1 and 0 into "On" and "Off" against the on value 1. Check3 has
  // nothing to compare, so its value stays null instead of becoming "Off".
  const std::pair<const char*, const char*> cases[] = {
      {"form1[0].A[0]", "a0"},
      {"form1[0].A[1]", "a1"},
      {"form1[0].B[0]", "formB"},  // no data: the form packet's value
      {"form1[0].C[0]", "formC"},  // the form packet before the template default
      {"form1[0].Check1[0]", "On"},
      {"form1[0].Check2[0]", "Off"},
      {"form1[0].Check3[0]", "<no value>"},
      {"form1[0].G[0]", "g0"},
      {"form1[0].G[1]", "g0"},  // a global binding always takes index 0
      {"form1[0].H[1]", "h1"},
      {"form1[0].page[0].D[0]", "d"},  // the data leaves the page level out
      {"form1[0].Choice[0].Yes[0]", "2"},  // the exclusion group's own value
      {"form1[0].Choice[0].No[0]", "2"},
  };
  for (const auto& c : cases) EXPECT_EQ(valueOf(scanner.get(), c.first), c.second) << c.first;

  // With neither datasets nor a form packet, the template's own default is the only source left.
  auto noForm = scan(
      "<xdp><template><subform name='f'><field name='C'><value><text>templ</text></value></field>"
      "</subform></template></xdp>");
  ASSERT_TRUE(noForm);
  EXPECT_EQ(valueOf(noForm.get(), "f[0].C[0]"), "templ");
}

TEST(XFAScanner, LayoutPictureAndBarcodeParts) {
  auto scanner = scan(
      "<xdp><template><subform name='f'>"
      "<field name='P'><para hAlign='right' vAlign='middle'/><ui><numericEdit/></ui>"
      "<format><picture>num{9.99}</picture></format></field>"
      "<field name='Q'><para hAlign='justify'/><ui><dateTimeEdit/></ui></field>"
      "<field name='R'><ui><textEdit/></ui><format><picture>999</picture></format></field>"
      "<field name='Bar'><ui><barcode type='pdf417' moduleWidth='0.5mm' moduleHeight='2'"
      " errorCorrectionLevel='3' wideNarrowRatio='5:2' dataLength='12' textLocation='none'/></ui>"
      "</field>"
      "<field name='Plain'><ui><barcode type='code128' wideNarrowRatio='2.5:0'/></ui></field>"
      "<field name='Units'><ui><barcode type='x' moduleWidth='1cm' moduleHeight='3pt'/></ui></field>"
      "</subform></template></xdp>");
  ASSERT_TRUE(scanner);
  GString p("f[0].P[0]"), q("f[0].Q[0]"), r("f[0].R[0]");
  XFAFieldInfo* fieldP = scanner->findField(&p);
  ASSERT_TRUE(fieldP && fieldP->layoutInfo && fieldP->pictureInfo);
  EXPECT_EQ(fieldP->layoutInfo->hAlign, 2);
  EXPECT_EQ(fieldP->layoutInfo->vAlign, 1);
  EXPECT_EQ(fieldP->pictureInfo->subtype, XFAFieldPictureInfo::kNumeric);
  EXPECT_STREQ(fieldP->pictureInfo->picture->cstr(), "num{9.99}");
  XFAFieldInfo* fieldQ = scanner->findField(&q);
  ASSERT_TRUE(fieldQ && fieldQ->layoutInfo);
  // An alignment outside the known ones, here "justify", falls back to 0, the left side.
  EXPECT_EQ(fieldQ->layoutInfo->hAlign, 0);
  EXPECT_FALSE(fieldQ->pictureInfo);  // no format picture
  XFAFieldInfo* fieldR = scanner->findField(&r);
  ASSERT_TRUE(fieldR && fieldR->pictureInfo);
  EXPECT_EQ(fieldR->pictureInfo->subtype, XFAFieldPictureInfo::kText);
  // R has no para element, so there is no layout record at all, rather than one filled with
  // defaults.
  EXPECT_FALSE(fieldR->layoutInfo);

  GString bar("f[0].Bar[0]"), plain("f[0].Plain[0]"), units("f[0].Units[0]");
  XFAFieldBarcodeInfo* b = scanner->findField(&bar)->barcodeInfo.get();
  ASSERT_TRUE(b);
  EXPECT_STREQ(b->barcodeType->cstr(), "pdf417");
  // Lengths come out in points: 0.5 mm is 0.5 * 72 / 25.4, about 1.417. A number without a unit
  // counts as inches, so the height "2" is 2 * 72 = 144.
  EXPECT_DOUBLE_EQ(b->moduleWidth, 1.4173228346456694);
  EXPECT_DOUBLE_EQ(b->moduleHeight, 144);
  EXPECT_EQ(b->errorCorrectionLevel, 3);
  EXPECT_EQ(b->dataLength, 12);
  // The ratio 5:2 is divided out to 2.5.
  EXPECT_DOUBLE_EQ(b->wideNarrowRatio, 2.5);
  EXPECT_STREQ(b->textLocation->cstr(), "none");
  XFAFieldBarcodeInfo* d = scanner->findField(&plain)->barcodeInfo.get();
  ASSERT_TRUE(d);
  // A second part of zero is not divided by: "2.5:0" keeps 2.5. The attributes this barcode leaves
  // out show the defaults of XFAFieldBarcodeInfo.
  EXPECT_DOUBLE_EQ(d->wideNarrowRatio, 2.5);
  EXPECT_DOUBLE_EQ(d->moduleWidth, 0.7086614173228346);
  EXPECT_DOUBLE_EQ(d->moduleHeight, 14.173228346456694);
  EXPECT_EQ(d->errorCorrectionLevel, 0);
  EXPECT_STREQ(d->textLocation->cstr(), "below");
  XFAFieldBarcodeInfo* u = scanner->findField(&units)->barcodeInfo.get();
  ASSERT_TRUE(u);
  // 1 cm is 72 / 2.54, about 28.35 points, and 3pt is taken as it is.
  EXPECT_DOUBLE_EQ(u->moduleWidth, 28.346456692913385);
  EXPECT_DOUBLE_EQ(u->moduleHeight, 3);
}

TEST(XFAScanner, PacketsOfAnArrayAreJoined) {
  // The cut falls between two packets inside the root element, so neither part is well-formed
  // alone and the load works only if the streams are joined before parsing.
  const std::string head = "<xdp><template><subform name='f'><field name='A'/></subform></template>";
  const std::string tail = "<xfa:datasets><xfa:data><f><A>joined</A></f></xfa:data></xfa:datasets></xdp>";
  ScopedObject xfa;
  xfa.out()->initArray(nullptr);
  // The loop goes over pointers because the streams read the text in place; head and tail outlive
  // the load, which copies made by the loop would not.
  for (const std::string* part : {&head, &tail}) {
    PdfObject name, stream;
    name.initName(copyCString("packet"));
    xfa->getArray()->add(&name);
    makeStream(*part, &stream);
    xfa->getArray()->add(&stream);
  }
  std::unique_ptr<XFAScanner> scanner(XFAScanner::load(xfa.get()));
  ASSERT_TRUE(scanner);
  EXPECT_EQ(valueOf(scanner.get(), "f[0].A[0]"), "joined");
}

TEST(XFAScanner, WrongObjectsAndXmlAreReported) {
  setErrorCallback(Reports::record, nullptr);
  Reports::list().clear();
  ScopedObject number;
  number.out()->initInt(3);
  EXPECT_FALSE(XFAScanner::load(number.get()));

  // The array has the right shape, a name and then its packet, but the packet is an integer
  // instead of a stream.
  ScopedObject array;
  array.out()->initArray(nullptr);
  PdfObject name, notStream;
  name.initName(copyCString("template"));
  notStream.initInt(1);
  array->getArray()->add(&name);
  array->getArray()->add(&notStream);
  EXPECT_FALSE(XFAScanner::load(array.get()));

  EXPECT_FALSE(scan("<!-- no root -->"));
  // A root element without a template is valid input: it gives a scanner with no fields, not null.
  auto empty = scan("<xdp/>");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->getNumFields(), 0);
  setErrorCallback(nullptr, nullptr);
  // Comparing the whole list checks the order of the three messages and also that the empty root
  // reported nothing.
  EXPECT_EQ(Reports::list(), (std::vector<std::string>{"XFA object is wrong type",
                                                       "XFA array element is wrong type",
                                                       "Invalid XML in XFA form"}));
}

TEST(XFAScanner, AMissingLeafUnderNestedRepeatedDataCostsLinearWork) {
  // Every level of the binding name matches and the innermost never does; each level
  // may also try every shorter path below it, which must not be repeated (2^depth tries).
  // The field after it still gets its data.
  for (const int depth : {24, 60}) {
    // The data nests exactly as the template does but holds no "missing" element. At depth 24,
    // trying each level both matched and skipped would take about 2^24, or 16.8 million, tries,
    // more than the lookup budget of 10 million.
    std::string templ, data;
    for (int i = 0; i < depth; ++i) templ += "<subform name='s'>", data += "<s>";
    templ += "<field name='missing'/>";
    for (int i = 0; i < depth; ++i) templ += "</subform>", data += "</s>";
    setErrorCallback(Reports::record, nullptr);
    Reports::list().clear();
    auto scanner = scan("<xdp><template>" + templ + "<field name='late'/></template>" +
                        "<xfa:datasets><xfa:data>" + data +
                        "<late>here</late></xfa:data></xfa:datasets></xdp>");
    setErrorCallback(nullptr, nullptr);
    ASSERT_TRUE(scanner);
    ASSERT_EQ(scanner->getNumFields(), 2);
    EXPECT_EQ(scanner->fieldAt(0)->value, nullptr);
    EXPECT_EQ(valueOf(scanner.get(), "late[0]"), "here");
    EXPECT_FALSE(scanner->dataLookupsCut());
    EXPECT_TRUE(Reports::list().empty());
    // Each data node with each rest of the path at most once.
    EXPECT_LE(scanner->getDataLookupWork(), 2L * (depth + 2) * (depth + 2)) << depth;
  }
}

// Ten thousand rows of data, each looked up by its index: every field gets its own value,
// and a bound that runs out says so instead of leaving values out quietly.
TEST(XFAScanner, EveryRowOfALongDataListIsRead) {
  // Walking the sibling list for each row would take about 10000 * 10000 / 2 = 50 million steps
  // and overrun the budget. With the children indexed once, the load needs about 50,000: three
  // path segments for each field, and some 20,000 children indexed.
  const int rows = 10000;
  std::string templ, data;
  for (int i = 0; i < rows; ++i) {
    templ += "<subform name='row'><field name='v'/></subform>";
    data += "<row><v>" + std::to_string(i) + "</v></row>";
  }
  setErrorCallback(Reports::record, nullptr);
  Reports::list().clear();
  auto scanner = scan("<xdp><template><subform name='f'>" + templ +
                      "</subform></template><xfa:datasets><xfa:data><f>" + data +
                      "</f></xfa:data></xfa:datasets></xdp>");
  setErrorCallback(nullptr, nullptr);
  ASSERT_TRUE(scanner);
  ASSERT_EQ(scanner->getNumFields(), rows);
  // A step of 997 samples eleven rows, ending at 9970; the last row is checked on its own below.
  for (int i = 0; i < rows; i += 997) {
    const std::string name = "f[0].row[" + std::to_string(i) + "].v[0]";
    EXPECT_EQ(valueOf(scanner.get(), name.c_str()), std::to_string(i)) << name;
  }
  EXPECT_EQ(valueOf(scanner.get(), "f[0].row[9999].v[0]"), "9999");
  EXPECT_TRUE(Reports::list().empty());
}

TEST(XFAScanner, SharedDataAndLongNamesCannotMultiplyTheText) {
  // Two thousand fields bound to one 200 KB value: copying it into every record
  // would take 400 MB.
  std::string fields;
  for (int i = 0; i < 2000; ++i) fields += "<field name='G'><bind match='global'/></field>";
  const std::string big(200000, 'v');
  const std::string xml = "<xdp><template><subform name='f'>" + fields +
                          "</subform></template><xfa:datasets><xfa:data><f><G>" + big +
                          "</G></f></xfa:data></xfa:datasets></xdp>";
  auto scanner = scan(xml);
  ASSERT_TRUE(scanner);
  // The text is about 292 KB, so the allowance is about 4 * 292 KB + 1 MiB, or 2.2 MB. That leaves
  // room for roughly eleven of the two thousand fields.
  long copied = 0;
  for (int i = 0; i < scanner->getNumFields(); ++i) {
    XFAFieldInfo* record = scanner->fieldAt(i);
    copied += record->name->length() + (record->value ? record->value->length() : 0);
    // The limit drops whole records and never shortens a value, so each record that was kept holds
    // all 200,000 bytes.
    EXPECT_EQ(record->value ? record->value->length() : 0, static_cast<int>(big.size()));
  }
  // Without this check, a scanner that kept no records would pass the size limit too.
  EXPECT_GT(scanner->getNumFields(), 0);
  EXPECT_LE(copied, 4 * static_cast<long>(xml.size()) + (1 << 20));

  // A name past 16 KB leaves its part of the template unread; the rest is kept.
  auto named = scan("<xdp><template><subform name='f'><subform name='" + std::string(20000, 'n') +
                    "'><field name='In'/></subform><field name='Out'/></subform></template></xdp>");
  ASSERT_TRUE(named);
  // The name of 20,000 bytes is over kXFAMaxNameBytes, 16384, so its subform and the field In are
  // skipped, while the walk goes on to the sibling Out.
  ASSERT_EQ(named->getNumFields(), 1);
  EXPECT_STREQ(named->fieldAt(0)->name->cstr(), "f[0].Out[0]");
}

}  // namespace
