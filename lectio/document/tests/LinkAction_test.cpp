/*
 * Tests how link destinations and link actions are built from PDF objects written as short text
 * literals. Each literal is parsed by ParsedObject, and the resulting object goes to the
 * LinkDestination constructor or to LinkAction::createFromAction. Two table-driven tests compare
 * the outcome with one row per input, and a last test checks details the action table has no
 * column for. Stderr is captured around the calls under test, because problems in the input are
 * reported there; a capture has to be closed before the next one starts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/GString.h"
#include "core/MemStream.h"
#include "core/Parser.h"
#include "core/Lexer.h"
#include "core/PdfArray.h"
#include "document/LinkAction.h"

namespace {

// One PDF object parsed from text, with the reports its reading made.
class ParsedObject {
 public:
  // The stream is given a pointer into the member text_, not into the parameter, so the buffer
  // lasts as long as the parsed object.
  explicit ParsedObject(const std::string& text) : text_(text) {
    // The stream constructor wants a dictionary object; plain text has none, so a null object is
    // passed.
    PdfObject noDict;
    noDict.initNull();
    auto* stream = new MemStream(text_.data(), 0, static_cast<unsigned>(text_.size()), &noDict);
    PdfParser parser(nullptr, new PdfLexer(nullptr, stream), false);
    parser.parseObject(&object_);
  }
  ~ParsedObject() { object_.free(); }
  PdfObject* get() { return &object_; }

 private:
  std::string text_;
  PdfObject object_;
};

// A null string becomes "(null)", so a missing value shows up as a readable mismatch. Passing the
// length keeps embedded zero bytes.
std::string str(const GString* s) { return s ? std::string(s->cstr(), s->length()) : "(null)"; }

TEST(LinkDestination, ReadsEachKind) {
  struct Case {
    const char* array;
    bool ok;
    LinkDestinationKind kind;
    int page;
    const char* values;  // left bottom right top zoom / change-left change-top change-zoom
    const char* report;
  };
  // Pages in the array count from 0 and getPageNum from 1, so 3 gives 4. In the first row the null
  // left clears change-left, while 700 and the explicit zoom 0 set their flags: "0 0 0 700 0 / 0 1
  // 1". A wrongly typed position in FitH or FitR is reported but still gives a usable destFit,
  // whereas in XYZ it makes the destination invalid.
  const Case cases[] = {
      {"[3 /XYZ null 700 0]", true, destXYZ, 4, "0 0 0 700 0 / 0 1 1", ""},
      {"[5 /FitH]", false, destXYZ, 6, "", "Annotation destination array is too short"},
      {"[5 /FitH (a)]", true, destFit, 6, "0 0 0 0 0 / 0 0 0", "Bad annotation destination position"},
      {"[5 /FitV 30]", true, destFitV, 6, "30 0 0 0 0 / 1 0 0", ""},
      {"[5 /FitR 0 0 (a) 100]", true, destFit, 6, "0 0 0 0 0 / 0 0 0", "Bad annotation destination position"},
      {"[5 /FitR 1 2 3 4]", true, destFitR, 6, "1 2 3 4 0 / 0 0 0", ""},
      {"[5 /XYZ (a)]", false, destXYZ, 6, "", "Bad annotation destination position"},
      {"[5 /Fly]", false, destXYZ, 6, "", "Unknown annotation destination type"},
      {"[(p) /Fit]", false, destXYZ, 0, "", "Bad annotation destination"},
      {"[7]", false, destXYZ, 0, "", "Annotation destination array is too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.array);
    ParsedObject array(c.array);
    // Checked before the capture starts, since a fatal assertion returns at once and would leave
    // the capture open.
    ASSERT_TRUE(array.get()->isArray());
    testing::internal::CaptureStderr();
    LinkDestination dest(array.get()->getArray());
    std::string reports = testing::internal::GetCapturedStderr();
    // An empty expected report is found in any text, so rows with "" accept whatever was printed.
    EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
    ASSERT_EQ(dest.isOk(), c.ok);
    // For a rejected destination only the report and isOk() are compared; the kind, page and
    // values in those rows are ignored.
    if (!c.ok) continue;
    EXPECT_EQ(dest.getKind(), c.kind);
    EXPECT_EQ(dest.getPageNum(), c.page);
    char values[128];
    // %g prints whole numbers without decimals, so 700.0 matches "700" in the table.
    snprintf(values, sizeof values, "%g %g %g %g %g / %d %d %d", dest.getLeft(), dest.getBottom(),
             dest.getRight(), dest.getTop(), dest.getZoom(), dest.getChangeLeft(), dest.getChangeTop(),
             dest.getChangeZoom());
    EXPECT_EQ(std::string(values), c.values);
  }
}

TEST(LinkAction, ActionsFromDictionaries) {
  struct Case {
    const char* action;
    const char* base;
    int kind;  // -1: no action
    const char* value;  // the main string of the action
  };
  const Case cases[] = {
      {"<< /S /URI /URI (www.example.org) >>", nullptr, actionURI, "http://www.example.org"},
      {"<< /S /URI /URI (mailto:a/b) >>", "http://base", actionURI, "mailto:a/b"},
      {"<< /S /URI /URI (doc/page.html) >>", "http://base/dir", actionURI, "http://base/dir/doc/page.html"},
      {"<< /S /URI /URI (/doc) >>", "http://base/?", actionURI, "http://base/?doc"},
      {"<< /S /URI /URI (doc/page.html) >>", nullptr, actionURI, "doc/page.html"},
      {"<< /S /URI /URI 5 >>", nullptr, -1, ""},
      {"<< /S /GoToR /F (/c/dir/file.pdf) /D (chapter) >>", nullptr, actionGoToR, "c:\\dir\\file.pdf"},
      {"<< /S /GoToR /F << /F (/server/share/f) >> /D [0 /Fit] >>", nullptr, actionGoToR, "\\\\server\\share\\f"},
      {"<< /S /GoToR /F (//server/f) /D [0 /Fit] >>", nullptr, actionGoToR, "\\server\\f"},
      {"<< /S /GoToR /F (dir/f) /D [0 /Fit] >>", nullptr, actionGoToR, "dir\\f"},
      {"<< /S /GoToR /F (a\\\\/b) /D [0 /Fit] >>", nullptr, actionGoToR, "a/b"},
      {"<< /S /GoToR /F 3 /D [0 /Fit] >>", nullptr, -1, ""},
      {"<< /S /Launch /F null /Win << /F (run.exe) /P (-x) >> >>", nullptr, actionLaunch, "run.exe"},
      {"<< /S /Launch >>", nullptr, -1, ""},
      {"<< /S /Named /N /NextPage >>", nullptr, actionNamed, "NextPage"},
      {"<< /S /Named >>", nullptr, -1, ""},
      {"<< /S /Movie /T (clip) >>", nullptr, actionMovie, "clip"},
      {"<< /S /Movie >>", nullptr, -1, ""},
      {"<< /S /JavaScript /JS (app.alert\\(1\\)) >>", nullptr, actionJavaScript, "app.alert(1)"},
      {"<< /S /JavaScript /JS 1 >>", nullptr, -1, ""},
      {"<< /S /SubmitForm /F (http://x) /Flags 4 >>", nullptr, actionSubmitForm, "http://x"},
      {"<< /S /Hide /T (field) >>", nullptr, actionHide, ""},
      {"<< /S /Hide /T 5 /H true >>", nullptr, -1, ""},
      {"<< /S /Sound >>", nullptr, actionUnknown, "Sound"},
      {"<< /S (GoTo) >>", nullptr, -1, ""},
      {"(not an action)", nullptr, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    ParsedObject object(c.action);
    // A null base means that no base URI is passed at all.
    std::unique_ptr<GString> base(c.base ? new GString(c.base) : nullptr);
    testing::internal::CaptureStderr();
    std::unique_ptr<LinkAction> action(LinkAction::createFromAction(object.get(), base.get()));
    // Closes the capture and drops its text; reports are not compared in this table.
    testing::internal::GetCapturedStderr();
    if (c.kind < 0) {
      EXPECT_EQ(action, nullptr);
      continue;
    }
    ASSERT_NE(action, nullptr);
    // Fatal on mismatch, because the static_casts below are unchecked and rely on the kind being
    // right.
    ASSERT_EQ(action->getKind(), c.kind);
    std::string value;
    switch (action->getKind()) {
      case actionURI: value = str(static_cast<LinkURI*>(action.get())->getURI()); break;
      case actionGoToR: value = str(static_cast<LinkGoToR*>(action.get())->getFileName()); break;
      case actionLaunch: value = str(static_cast<LinkLaunch*>(action.get())->getFileName()); break;
      case actionNamed: value = str(static_cast<LinkNamed*>(action.get())->getName()); break;
      case actionMovie: value = str(static_cast<LinkMovie*>(action.get())->getTitle()); break;
      case actionJavaScript: value = str(static_cast<LinkJavaScript*>(action.get())->getScript()); break;
      case actionSubmitForm: value = str(static_cast<LinkSubmitForm*>(action.get())->getURL()); break;
      case actionUnknown: value = str(static_cast<LinkUnknown*>(action.get())->getAction()); break;
      // Hide actions land here and leave value empty, which is why their row expects "".
      default: break;
    }
    EXPECT_EQ(value, c.value);
  }
}

// A missing /H is reported as a wrong type, yet the action is still created with the flag false.
// The launch half reads /P from the /Win dictionary.
TEST(LinkAction, HideWithoutFlagAndLaunchParameters) {
  ParsedObject hide("<< /S /Hide /T [(a) (b)] >>");
  testing::internal::CaptureStderr();
  std::unique_ptr<LinkAction> action(LinkAction::createFromAction(hide.get(), nullptr));
  std::string reports = testing::internal::GetCapturedStderr();
  ASSERT_NE(action, nullptr);
  EXPECT_FALSE(static_cast<LinkHide*>(action.get())->getHide());
  EXPECT_NE(reports.find("Hide action H value is wrong type"), std::string::npos);

  ParsedObject launch("<< /S /Launch /Win << /F (run.exe) /P (-x) >> >>");
  // The hide action is released only once the launch action exists; its parsed source is still
  // alive then.
  action.reset(LinkAction::createFromAction(launch.get(), nullptr));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(str(static_cast<LinkLaunch*>(action.get())->getParameters()), "-x");
}

}  // namespace
