/*
 * Drives the KelWorkbench script object through the pages of BridgePageTest and checks what
 * scripts see and which messages leave. OpenPage opens the page, Eval runs script in one chosen
 * frame and gives the result as text, and sent collects the messages, so a test that counts the
 * messages of one call clears it first. Startup properties sit in one object shared by the process
 * and are stored before the page or handler that depends on them is created. The last two tests
 * open no page and use the property store and CKelEditorNativeV8Handler directly.
 */
#include "PageFixture.h"

#include "bridge/RendererProperties.h"

namespace {

using kel_client_renderer::CKelEditorNativeV8Handler;
using kel_client_renderer::GetProcessAccessList;

TEST_F(BridgePageTest, EveryFrameGetsItsOwnWorkbenchObjectAndRunsTheStartupScripts) {
  // The JSON holds a raw line break; scripts must still get an object from it, so that
  // RendererProcessVariable.a reads 1 below.
  GetRendererProperties().StoreStartupProperties({"renderer_process_variable={\"a\":\n1}"});
  // Opened this way, the page has three frames, main, editor and side, each with a script context
  // of its own.
  OpenPage("https://portal.example/app/index.html");
  std::vector<std::string> names;
  for (const auto& m : sent) names.push_back(m->GetName().ToString());
  // Per frame: InitJSContext from the start-up script, then the context notice.
  std::vector<std::string> perFrame = {"on_init_js_context", "on_js_context_created"};
  // Six messages in three unbroken pairs: one frame's context is announced completely before the
  // next frame's begins.
  EXPECT_EQ(names, (std::vector<std::string>{perFrame[0], perFrame[1], perFrame[0], perFrame[1],
                                             perFrame[0], perFrame[1]}));
  std::string allBound, natives;
  // Joins one typeof test per native into a single && chain, so one missing name turns the whole
  // answer to false. For names A and B, natives becomes ['A', 'B'], a script array that filters
  // the object's keys below.
  for (const std::string& n : CKelEditorNativeV8Handler::MethodNames()) {
    allBound += (allBound.empty() ? "" : " && ") + std::string("typeof KelWorkbench.") + n +
                " === 'function'";
    natives += (natives.empty() ? "['" : ", '") + n + "'";
  }
  natives += "]";
  for (CefRefPtr<CefFrame> frame : {main, editor, side}) {
    SCOPED_TRACE(frame->GetName().ToString());
    EXPECT_EQ(Eval(frame, allBound), "true");
    // Besides the natives, only what the script layer adds.
    EXPECT_EQ(Eval(frame, "Object.keys(KelWorkbench).filter(function (k) { return " + natives +
                              ".indexOf(k) < 0; }).sort().join()"),
              "AddAudio,AddVideo,CallInAllWindows,CloudCryptFile,CloudCryptUpload,"
              "CreateEditorApi,CryptoMode,DownloadFiles,ExportAdvancedEncryptedData,"
              "GetAdvancedEncryptedData,GetHash,ImportAdvancedEncryptedData,OpenFileCrypt,"
              "OpenFilenameDialog,SaveFilenameDialog,SetAdvancedEncryptedData,SetCryptoMode,"
              "cloudCryptoCommandMainFrame,isSupportBinaryFontsSprite,loadLocalFile,"
              "sendSystemMessage");
    EXPECT_EQ(Eval(frame, "'a-b'.replaceAll('-', '+')"), "a+b");
    EXPECT_EQ(Eval(frame, "RendererProcessVariable.a"), "1");
    // Unknown names, and names in another letter case, are no functions at all; a
    // bound method with no result gives undefined.
    EXPECT_EQ(Eval(frame, "typeof KelWorkbench.copy"), "undefined");
    EXPECT_EQ(Eval(frame, "typeof KelWorkbench.SetDocumentName('x')"), "undefined");
    EXPECT_EQ(Eval(frame, "KelWorkbench.CheckNeedWheel()"), "true");
  }
  // Editor ids are per context.
  Eval(editor, "KelWorkbench.SetEditorId(5)");
  EXPECT_EQ(Eval(editor, "KelWorkbench.GetEditorId()"), "5");
  // A context reports -1 until its own SetEditorId has run; a 5 here would mean that frames share
  // the id.
  EXPECT_EQ(Eval(main, "KelWorkbench.GetEditorId()"), "-1");
  EXPECT_EQ(Eval(side, "KelWorkbench.GetFrameId()"), "3");
  Eval(editor, "KelWorkbench.Copy(); KelWorkbench.Paste();");
  // Edit commands go to the frame whose script asked, in call order, which is why the main frame's
  // list stays empty.
  EXPECT_EQ(CefEditCommandsForTests(editor), (std::vector<std::string>{"copy", "paste"}));
  EXPECT_TRUE(CefEditCommandsForTests(main).empty());
  // Asked from a sub-frame, the answer is still the main frame's address.
  EXPECT_EQ(Eval(side, "KelWorkbench._getMainUrl()"), "https://portal.example/app/index.html");
  EXPECT_EQ(delegate->GetMessageRouter()->GetEvents().size(), 3u);
}

TEST_F(BridgePageTest, TheScrollBarStyleComesAtDocumentLoadAndNotInPluginPages) {
  OpenPage("https://portal.example/", false);
  // Creating the context adds no style yet; the count goes to 1 only with the document load that
  // follows.
  EXPECT_EQ(Eval(main, "document.getElementsByTagName('style').length"), "0");
  CefLoadHtmlForTests(main, "<script>var loaded = true;</script>");
  EXPECT_EQ(Eval(main, "document.getElementsByTagName('style').length"), "1");
  // The three checks pin the start of the style text, the seam where the rules for the
  // webkit-scrollbar class follow the general ones without a space, and, through the $, its very
  // end.
  EXPECT_EQ(
      Eval(main,
           "var h = document.getElementsByTagName('style')[0].innerHTML;"
           "h.indexOf('::-webkit-scrollbar { background: transparent;') === 0 &&"
           "h.indexOf('inherit; }.webkit-scrollbar::-webkit-scrollbar {') > 0 &&"
           "/ \\.webkit-scrollbar::-webkit-scrollbar-corner \\{ background:inherit; \\}$/.test(h)"),
      "true");

  CefRefPtr<CefFrame> plugin =
      CefAddFrameForTests(page, 9, "plugin", "https://portal.example/p", 1);
  // The inline script sets window.Kel while the document loads, so the mark of a plugin page is
  // there by the time a style would be added.
  CefLoadHtmlForTests(plugin, "<script>window.Kel = {plugin: true};</script>");
  EXPECT_EQ(Eval(plugin, "document.getElementsByTagName('style').length"), "0");
}

// Whether a page is local is decided per frame from its current address: a portal
// in a frame of a local page, or loaded later into the view whose first page was a
// local file, gets only what the process's list grants.
TEST_F(BridgePageTest, EachFrameIsLocalByItsCurrentAddressNotByTheFirstPageOfTheProcess) {
  // The recovery folder is given with a trailing slash and must come out as /rec; the fonts cache
  // path becomes the list's root folder.
  GetRendererProperties().StoreStartupProperties(
      {"recovers_folder=/rec/", "fonts_cache_path=/fc", "system_plugins_path=/opt/kel/editors/plugins"});
  OpenPage("file:///opt/kel/editors/index.html", false);
  ASSERT_TRUE(GetProcessAccessList());
  EXPECT_EQ(GetProcessAccessList()->GetFolders().at(0).folder, L"/rec");
  EXPECT_EQ(GetProcessAccessList()->GetRootFolder(), L"/fc");
  // The list itself does not grant this path. When the main frame may read it below, that comes
  // from the frame's local address alone.
  EXPECT_FALSE(GetProcessAccessList()->IsAllowed(L"/anything/at/all.png"));
  // The same local page answers true with the argument and false without it, so only the form with
  // true tells a local page from a portal here.
  EXPECT_EQ(Eval(main, "KelWorkbench.IsLocalFile(true)"), "true");
  EXPECT_EQ(Eval(main, "KelWorkbench.IsLocalFile()"), "false");

  CefRefPtr<CefFrame> portal = CefAddFrameForTests(page, 4, "p", "https://portal.example/p", 1);
  EXPECT_EQ(Eval(portal, "KelWorkbench.IsLocalFile(true)"), "false");
  const struct {
    const char* when;
    CefRefPtr<CefFrame> frame;
    const wchar_t* path;
    // Expected answers of PageMayReadFile and PageMayReadFont. A path under /rec is granted to a
    // portal as a file but not as a font, and a null frame counts as not local, so it gets just
    // what the list grants.
    bool file, font;
  } before[] = {
      {"local page", main, L"/anything/at/all.png", true, true},
      {"portal frame", portal, L"/anything/at/all.png", false, false},
      {"portal frame", portal, L"/rec/doc1/media/image1.png", true, false},
      {"no frame", nullptr, L"/rec/doc1/media/image1.png", true, false},
  };
  for (const auto& c : before) {
    SCOPED_TRACE(std::string(c.when) + " " + CefString(c.path).ToString());
    EXPECT_EQ(kel_client_renderer::PageMayReadFile(c.frame, c.path), c.file);
    EXPECT_EQ(kel_client_renderer::PageMayReadFont(c.frame, c.path), c.font);
  }

  // The view goes on to a portal: its main frame is a portal from then on.
  main->LoadURL("https://portal.example/app/index.html");
  // The checks below depend on the frame's current address, so the navigation must have taken
  // effect first.
  ASSERT_EQ(main->GetURL().ToString(), "https://portal.example/app/index.html");
  // The table above expects true for this same frame and path; only the address has changed since.
  EXPECT_FALSE(kel_client_renderer::PageMayReadFile(main, L"/anything/at/all.png"));
  EXPECT_FALSE(kel_client_renderer::PageMayReadFont(main, L"/anything/at/all.png"));
  EXPECT_TRUE(kel_client_renderer::PageMayReadFile(main, L"/rec/doc1/media/image1.png"));
  CKelEditorNativeV8Handler later;  // a later page of the process changes no grant
  EXPECT_FALSE(kel_client_renderer::PageMayReadFile(main, L"/anything/at/all.png"));
}

TEST_F(BridgePageTest, MethodsSendTheirMessagesWithTheCallingFramesId) {
  OpenPage("https://portal.example/");
  const struct {
    // Pasted after "KelWorkbench.", so a row that makes two calls writes the prefix of its second
    // call itself.
    const char* call;
    // The one message expected, as Described prints it. SetDropFiles and SetEditorId only store
    // state for the call after them and send nothing. A recent-file id that is no plain number,
    // '7z', goes out as 0, and SetFullscreen without an argument means leave.
    const char* message;
  } cases[] = {
      {"SetDocumentName('a \\\\\"b')", "set_document_name('a \\\"b')"},
      {"OnSave()", "on_document_save()"},
      {"onDocumentModifiedChanged(true)", "onDocumentModifiedChanged(true)"},
      {"LocalFileOpen()", "onlocaldocument_open()"},
      {"LocalFileOpen('/x.docx')", "onlocaldocument_open('/x.docx')"},
      {"LocalFileOpenRecent('7z')", "onlocaldocument_openrecents(0)"},
      {"LocalFileCreate(2)", "onlocaldocument_create(2)"},
      {"SetFullscreen(true)", "onfullscreenenter()"},
      {"SetFullscreen()", "onfullscreenleave()"},
      {"SetDropFiles(['/a', '/b']); KelWorkbench.DropDovoviFiles()", "DropDovoviFiles('/a','/b')"},
      {"SetEditorId(4); KelWorkbench.SpellCheck('{}')", "spell_check_task(4,'{}','3')"},
      {"js_message('k', 'v')", "js_message('k','v')"},
      {"_CreateEditorApi()", "create_editor_api()"},
  };
  // With the editors version known, _CreateEditorApi sends its one message.
  Eval(side, "KelWorkbench.LoadJS('sdk.js')");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // Drops what opening the page, LoadJS and the previous row sent, so that the count below
    // covers this row alone.
    sent.clear();
    Eval(side, std::string("KelWorkbench.") + c.call);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Described(sent[0]), c.message);
  }
  EXPECT_TRUE(delegate->GetEditorApiFlag());
}

