/*
 * Sends the messages the browser addresses to pages through the renderer and checks which frame's
 * script ran, and with what. A recorder script put into the frames replaces the page's callbacks:
 * each call appends its name and its arguments as JSON to __calls, and the tests read that array
 * back with Eval. Hostile text passed as an argument must come out as the same string, and
 * window.pwned must stay undefined. The document tests write files to a temporary folder first,
 * because the message carries the folder's path and the page is given the bytes as base64.
 */
#include "PageFixture.h"
#include <kel_test/HostileStrings.h>
#include <kel_test/TempFolder.h>
#include <tessel/ScriptLiteral.h>
#include <tessel/StringExt.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kel_client_renderer::GetProcessAccessList;

// Quotes, backslashes, a script end tag and a statement: must arrive as text.
const char kEvil[] = "a\"b\\c</script>'); window.pwned = 1; //";

// The prefix tells Make the type of the argument: "s:" text, "i:" a whole number, "b:" a boolean.
std::string EvilArg() {
  return std::string("s:") + kEvil;
}

// Page callbacks that record their calls as name + JSON of the arguments.
const char kRecorder[] =
    "window.__calls = []; window.Kel = {};"
    "function rec(n) { return function () {"
    "  __calls.push(n + JSON.stringify([].slice.call(arguments))); }; }"
    "window.kel_nativeOnSpellCheck = rec('spell'); window.KelWorkbench_Save = rec('save');"
    "window.editor = { kel_nativePrint: rec('print'), local_sendEvent: rec('event'),"
    "                  kel_setLocalRestrictions: rec('restrict') };"
    "window.kel_desktop_on_load_js = rec('loadjs'); window.DesktopSaveQuestionReturn = "
    "rec('question');"
    "window.on_native_message = rec('native'); window.on_editor_native_message = "
    "rec('editornative');"
    "window.onupdaterecents = rec('recents'); window.onupdaterecovers = rec('recovers');"
    "window.DesktopOfflineAppDocumentAddImageEnd = rec('addimage');"
    "window.kel_initAdvancedOptions = rec('advanced');"
    "window.on_native_open_filename_dialog = rec('open');"
    "window.on_native_save_filename_dialog = rec('savedialog');"
    "window.DesktopOfflineAppDocumentEndSave = rec('endsave');"
    "window.DesktopOfflineAppDocumentEndLoad = rec('endload');"
    "window.DesktopOfflineAppDocumentApplyChanges = rec('changes');"
    "window.DesktopOfflineAppDocumentSignatures = rec('signatures');"
    "window.onDocumentCompare = rec('compare');"
    "KelWorkbench.NativeViewerOpen = rec('viewer');"
    "function last() { return __calls.length ? __calls[__calls.length - 1] : 'none'; }";

// The base SetUp and OpenPage come first, because the recorder can only be put into frames that
// exist. The scripts see the hostile text as EVIL, so a check compares against it without quoting
// it a second time.
class PageMessagesTest : public BridgePageTest {
 protected:
  void SetUp() override {
    BridgePageTest::SetUp();
    OpenPage("https://portal.example/index.html");
    PrepareFrames(kRecorder, kEvil);
  }
};

