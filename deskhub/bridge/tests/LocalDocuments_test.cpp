// Local documents through the page: the folder the browser announces, the changes
// file and user number on disk, and the requests the page sends.
#include "PageFixture.h"

#include <kel_test/FileBytes.h>
#include <kel_test/HostileStrings.h>
#include <kel_test/TempFolder.h>

#include <filesystem>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using kel_test::ReadBytes;

// The text as a script literal of UTF-16 escapes, as a page's script holds it.
std::string ScriptLiteral(const std::wstring& text) {
  std::string literal = "'";
  char unit[8];
  const auto add = [&](unsigned u) {
    std::snprintf(unit, sizeof unit, "\\u%04x", u);
    literal += unit;
  };
  for (wchar_t w : text) {
    const auto c = static_cast<unsigned>(w);
    if (c < 0x10000) {
      add(c);
    } else {
      add(0xD800 + ((c - 0x10000) >> 10));
      add(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return literal + "'";
}

// Every file that exists under the folder.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The editor's answers to the document messages, kept for the test to look at.
const char kEditor[] =
    "window.applied = 'none'; window.pwned = undefined;"
    "window.DesktopOfflineAppDocumentApplyChanges = function (a) { window.applied = a; };"
    "window.DesktopOfflineAppDocumentEndLoad = function () {};"
    "window.DesktopOfflineAppDocumentSignatures = function () {};";

class LocalDocumentsTest : public BridgePageTest {
 protected:
  void SetUp() override {
    BridgePageTest::SetUp();
    fs::create_directories(folder);
    std::ofstream(folder / "Editor.bin", std::ios::binary) << "DOCY";
    OpenPage("file:///opt/kel/index.html");
    PrepareFrames(kEditor, "");
  }
  // The browser converted the document into the folder and tells the page.
  void LoadDocument() {
    ASSERT_TRUE(Deliver(Make("onlocaldocument_loadend",
                             {"s:" + folder.string(), "s:/src/x.docx", "b:false", "s:", "i:0"})));
  }
  // A second page of the renderer process, whose requests are recorded as well.
  CefRefPtr<CefBrowser> AnotherPage(int id) {
    return CefCreatePageForTests(
        id, new DelegateForwarder(delegate),
        [this](CefRefPtr<CefFrame>, CefRefPtr<CefProcessMessage> m) { sent.push_back(m); },
        nullptr);
  }
  std::string Call(CefRefPtr<CefFrame> frame, const std::string& script) {
    return Eval(frame, "String(KelWorkbench." + script + ")");
  }
  std::string Changes() const { return ReadBytes(folder / "changes" / "changes0.json"); }
  std::string Quoted(const fs::path& path) const { return "'" + path.string() + "'"; }

  const kel_test::TempFolder scratch{"kel-localdoc"};
  const fs::path folder = scratch.Path() / "doc";
};

TEST_F(LocalDocumentsTest, TheChangesFileFollowsThePagesHistory) {
  LoadDocument();
  EXPECT_TRUE(fs::is_directory(folder / "changes"));
  EXPECT_EQ(Call(editor, "IsLocalFile()"), "true");
  const struct {
    const char* call;
    const char* file;
    int index;
  } steps[] = {
      {"LocalFileSaveChanges(['a', 'b'], 0, 2)", "\"a\",\"b\",", 2},
      {"LocalFileSaveChanges(['c'], 2, 1)", "\"a\",\"b\",\"c\",", 3},
      {"LocalFileSaveChanges(['d'], 1, 1)", "\"a\",\"d\",", 2},
      {"LocalFileSaveChanges(['e', 'f'], 5, 0)", "\"a\",\"d\",", 5},
      {"LocalFileSaveChanges('g', 5, 1)", "\"a\",\"d\",\"g\",", 6},
      {"LocalFileSaveChanges(['h'], 6, 3)", "\"a\",\"d\",\"g\",\"h\",", 9},
      {"LocalFileSaveChanges(['x'], 6)", "\"a\",\"d\",\"g\",\"h\",", 9},
      {"LocalFileSaveChanges(['i', 'j'], 2, 1)", "\"a\",\"d\",\"i\",", 3},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.call);
    EXPECT_EQ(Call(editor, step.call), "undefined");
    EXPECT_EQ(Changes(), step.file);
    EXPECT_EQ(Call(editor, "LocalFileGetCurrentChangesIndex()"), std::to_string(step.index));
  }
}

// Items from earlier runs stay when the page rewinds to the start of its own history.
TEST_F(LocalDocumentsTest, ChangesOfEarlierRunsAreKeptWhenThePageRewinds) {
  fs::create_directories(folder / "changes");
  std::ofstream(folder / "changes" / "changes0.json", std::ios::binary) << "\"p\",\"q\",\"r\",";
  LoadDocument();
  EXPECT_EQ(Call(editor, "LocalFileGetOpenChangesCount()"), "3");
  Call(editor, "LocalFileSaveChanges(['x'], 0, 1)");
  EXPECT_EQ(Changes(), "\"p\",\"q\",\"r\",\"x\",");
  Call(editor, "LocalFileSaveChanges(['y'], 0, 1)");
  EXPECT_EQ(Changes(), "\"p\",\"q\",\"r\",\"y\",");
  EXPECT_EQ(Call(editor, "LocalFileGetCurrentChangesIndex()"), "1");
}

TEST_F(LocalDocumentsTest, TheUserNumberCountsPerFolderAcrossPagesAndSavedStaysTrue) {
  EXPECT_EQ(Call(editor, "CheckUserId()"), "1");
  EXPECT_EQ(Call(editor, "CheckUserId()"), "1");
  LoadDocument();
  EXPECT_EQ(Call(editor, "CheckUserId()"), "1");
  EXPECT_EQ(Call(editor, "CheckUserId()"), "2");
  EXPECT_EQ(ReadBytes(folder / "user_name.log"), "2");

  // A second view of the same document keeps counting.
  CefRefPtr<CefBrowser> other = AnotherPage(8);
  CefAddFrameForTests(other, 21, "", "file:///opt/kel/index.html", -1);
  CefRefPtr<CefFrame> otherEditor =
      CefAddFrameForTests(other, 22, "frameEditor", "file:///opt/kel/index.html#e", 21);
  PrepareFrame(otherEditor, kEditor, "");
  ASSERT_TRUE(delegate->OnProcessMessageReceived(
      nullptr, other.get(), PID_BROWSER,
      Make("onlocaldocument_loadend",
           {"s:" + folder.string(), "s:/src/x.docx", "b:true", "s:", "i:0"})));
  EXPECT_EQ(Call(otherEditor, "CheckUserId()"), "3");
  EXPECT_EQ(ReadBytes(folder / "user_name.log"), "3");

  EXPECT_EQ(Call(editor, "LocalFileGetSaved()"), "false");
  Call(editor, "LocalFileSetSaved()");
  EXPECT_EQ(Call(editor, "LocalFileGetSaved()"), "false");
  Call(editor, "LocalFileSetSaved(true)");
  Call(editor, "LocalFileSetSaved(false)");
  EXPECT_EQ(Call(editor, "LocalFileGetSaved()"), "true");
}

// A page cannot point the handler's writes at a folder of its choosing: only the
// frame the browser announced the folder to, and only that folder, takes effect.
TEST_F(LocalDocumentsTest, OnlyTheFolderAnnouncedToTheCallingFrameTakesEffect) {
  const fs::path elsewhere = scratch.Path() / "elsewhere";
  fs::create_directories(elsewhere);
  // Before the browser announces anything, the editor's own call does nothing.
  Call(editor, "LocalFileRecoverFolder(" + Quoted(folder) + ")");
  EXPECT_FALSE(fs::exists(folder / "changes"));

  LoadDocument();
  // Another frame of the page names the announced folder.
  Call(side, "LocalFileRecoverFolder(" + Quoted(folder) + ")");
  Call(side, "LocalFileSaveChanges(['side'], 0, 1)");
  EXPECT_EQ(Call(side, "CheckUserId()"), "1");
  EXPECT_EQ(Call(side, "IsLocalFile()"), "false");
  // The editor names a folder of its own choosing.
  Call(editor, "LocalFileRecoverFolder(" + Quoted(elsewhere) + ")");
  Call(editor, "LocalFileSaveChanges(['editor'], 0, 1)");
  // A portal page names the announced folder.
  CefRefPtr<CefBrowser> portal = AnotherPage(9);
  CefRefPtr<CefFrame> portalFrame =
      CefAddFrameForTests(portal, 31, "", "https://portal.example/index.html", -1);
  Call(portalFrame, "LocalFileRecoverFolder(" + Quoted(folder) + ")");
  Call(portalFrame, "LocalFileSaveChanges(['portal'], 0, 1)");
  EXPECT_EQ(Call(portalFrame, "CheckUserId()"), "1");
  // Once the editor's page is gone, a new page in a frame of the same id gets nothing.
  delegate->OnContextReleased(nullptr, page, editor, editor->GetV8Context());
  CefRefPtr<CefBrowser> next = AnotherPage(10);
  CefAddFrameForTests(next, 1, "", "file:///opt/kel/index.html", -1);
  CefRefPtr<CefFrame> nextEditor =
      CefAddFrameForTests(next, 2, "frameEditor", "file:///opt/kel/index.html#e", 1);
  Call(nextEditor, "LocalFileRecoverFolder(" + Quoted(folder) + ")");
  EXPECT_EQ(Call(nextEditor, "IsLocalFile()"), "false");
  Call(nextEditor, "LocalFileSaveChanges(['next'], 0, 1)");

  EXPECT_EQ(Changes(), "\"editor\",");
  EXPECT_FALSE(fs::exists(folder / "user_name.log"));
  EXPECT_FALSE(fs::exists(elsewhere / "changes"));
  EXPECT_EQ(Call(editor, "IsLocalFile()"), "true");
}

// Stored changes come back to the page as the very texts it gave, whatever they hold.
TEST_F(LocalDocumentsTest, HostileChangesComeBackUnchangedAfterAReload) {
  std::vector<std::string> texts = HostileTexts();
  texts.push_back("\\u0022");
  texts.push_back("\"],[\"");
  texts.push_back("x\x01\x1f\x7fy");
  LoadDocument();
  editor->GetV8Context()->Enter();
  CefRefPtr<CefV8Value> list = CefV8Value::CreateArray(static_cast<int>(texts.size()));
  for (size_t i = 0; i < texts.size(); ++i)
    list->SetValue(static_cast<int>(i), CefV8Value::CreateString(texts[i]));
  editor->GetV8Context()->GetGlobal()->SetValue("TEXTS", list, V8_PROPERTY_ATTRIBUTE_NONE);
  editor->GetV8Context()->Exit();
  Call(editor, "LocalFileSaveChanges(TEXTS.slice(0, 4), 0, 4)");
  Call(editor, "LocalFileSaveChanges(TEXTS.slice(4), 4, TEXTS.length - 4)");
  Call(editor, "LocalFileSaveChanges(TEXTS[0], TEXTS.length, 1)");

  LoadDocument();
  EXPECT_EQ(Eval(editor, "JSON.stringify(applied) === JSON.stringify(TEXTS.concat([TEXTS[0]]))"),
            "true")
      << Eval(editor, "JSON.stringify(applied)");
  EXPECT_EQ(Call(editor, "LocalFileGetOpenChangesCount()"), std::to_string(texts.size() + 1));
  EXPECT_EQ(Eval(editor, "typeof window.pwned"), "undefined");
}

TEST_F(LocalDocumentsTest, RequestsCarryTheirArgumentsAndNothingWithoutThem) {
  const struct {
    const char* call;
    std::vector<std::string> sends;
  } cases[] = {
      {"LocalFileSave('saveas=true')", {"onlocaldocument_onsavestart('saveas=true','','',0,'')"}},
      {"LocalFileSave('p', 'pw', 'doc', 7, 'sig')", {"onlocaldocument_onsavestart('p','pw','doc',7,'sig')"}},
      {"LocalFileSave('p', 5, null, 7, 9)", {"onlocaldocument_onsavestart('p','','',7,'')"}},
      {"LocalFileSave('p', 'pw', 'doc')", {"onlocaldocument_onsavestart('p','pw','doc',0,'')"}},
      {"LocalFileSave()", {}},
      {"LocalFileOpen()", {"onlocaldocument_open()"}},
      {"LocalFileOpen('/d/a.docx')", {"onlocaldocument_open('/d/a.docx')"}},
      {"LocalFileOpen('/d/a.docx', 1)", {"onlocaldocument_open()"}},
      {"LocalFileCreate(2)", {"onlocaldocument_create(2)"}},
      {"LocalFileCreate()", {}},
      {"LocalFileOpenRecent(3)", {"onlocaldocument_openrecents(3)"}},
      {"LocalFileOpenRecent()", {}},
      {"LocalFileRemoveRecent(1)", {"onlocaldocument_removerecents(1)"}},
      {"LocalFileRemoveRecent()", {}},
      {"LocalFileOpenRecover(4)", {"onlocaldocument_openrecovers(4)"}},
      {"LocalFileOpenRecover()", {}},
      {"LocalFileRemoveRecover(0)", {"onlocaldocument_removerecovers(0)"}},
      {"LocalFileRemoveRecover()", {}},
      {"LocalFileRemoveAllRecovers()", {"onlocaldocument_removeallrecovers()"}},
      {"LocalStartOpen()", {"onlocaldocument_loadstart()"}},
      {"Logout('https://portal.example')", {"on_logout('https://portal.example')"}},
      {"Logout()", {}},
      {"SetAdvancedOptions('{\"a\":1}')", {"on_setadvancedoptions('{\"a\":1}')"}},
      {"SetAdvancedOptions()", {}},
      {"DropDovoviFiles()", {"DropDovoviFiles()"}},
      {"SetDropFiles(['/d/b.pdf', '/d/a.docx'])", {}},
      {"DropDovoviFiles()", {"DropDovoviFiles('/d/b.pdf','/d/a.docx')"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    sent.clear();
    EXPECT_EQ(Call(editor, c.call), "undefined");
    EXPECT_EQ(Take(), c.sends);
  }
  EXPECT_EQ(Eval(editor, "KelWorkbench.GetDropFiles().join('|')"), "/d/b.pdf|/d/a.docx");
}

// Each file and document name a page hands a native function arrives as the very text (a
// lone surrogate as U+FFFD, which the script engine's boundary gives), stored or sent on
// whole; no call touches a file but the announced folder's changes file.
TEST_F(LocalDocumentsTest, HostileNamesReachEachNativeFunctionUnchanged) {
  LoadDocument();
  Call(editor, "LocalFileSaveChanges(['first'], 0, 1)");
  const std::vector<std::string> before = Listing(scratch.Path());
  const auto argument = [](const CefRefPtr<CefProcessMessage>& m, size_t i) {
    return m->GetArgumentList()->GetString(i).ToWString();
  };
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    const std::wstring expected = kel_test::WithSurrogatesReplaced(row.text);
    const std::string text = ScriptLiteral(row.text), wanted = ScriptLiteral(expected);
    sent.clear();
    const struct {
      std::string call;
      const char* request;
      size_t at;
    } sends[] = {{"SetDocumentName(" + text + ")", "set_document_name", 0},
                 {"LocalFileOpen(" + text + ")", "onlocaldocument_open", 0},
                 {"LocalFileSave(" + text + ", " + text + ", " + text + ", 1, " + text + ")",
                  "onlocaldocument_onsavestart", 0},
                 {"SetDropFiles([" + text + "])", nullptr, 0},
                 {"DropDovoviFiles()", "DropDovoviFiles", 0}};
    for (const auto& c : sends) {
      SCOPED_TRACE(c.request ? c.request : "SetDropFiles");
      sent.clear();
      EXPECT_EQ(Call(editor, c.call), "undefined");
      if (!c.request) {
        EXPECT_TRUE(sent.empty());
        continue;
      }
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0]->GetName().ToString(), c.request);
      ASSERT_GT(sent[0]->GetArgumentList()->GetSize(), c.at);
      EXPECT_TRUE(argument(sent[0], c.at) == expected)
          << kel_test::HexCodePoints(argument(sent[0], c.at).substr(0, 40));
    }
    Call(editor, "LocalFileSetSourcePath(" + text + ")");
    EXPECT_EQ(Eval(editor, "KelWorkbench.LocalFileGetSourcePath() === " + wanted), "true");
    EXPECT_EQ(Eval(editor, "KelWorkbench.GetDropFiles().length === 1 && "
                           "KelWorkbench.GetDropFiles()[0] === " + wanted),
              "true");
    // A folder the browser did not announce, named by the row, is never touched.
    Call(editor, "LocalFileRecoverFolder(" + text + ")");
    Call(editor, "LocalFileSaveChanges([" + text + "], KelWorkbench.LocalFileGetCurrentChangesIndex(), 1)");
  }
  // The changes file holds each row's text, and nothing else was made anywhere.
  std::vector<std::string> after = Listing(scratch.Path());
  EXPECT_EQ(after, before);
  std::string all = "['first',";
  for (const kel_test::HostileString& row : kel_test::HostileStrings())
    all += ScriptLiteral(kel_test::WithSurrogatesReplaced(row.text)) + ",";
  all.back() = ']';
  LoadDocument();
  EXPECT_EQ(Eval(editor, "JSON.stringify(applied) === JSON.stringify(" + all + ")"), "true");
}

}  // namespace