// A sub-frame id with its top bit set (browser ids fill the high half) is written
// as the unsigned decimal GetFrameId gives, so the spell answer finds the frame.
TEST_F(BridgePageTest, SpellCheckWritesTheFrameIdAsGetFrameIdDoes) {
  OpenPage("https://portal.example/", false);
  // The value is 2^63 + 5 * 2^32 + 2 = 9223372058329612290. Held in an int64_t it is negative, so
  // a signed conversion anywhere on the way would write a minus sign and a different number.
  const int64_t id = static_cast<int64_t>(0x8000000500000002ull);
  CefRefPtr<CefFrame> high = CefAddFrameForTests(page, id, "frameEditor", "https://portal.example/e", 1);
  ASSERT_TRUE(high);
  sent.clear();
  Eval(high, "KelWorkbench.SetEditorId(4); KelWorkbench.SpellCheck('{}')");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Described(sent[0]), "spell_check_task(4,'{}','9223372058329612290')");
  EXPECT_EQ(Eval(high, "KelWorkbench.GetFrameId()"), "9223372058329612290");
}

TEST(RendererStartupProperties, InitFlagsAndNumbersNeverThrow) {
  // A fresh object shows the defaults, whatever has been stored in the shared one: the caller's
  // fallback for a missing number, an empty string for missing text.
  CRendererProperties local;
  EXPECT_EQ(local.GetStartupPropertyInt("onlypass", 3), 3);
  EXPECT_EQ(local.GetRendererProperty("user"), "");
  local.SetRendererProperty("user", "a");
  local.SetRendererProperty("user", "b");
  EXPECT_EQ(local.GetRendererProperty("user"), "b");

  // Bit 0 of onlypass drives the first flag and bit 1 the second, so "2" gives false and true.
  // Text that is no number, or is too large for an int, acts like 3 and sets both.
  const struct {
    const char* onlypass;
    bool first, second;
  } cases[] = {{"0", false, false}, {"1", true, false},           {"2", false, true},
               {"3", true, true},   {"not a number", true, true}, {"99999999999", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.onlypass);
    // Stored before the handler is made, and replacing the previous row's values in the shared
    // object.
    GetRendererProperties().StoreStartupProperties(
        {std::string("onlypass=") + c.onlypass, "cryptomode=  12abc"});
    CKelEditorNativeV8Handler handler;
    EXPECT_EQ(handler.GetFirstInitFlag(), c.first);
    EXPECT_EQ(handler.GetSecondInitFlag(), c.second);
    // Leading blanks are skipped and the tail after the digits is ignored, so "  12abc" reads as
    // 12.
    EXPECT_EQ(handler.GetCryptoMode(), 12);
  }
  // The access list belongs to the whole process and this test has no fixture, so it is reset here
  // to keep it out of later tests.
  kel_client_renderer::ResetProcessAccessListForTests();
}

TEST(NativeV8Handler, RemoteAddressesAreRecognisedOnlyAtTheStart) {
  EXPECT_TRUE(CKelEditorNativeV8Handler::IsRemoteUrl(L"http://x"));
  EXPECT_FALSE(CKelEditorNativeV8Handler::IsRemoteUrl(L"abchttps://x"));
  EXPECT_TRUE(CKelEditorNativeV8Handler::IsRemoteUrl(L"abcdwww.x"));
  EXPECT_FALSE(CKelEditorNativeV8Handler::IsRemoteUrl(L"C:/docs/www.x"));
}

}  // namespace