// The rows share one page and __calls is not cleared between them, so each check looks at last(),
// the newest call, or at a value the message set.
TEST_F(PageMessagesTest, EachMessageCallsThePageInItsFrame) {
  const std::string evil = std::string("s:") + kEvil;
  // The checks pin how arguments are rearranged. A print with one text gives [null,null,text],
  // while two texts give just two nulls; undefined shows as null in this JSON. A save end of 0,
  // "x", "y" arrives as 0, "y", "x". An open dialog answer with "b:false" passes one path as a
  // string, with "b:true" an array of them. An empty frame id there ends up in frame 2, and "s:3"
  // in frame 3.
  const struct {
    const char* name;
    std::vector<std::string> args;
    int frame;
    const char* check;  // script that must give "true"
  } cases[] = {
      {"keyboard_layout", {"i:1033"}, 3, "kel_current_keyboard_layout === 1033"},
      {"cef_control_id",
       {"i:4", "b:false"},
       2,
       "KelWorkbench.GetEditorId() === 4 && KelWorkbench.IsSignaturesSupport() === false"},
      {"on_js_context_created_callback", {"i:2", "i:7"}, 2, "KelWorkbench.GetCryptoMode() === 7"},
      {"spell_check_response",
       {"s:{\"words\":[\"a\"]}", "s:3"},
       3,
       "last() === 'spell[{\"words\":[\"a\"]}]'"},
      {"document_save", {}, 2, "last() === 'save[]'"},
      {"print", {evil}, 2, "last() === 'print' + JSON.stringify([null, null, EVIL])"},
      {"print", {"s:x", "s:y"}, 2, "last() === 'print[null,null]'"},
      {"on_native_message",
       {"s:cmd", evil, "s:side"},
       3,
       "last() === 'native' + JSON.stringify(['cmd', EVIL])"},
      {"on_editor_native_message",
       {evil, "s:p"},
       2,
       "last() === 'editornative' + JSON.stringify([EVIL, 'p'])"},
      {"onlocaldocument_sendrecents",
       {"s:[{\"path\":\"C:\\\\x\"}]"},
       1,
       "last() === 'recents[[{\"path\":\"C:\\\\\\\\x\"}]]'"},
      {"onlocaldocument_sendrecovers", {"s:[]"}, 1, "last() === 'recovers[[]]'"},
      {"onlocaldocument_additionalparams",
       {"i:2", evil, "s:a\nb"},
       2,
       "last() === 'advanced' + JSON.stringify([2, EVIL, 'a<!--break-->b'])"},
      // A '\\' is a character of a Linux name: the page gets the file's own path.
      {"native_viewer_onopened",
       {"s:/d/a\\b.pdf", "s:/f\\g", "s:w"},
       2,
       "last() === 'viewer' + JSON.stringify(['/d/a\\\\b.pdf', '/f\\\\g', 'w'])"},
      {"on_editor_warning",
       {evil},
       2,
       "last() === 'event' + JSON.stringify(['kel_onError', EVIL, 0])"},
      {"on_file_save_question", {"b:true"}, 2, "last() === 'question[true]'"},
      {"on_open_filename_dialog",
       {"s:", "b:false", evil},
       2,
       "last() === 'open' + JSON.stringify([EVIL])"},
      {"on_open_filename_dialog",
       {"s:3", "b:true", "s:/p/a.png", "s:/p/b.png"},
       3,
       "last() === 'open[[\"/p/a.png\",\"/p/b.png\"]]'"},
      {"on_save_filename_dialog",
       {"s:", evil},
       2,
       "last() === 'savedialog' + JSON.stringify([EVIL])"},
      {"set_drop_files",
       {"s:/d/a.txt", evil},
       3,
       "JSON.stringify(KelWorkbench.GetDropFiles()) === JSON.stringify(['/d/a.txt', EVIL])"},
      {"onlocaldocument_onsaveend",
       {evil, "i:0", "s:x", "s:y"},
       2,
       "last() === 'endsave[0,\"y\",\"x\"]' && KelWorkbench.LocalFileGetSourcePath() === EVIL"},
      {"onlocaldocument_onsaveend",
       {"s:", "i:3", "s:x", "s:"},
       2,
       "last() === 'endsave[3]' && KelWorkbench.LocalFileGetSaved() === true"},
      {"onlocaldocument_onaddimage", {evil}, 2, "last() === 'addimage' + JSON.stringify([EVIL])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Deliver(Make(c.name, c.args)));
    EXPECT_EQ(Eval(FrameOf(c.frame), c.check), "true") << Eval(FrameOf(c.frame), "last()");
    // A frame other than the target is searched too. Once set, the variable would stay, so the
    // first row reported is the one whose text ran.
    for (CefRefPtr<CefFrame> f : {main, editor, side})
      EXPECT_EQ(Eval(f, "typeof window.pwned"), "undefined");
  }
  EXPECT_TRUE(delegate->GetViewerDocumentFlag());
  // Paths the browser hands over in dialog and drop messages become readable to the renderer. This
  // is the second of two picked files, so listing just the first would fail here.
  EXPECT_TRUE(GetProcessAccessList()->IsInAllowedFolder(L"/p/b.png"));
  EXPECT_TRUE(GetProcessAccessList()->IsInAllowedFolder(L"/d/a.txt"));
  EXPECT_TRUE(GetProcessAccessList()->IsInAllowedFolder(CefString(kEvil).ToWString()));
  // The keyboard message carries no frame id. Its row looked at frame 3, and the main frame must
  // have the value as well.
  EXPECT_EQ(Eval(main, "String(kel_current_keyboard_layout)"), "1033");
}

// The ids are an empty text, letters, a number too large for 64 bits and a sign without digits.
// Deliver still answers true: the message counts as handled even though no frame is found for it.
TEST_F(PageMessagesTest, FrameIdsThatAreNoNumbersReachNoFrameAndThrowNothing) {
  for (const char* id : {"", "abc", "99999999999999999999999", "-"}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(Deliver(Make("spell_check_response", {"s:{}", std::string("s:") + id})));
  }
  for (CefRefPtr<CefFrame> f : {main, editor, side}) EXPECT_EQ(Eval(f, "last()"), "none");
  // A spell-check answer that is not JSON throws in the page, running nothing.
  EXPECT_TRUE(Deliver(Make("spell_check_response", {"s:1); window.pwned = (1", "s:2"})));
  // Pasted unparsed between the brackets of a call, this text would close the call after 1 and run
  // the assignment as a second statement.
  EXPECT_EQ(Eval(editor, "typeof window.pwned"), "undefined");
}

// Names are matched by exact case: "Keyboard_layout" differs from a known message in one capital
// and is still unknown.
TEST_F(PageMessagesTest, UnknownNamesGoToTheHookAndTheRouter) {
  EXPECT_FALSE(Deliver(Make("Keyboard_layout", {"i:1"})));
  EXPECT_FALSE(Deliver(Make("on_is_cookie_absent", {})));
  // Both refused messages were passed on to the router, hence two; sync_command_end is sent only
  // after this count.
  EXPECT_EQ(delegate->GetMessageRouter()->GetMessageCount(), 2u);
  EXPECT_EQ(Eval(main, "typeof kel_current_keyboard_layout"), "undefined");
  EXPECT_TRUE(Deliver(Make("sync_command_end", {})));
  EXPECT_FALSE(delegate->GetEditorApiFlag());
}

TEST_F(PageMessagesTest, LocalDocumentLoadEndReadsTheDocumentAndItsChanges) {
  namespace fs = std::filesystem;
  const kel_test::TempFolder scratch("kel-loadend");
  const fs::path folder = scratch.Path();
  fs::create_directories(folder / "changes");
  std::ofstream(folder / "Editor.bin", std::ios::binary) << "DOCY";
  // The changes file is a run of JSON items, each followed by a comma, with no enclosing brackets.
  // The page must get it as the array ["a","b"], so the trailing comma may not yield a third item
  // or a syntax error.
  std::ofstream(folder / "changes" / "changes0.json", std::ios::binary) << "\"a\",\"b\",";
  ASSERT_TRUE(Deliver(Make("onlocaldocument_loadend",
                           {"s:" + folder.string(), "s:/src/x.docx", "b:true", "s:[1]", "i:1"})));
  // Joining all calls checks their order as well as their content: changes, restrictions, the
  // document, then signatures. The document arrives as base64 with its unencoded length, so the
  // four bytes DOCY become RE9DWQ== and 4.
  EXPECT_EQ(Eval(editor, "__calls.join('|')"),
            "changes[[\"a\",\"b\"]]|restrict[1,true]|endload[\"" + folder.string() +
                "\",\"RE9DWQ==\",4]|signatures[\"[1]\"]");
  // Two is the number of items in the changes file, not of files in the folder.
  EXPECT_EQ(Eval(editor, "KelWorkbench.LocalFileGetOpenChangesCount()"), "2");
  EXPECT_EQ(Eval(editor, "KelWorkbench.LocalFileGetSourcePath()"), "/src/x.docx");
  EXPECT_EQ(Eval(editor, "KelWorkbench.IsLocalFile()"), "true");
}

TEST_F(PageMessagesTest, CompareLoadEndListsTheMediaAndLoadJsRunsTheFileThenTheCallback) {
  namespace fs = std::filesystem;
  const kel_test::TempFolder scratch("kel-compare");
  const fs::path folder = scratch.Path();
  fs::create_directories(folder / "media");
  std::ofstream(folder / "media" / "x.png", std::ios::binary) << "P";
  std::ofstream(folder / "Editor.bin", std::ios::binary) << "AB";
  std::ofstream(folder / "load.js", std::ios::binary) << "window.fromFile = 'yes';";
  ASSERT_TRUE(Deliver(Make("oncompare_loadend", {"i:0", "s:" + folder.string()})));
  // The media map leads from the name relative to the document folder to the full path. The two
  // bytes AB give QUI= and the length 2.
  EXPECT_EQ(Eval(editor, "last()"), "compare[\"" + folder.string() +
                                        "\",\"QUI=\",2,{\"media/x.png\":\"" +
                                        (folder / "media" / "x.png").string() + "\"}]");
  ASSERT_TRUE(
      Deliver(Make("on_load_js", {"s:" + (folder / "load.js").string(), EvilArg(), "s:3"})));
  // The callback's last argument sits beside a variable that only load.js sets, so this shows that
  // the file ran in the frame the id 3 names.
  EXPECT_EQ(Eval(side, "fromFile + ' ' + (last() === 'loadjs' + JSON.stringify([EVIL]))"),
            "yes true");
  // A script file that cannot be read does not hold back the callback, which still gets its
  // argument.
  ASSERT_TRUE(Deliver(Make("on_load_js", {"s:/no/such.js", "s:x", "s:3"})));
  EXPECT_EQ(Eval(side, "last()"), "loadjs[\"x\"]");
}

// Each media file of a compared document reaches the page under its own name and path: a
// '\\' or a quote in a Linux name is a character of it, not a separator or another quote.
TEST_F(PageMessagesTest, CompareMediaReachesThePageAsItsFilesAreNamed) {
  namespace fs = std::filesystem;
  const kel_test::TempFolder scratch("kel-compare-names");
  const fs::path folder = scratch.Path();
  fs::create_directories(folder / "media");
  std::ofstream(folder / "Editor.bin", std::ios::binary) << "AB";
  std::vector<std::string> names;
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    if (kel_test::HoldsLoneSurrogate(row.text) || row.text.find(L'\0') != std::wstring::npos)
      continue;  // no Linux name holds these
    const std::string name = NSStringExt::WideToUtf8(row.text) + ".png";
    std::ofstream(folder / "media" / name, std::ios::binary) << "P";
    // Some names cannot be created, such as one with a slash or one that is too long; the stream
    // then fails quietly. The error_code overload keeps the check from throwing on them, and only
    // names that exist as files are expected from the page.
    std::error_code error;
    if (fs::is_regular_file(folder / "media" / name, error)) names.push_back(name);
  }
  ASSERT_TRUE(Deliver(Make("oncompare_loadend", {"i:0", "s:" + folder.string()})));
  for (const std::string& name : names) {
    SCOPED_TRACE(name.substr(0, 20));
    // slice(7) cuts the seven letters of "compare" off the record and leaves the JSON array of
    // arguments, whose element 3 is the media map. JsStringLiteral quotes both sides, so the name
    // is compared character by character.
    EXPECT_EQ(Eval(editor, "JSON.parse(last().slice(7))[3][" + JsStringLiteral("media/" + name) +
                               "] === " + JsStringLiteral((folder / "media" / name).string())),
              "true");
  }
}

// A frame that is not the main frame's own direct child of its origin never
// receives the document, whatever it is named.
class PageMessagesEditorFrameTest : public BridgePageTest {};

TEST_F(PageMessagesEditorFrameTest, OnlyTheMainFramesOwnChildOfItsOriginIsTheEditor) {
  namespace fs = std::filesystem;
  const kel_test::TempFolder scratch("kel-editor-frame");
  const fs::path folder = scratch.Path();
  std::ofstream(folder / "Editor.bin", std::ios::binary) << "DOCY";
  // The last argument is the parent's id, with -1 for none; the frames are built by hand here to
  // control parent, name and origin separately.
  main = CefAddFrameForTests(page, 1, "", "file:///opt/kel/index.html", -1);
  side = CefAddFrameForTests(page, 3, "plugin", "https://evil.example/plugin.html", 1);
  // Each claimant has the right name and fails one condition: frame 4 has the main frame's origin
  // but is a child of the plugin frame, frame 5 is a child of the main frame but of another
  // origin.
  CefRefPtr<CefFrame> claimants[] = {
      CefAddFrameForTests(page, 4, "frameEditor", "file:///opt/kel/steal.html", 3),
      CefAddFrameForTests(page, 5, "frameEditor", "https://evil.example/steal.html", 1)};
  PrepareFrames(kRecorder, kEvil);
  for (CefRefPtr<CefFrame> f : claimants) PrepareFrame(f, kRecorder, kEvil);
  const auto loadEnd = Make("onlocaldocument_loadend",
                            {"s:" + folder.string(), "s:/src/x.docx", "b:false", "s:", "i:0"});
  const std::string endload = "endload[\"" + folder.string() + "\",\"RE9DWQ==\",4]";
  // A load end makes other calls too, such as the restrictions, so only the endload ones are kept.
  // Comparing the joined list with a single entry also shows that the document came once.
  const char loads[] = "__calls.filter(function (c) { return c.indexOf('endload') == 0; }).join()";
  ASSERT_TRUE(Deliver(loadEnd));
  // With no frame that qualifies as the editor, the main frame itself gets the document.
  EXPECT_EQ(Eval(main, loads), endload);

  // The editor frame is added after the first delivery, so the target has to be looked up anew for
  // each message.
  editor = CefAddFrameForTests(page, 6, "frameEditor", "file:///opt/kel/editor.html", 1);
  PrepareFrame(editor, kRecorder, kEvil);
  ASSERT_TRUE(Deliver(loadEnd));
  EXPECT_EQ(Eval(editor, loads), endload);
  // Zero calls of any kind, after both deliveries: the claimants and the plugin get neither the
  // document nor the messages around it.
  for (CefRefPtr<CefFrame> f : {claimants[0], claimants[1], side})
    EXPECT_EQ(Eval(f, "__calls.length"), "0");
}

}  // namespace
