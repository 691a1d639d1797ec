// The script layer that InitJSContext adds to window.KelWorkbench, run in real
// script contexts: what each wrapper hands its native, where it keeps the page's
// callback, and that the browser's answers (the real browser-to-page messages) find
// that callback. Natives this build does not have yet are replaced in the page by
// recording stubs.
#include "PageFixture.h"

#include "bridge/ScriptText.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>

namespace {

const char kPageUrl[] = "https://portal.example/app/index.html";

// loadLocalFile asks the custom scheme for a path behind this prefix.
const std::string kLocalFilePrefix = "veveveduve://fonts/";

// Records every call of the named natives as "name(JSON of the arguments)" in
// window.calls; a stub answers window.answers[name].
const char kStubs[] =
    "window.calls = []; window.answers = {};"
    "window.stub = function (names) { names.forEach(function (name) {"
    "  KelWorkbench[name] = function () {"
    "    calls.push(name + JSON.stringify([].slice.call(arguments)));"
    "    return answers[name]; }; }); };"
    "window.got = []; window.cb = function () { got.push([].slice.call(arguments)); };"
    "window.last = function () { return JSON.stringify([calls, got]); };";

class WorkbenchScriptTest : public BridgePageTest {
 protected:
  WorkbenchScriptTest() {
    // Serves the test's files and notes each address asked for.
    loader = [this](const std::string& url, std::string* bytes) {
      requested.push_back(url);
      auto it = files.find(url);
      if (it == files.end()) return false;
      *bytes = it->second;
      return true;
    };
  }
  void SetUp() override {
    BridgePageTest::SetUp();
    OpenPage(kPageUrl);
    PrepareFrames(kStubs, "");
    sent.clear();
  }
  // Runs code in the editor frame, then lets the page's pending requests answer.
  std::string Run(const std::string& code) {
    std::string result = Eval(editor, code);
    CefAdvanceClockForTests(page, 1);
    return result;
  }
  std::string Calls() { return Eval(editor, "JSON.stringify(calls)"); }
  std::string Got() { return Eval(editor, "JSON.stringify(got)"); }
  // Serves bytes where loadLocalFile reads path: at the path escaped as the page's
  // encodeURIComponent escapes it.
  void ServeLocalFile(const std::string& path, std::string bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string address;
    for (unsigned char c : path) {
      if (std::isalnum(c) || std::strchr("-_.!~*'()", c)) {
        address += static_cast<char>(c);
      } else {
        address += '%';
        address += kHex[c >> 4];
        address += kHex[c & 15];
      }
    }
    files[kLocalFilePrefix + address] = std::move(bytes);
  }

  std::map<std::string, std::string> files;
  std::vector<std::string> requested;
};

const char* const kWrappers[] = {"CreateEditorApi",
                                 "sendSystemMessage",
                                 "GetHash",
                                 "CallInAllWindows",
                                 "OpenFileCrypt",
                                 "OpenFilenameDialog",
                                 "SaveFilenameDialog",
                                 "DownloadFiles",
                                 "SetCryptoMode",
                                 "GetAdvancedEncryptedData",
                                 "SetAdvancedEncryptedData",
                                 "AddVideo",
                                 "AddAudio",
                                 "ImportAdvancedEncryptedData",
                                 "ExportAdvancedEncryptedData",
                                 "CloudCryptFile",
                                 "CloudCryptUpload",
                                 "loadLocalFile",
                                 "cloudCryptoCommandMainFrame",
                                 "cloudCryptoCommand"};

TEST_F(WorkbenchScriptTest, InitJSContextAnnouncesTheContextAndAddsTheScriptLayerToEachFrame) {
  for (CefRefPtr<CefFrame> frame : {main, editor, side}) {
    SCOPED_TRACE(frame->GetName().ToString());
    for (const char* name : kWrappers)
      EXPECT_EQ(Eval(frame, std::string("typeof KelWorkbench.") + name), "function") << name;
    EXPECT_EQ(Eval(frame, "KelWorkbench.isSupportBinaryFontsSprite"), "true");
    // The script's cloudCryptoCommand took the native's place: no "empty" answer.
    EXPECT_EQ(Eval(frame,
                   "stub(['initCryptoWorker']);"
                   " typeof KelWorkbench.cloudCryptoCommand('x', {}, cb)"),
              "undefined");
  }

  // A call of its own announces the context again and redefines the same members.
  EXPECT_EQ(Eval(side,
                 "KelWorkbench.InitJSContext(); KelWorkbench.CryptoMode = 2;"
                 " typeof KelWorkbench.loadLocalFile + KelWorkbench.CryptoMode"),
            "function2");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->GetName().ToString(), "on_init_js_context");
  EXPECT_EQ(sent[0]->GetArgumentList()->GetSize(), 0u);
  EXPECT_TRUE(CefConsoleLinesForTests(page).empty());

  // The layer runs under the frame's own address.
  EXPECT_EQ(Eval(side, "try { KelWorkbench.CallInAllWindows(null); '' } catch (e) { e.fileName }"),
            std::string(kPageUrl) + "#side");
}

// Each wrapper hands its native the call's arguments in the native's form and keeps
// the callback where the answer will look for it.
TEST_F(WorkbenchScriptTest, WrappersPassTheirArgumentsOnAndKeepTheCallback) {
  Eval(editor,
       "stub(['_CreateEditorApi', '_sendSystemMessage', '_GetHash', '_CallInAllWindows',"
       " '_OpenFileCrypt', '_SaveFilenameDialog', '_DownloadFiles', '_SetCryptoMode',"
       " '_GetAdvancedEncryptedData', '_SetAdvancedEncryptedData', '_AddVideo', '_AddAudio',"
       " '_cloudCryptoCommandMainFrame']);");
  struct Row {
    const char* call;
    const char* native;
    const char* kept;  // script that must give true afterwards
  } rows[] = {
      {"CreateEditorApi({})", "_CreateEditorApi[]", "true"},
      // The main frame's address, from the real native, even when called in a sub-frame.
      {"sendSystemMessage({type: 't'})",
       "_sendSystemMessage[\"{\\\"type\\\":\\\"t\\\",\\\"url\\\":"
       "\\\"https://portal.example/app/index.html\\\"}\"]",
       "KelWorkbench.isSendSystemMessage === true"},
      {"GetHash('/a.docx', cb)", "_GetHash[\"/a.docx\"]", "KelWorkbench.getHashCallback === cb"},
      // Script engines without function source still send what toString gives.
      {"CallInAllWindows({toString: function () { return 'function () { go(); }'; }})",
       "_CallInAllWindows[\"(function () { go(); })();\"]", "true"},
      {"OpenFileCrypt('n', 'u', cb)", "_OpenFileCrypt[\"n\",\"u\"]",
       "KelWorkbench.openFileCryptCallback === cb"},
      {"SaveFilenameDialog('f', cb)", "_SaveFilenameDialog[\"f\"]",
       "window.on_native_save_filename_dialog === cb"},
      {"DownloadFiles(['s'], ['d'], cb, 1)", "_DownloadFiles[[\"s\"],[\"d\"],1]",
       "window.on_native_download_files === cb"},
      {"SetCryptoMode('p', 2, cb)", "_SetCryptoMode[\"p\",2,true]",
       "window.on_set_crypto_mode === cb"},
      {"SetCryptoMode('p', 2)", "_SetCryptoMode[\"p\",2,false]",
       "window.on_set_crypto_mode === undefined"},
      {"GetAdvancedEncryptedData('p', cb)", "_GetAdvancedEncryptedData[\"p\"]",
       "window.on_get_advanced_encrypted_data === cb"},
      {"SetAdvancedEncryptedData('p', 'd', cb)", "_SetAdvancedEncryptedData[\"p\",\"d\"]",
       "window.on_set_advanced_encrypted_data === cb"},
      {"AddVideo('v.mp4', cb)", "_AddVideo[\"v.mp4\"]", "window.on_add_multimedia_local === cb"},
      {"AddAudio('a.mp3', cb)", "_AddAudio[\"a.mp3\"]", "window.on_add_multimedia_local === cb"},
      // The calling frame's id, from the real native.
      {"cloudCryptoCommandMainFrame({type: 'x', param: {k: 1}}, cb)",
       "_cloudCryptoCommandMainFrame[\"2\",\"{\\\"type\\\":\\\"x\\\",\\\"param\\\":{\\\"k\\\":1}}"
       "\"]",
       "window.cloudCryptoCommandMainFrame_callback === cb"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    Eval(editor, "calls = [];");
    EXPECT_EQ(Eval(editor, std::string("typeof KelWorkbench.") + row.call), "undefined");
    EXPECT_EQ(Calls(), std::string("[") + JsStringLiteral(row.native) + "]");
    EXPECT_EQ(Eval(editor, row.kept), "true");
  }
  EXPECT_TRUE(sent.empty());
}

// The browser's answers, as the renderer turns them into script, call the callbacks
// the wrappers kept, once.
TEST_F(WorkbenchScriptTest, TheBrowsersAnswersReachTheKeptCallbacks) {
  Eval(editor,
       "stub(['_OpenFilenameDialog', '_SaveFilenameDialog', '_DownloadFiles', '_SetCryptoMode',"
       " '_GetAdvancedEncryptedData', '_SetAdvancedEncryptedData', '_GetHash', '_OpenFileCrypt',"
       " 'SetCryptDocumentFolder']);");
  ServeLocalFile("/docs/c.docx", std::string("\x00\xff", 2));
  struct Row {
    const char* call;
    const char* message;
    std::vector<std::string> args;
    const char* got;
  } rows[] = {
      {"OpenFilenameDialog('*.docx', false, cb)",
       "on_open_filename_dialog",
       {"s:2", "b:false", "s:/docs/a\\b.docx"},
       "[[\"/docs/a\\\\b.docx\"]]"},
      {"OpenFilenameDialog('*.docx', true, cb)",
       "on_open_filename_dialog",
       {"s:", "b:true", "s:/docs/a.docx", "s:/docs/b.docx"},
       "[[[\"/docs/a.docx\",\"/docs/b.docx\"]]]"},
      {"SaveFilenameDialog('*.docx', cb)",
       "on_save_filename_dialog",
       {"s:2", "s:/docs/s.docx"},
       "[[\"/docs/s.docx\"]]"},
      {"DownloadFiles(['https://x/1'], [], cb, 1)",
       "on_download_files",
       {"s:2", "s:https://x/1", "s:/tmp/1.docx"},
       "[[{\"https://x/1\":\"/tmp/1.docx\"}]]"},
      {"SetCryptoMode('p', 3, cb)", "set_crypto_mode", {"i:3", "s:2"}, "[[3]]"},
      {"GetAdvancedEncryptedData('p', cb)",
       "get_advanced_encrypted_data",
       {"s:2", "s:data"},
       "[[\"data\"]]"},
      {"SetAdvancedEncryptedData('p', 'd', cb)",
       "set_advanced_encrypted_data",
       {"s:2", "s:ok"},
       "[[\"ok\"]]"},
      {"GetHash('/a.docx', cb)", "file_get_hash_callback", {"s:H", "s:2", "s:7"}, "[[\"H\",7]]"},
      // The opened document's bytes come through loadLocalFile.
      {"OpenFileCrypt('c.docx', 'u', function (d) { cb(d.length, d[1]); })",
       "onload_crypt_document",
       {"s:/docs/c.docx"},
       "[[2,255]]"},
  };
  const char* kept =
      "!window.on_native_open_filename_dialog && !window.on_native_save_filename_dialog &&"
      " !window.on_native_download_files && !window.on_set_crypto_mode &&"
      " !window.on_get_advanced_encrypted_data && !window.on_set_advanced_encrypted_data &&"
      " !KelWorkbench.getHashCallback && !KelWorkbench.openFileCryptCallback";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    Eval(editor, "got = [];");
    Run(std::string("KelWorkbench.") + row.call);
    Deliver(Make(row.message, row.args));
    CefAdvanceClockForTests(page, 1);
    EXPECT_EQ(Got(), row.got);
    EXPECT_EQ(Eval(editor, kept), "true") << "a callback outlived its answer";
    Deliver(Make(row.message, row.args));
    CefAdvanceClockForTests(page, 1);
    EXPECT_EQ(Got(), row.got) << "answered twice";
  }
}

// A callback that asks again from inside its answer: its request leaves, and the next
// answer reaches the callback it kept. Each row drives one kept callback; CB in the call
// stands for the callback.
TEST_F(WorkbenchScriptTest, ACallbackMayAskAgainFromItsAnswer) {
  Eval(editor,
       "stub(['_OpenFilenameDialog', '_SaveFilenameDialog', '_DownloadFiles', '_SetCryptoMode',"
       " '_GetAdvancedEncryptedData', '_SetAdvancedEncryptedData', '_GetHash', '_OpenFileCrypt',"
       " 'SetCryptDocumentFolder']);"
       "window.twice = function (ask) { return function () { got.push('again'); ask(); }; };");
  // The main frame's plugin answers the editor frame's command later.
  Eval(main, "window.cloudCryptoCommand = function (t, p, c) { window.pending = c; };");
  ServeLocalFile("/docs/c.docx", std::string("\x00\xff", 2));
  const auto deliver = [this](const char* name, std::vector<std::string> args) {
    return [this, name, args] { Deliver(Make(name, args)); };
  };
  struct Row {
    const char* call;
    std::function<void()> answer;
    const char* got;  // what the second callback got
    const char* second = "cb";
  } rows[] = {
      {"OpenFilenameDialog('*.docx', false, CB)",
       deliver("on_open_filename_dialog", {"s:2", "b:false", "s:/docs/a.docx"}),
       "[\"/docs/a.docx\"]"},
      {"SaveFilenameDialog('*.docx', CB)", deliver("on_save_filename_dialog", {"s:2", "s:/s.docx"}),
       "[\"/s.docx\"]"},
      {"DownloadFiles(['https://x/1'], [], CB, 1)",
       deliver("on_download_files", {"s:2", "s:https://x/1", "s:/t/1"}),
       "[{\"https://x/1\":\"/t/1\"}]"},
      {"SetCryptoMode('p', 3, CB)", deliver("set_crypto_mode", {"i:3", "s:2"}), "[3]"},
      {"GetAdvancedEncryptedData('p', CB)", deliver("get_advanced_encrypted_data", {"s:2", "s:d"}),
       "[\"d\"]"},
      {"SetAdvancedEncryptedData('p', 'd', CB)",
       deliver("set_advanced_encrypted_data", {"s:2", "s:ok"}), "[\"ok\"]"},
      {"GetHash('/a.docx', CB)", deliver("file_get_hash_callback", {"s:H", "s:2", "s:7"}),
       "[\"H\",7]"},
      {"OpenFileCrypt('c.docx', 'u', CB)", deliver("onload_crypt_document", {"s:/docs/c.docx"}),
       "[2,255]", "function (d) { cb(d.length, d[1]); }"},
      {"cloudCryptoCommandMainFrame({type: 'x'}, CB)", [this] { Eval(main, "pending({k: 1})"); },
       "[{\"k\":1}]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    const std::string call = row.call;
    const size_t at = call.find("CB");
    const std::string again = call.substr(0, at) + row.second + call.substr(at + 2);
    Eval(editor, "got = []; calls = [];");
    Run("KelWorkbench." + call.substr(0, at) + "twice(function () { KelWorkbench." + again +
        "; })" + call.substr(at + 2));
    row.answer();
    CefAdvanceClockForTests(page, 1);
    EXPECT_EQ(Got(), "[\"again\"]");
    row.answer();
    CefAdvanceClockForTests(page, 1);
    EXPECT_EQ(Got(), std::string("[\"again\",") + row.got + "]") << Calls();
  }

  // Pictures of an encrypted document: a picture that asks again under its key is called
  // by the next answer.
  Eval(editor,
       "got = []; window.crypto_images_map = { k: [{ onload_crypto: twice(function () {"
       " crypto_images_map.k = [{ onload_crypto: cb }]; }) }] };");
  Deliver(Make("on_preload_crypto_image", {"i:1", "s:0", "s:k", "s:key"}));
  Deliver(Make("on_preload_crypto_image", {"i:1", "s:0", "s:k", "s:key"}));
  EXPECT_EQ(Got(), "[\"again\",[\"k\",\"\"]]");

  // A command that answers at once may start the next, which keeps its own call.
  Eval(editor, "stub(['initCryptoWorker']);");
  Eval(editor,
       "KelWorkbench.cloudCryptoCommand('relogin', {}, function () {"
       " KelWorkbench.cloudCryptoCommand('share', {file: 'https://x/1'}, cb); });");
  EXPECT_EQ(Eval(editor, "window.cloudCryptoCommandCallback === cb"), "true");
}

TEST_F(WorkbenchScriptTest, ASecondFileDialogWhileOneIsOpenDoesNothing) {
  Eval(editor,
       "stub(['_OpenFilenameDialog']); window.first = function (f) { got.push('1:' + f); };");
  Eval(editor,
       "KelWorkbench.OpenFilenameDialog('a', false, first);"
       "KelWorkbench.OpenFilenameDialog('b', true, cb);");
  EXPECT_EQ(Calls(), "[\"_OpenFilenameDialog[\\\"a\\\",false]\"]");
  EXPECT_EQ(Eval(editor, "window.on_native_open_filename_dialog === first"), "true");

  Deliver(Make("on_open_filename_dialog", {"s:2", "b:false", "s:/x.docx"}));
  EXPECT_EQ(Got(), "[\"1:/x.docx\"]");
  // Once answered, the next dialog opens.
  Eval(editor, "KelWorkbench.OpenFilenameDialog('c', false, cb);");
  EXPECT_EQ(Calls(),
            "[\"_OpenFilenameDialog[\\\"a\\\",false]\",\"_OpenFilenameDialog[\\\"c\\\",false]\"]");
}

TEST_F(WorkbenchScriptTest, DownloadingNoFilesAnswersAnEmptyObjectAtOnceAndAsksNothing) {
  // _DownloadFiles is left as this build has it: a call would throw.
  for (const char* none : {"[]", "undefined"}) {
    SCOPED_TRACE(none);
    Eval(editor, "got = [];");
    EXPECT_EQ(Eval(editor, std::string("KelWorkbench.DownloadFiles(") + none +
                               ", [], cb, 1); JSON.stringify(got)"),
              "[[{}]]");
    EXPECT_EQ(Eval(editor, "'on_native_download_files' in window"), "false");
  }
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(CefConsoleLinesForTests(page).empty());
}

// The address the page's request asks for carries the range as the custom scheme
// reads it; the bytes arrive as a byte array, a failed load as null.
TEST_F(WorkbenchScriptTest, LoadLocalFileAsksTheSchemeForTheFileOrItsRange) {
  const std::string marker = "__kelworkbench__param__";
  struct Row {
    const char* args;
    std::string address;
  } rows[] = {
      {"'a.bin', bytes", "a.bin"},
      {"'a.bin', bytes, undefined, 100", "a.bin" + marker + "0" + marker + "100"},
      {"'a.bin', bytes, 5", "a.bin" + marker + "5"},
      {"'a.bin', bytes, 5, 10", "a.bin" + marker + "5" + marker + "10"},
      // The path goes escaped whole, so that "#", "?" and "%" stay part of the name.
      {"'/home/u/f.docx', bytes, 0, 3", "%2Fhome%2Fu%2Ff.docx" + marker + "0" + marker + "3"},
      {"'/d/r#1?.docx', bytes", "%2Fd%2Fr%231%3F.docx"},
      {"'/d/100% a%23.docx', bytes", "%2Fd%2F100%25%20a%2523.docx"},
  };
  Eval(editor,
       "var xhrOpen = XMLHttpRequest.prototype.open;"
       "var xhrHeader = XMLHttpRequest.prototype.setRequestHeader;"
       "XMLHttpRequest.prototype.open = function (m, u, a) { calls.push(m + ' ' + a);"
       "  return xhrOpen.apply(this, arguments); };"
       "XMLHttpRequest.prototype.setRequestHeader = function (k, v) {"
       "  calls.push(k + ': ' + v); return xhrHeader.apply(this, arguments); };"
       "window.bytes = function (d) { got.push(d && [d.length, d[0], d[d.length - 1]]); };");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    requested.clear();
    files[kLocalFilePrefix + row.address] = std::string("\x00\x7f\xfe\xff", 4);
    Eval(editor, "calls = []; got = [];");
    Run(std::string("KelWorkbench.loadLocalFile(") + row.args + ");");
    EXPECT_EQ(requested, std::vector<std::string>{kLocalFilePrefix + row.address});
    EXPECT_EQ(Got(), "[[4,0,255]]");
    EXPECT_EQ(Calls(), "[\"GET true\",\"Accept-Charset: x-user-defined\"]");
  }

  Eval(editor, "got = [];");
  Run("KelWorkbench.loadLocalFile('missing.bin', bytes);");
  EXPECT_EQ(Got(), "[null]");

  // A request object that can override the answer's type is asked to, and gets no header.
  Eval(editor,
       "calls = []; got = []; XMLHttpRequest.prototype.overrideMimeType = function (t) {"
       "  calls.push('mime ' + t + ' ' + this.responseType); };");
  Run("KelWorkbench.loadLocalFile('a.bin', bytes);");
  EXPECT_EQ(Calls(), "[\"GET true\",\"mime text/plain; charset=x-user-defined arraybuffer\"]");
  EXPECT_EQ(Got(), "[[4,0,255]]");
}

TEST_F(WorkbenchScriptTest, CryptoModeReadsAndWritesThePagesPropertyCryptoMode) {
  EXPECT_EQ(Eval(editor, "String(KelWorkbench.CryptoMode)"), "0");
  EXPECT_EQ(Eval(editor, "KelWorkbench.CryptoMode = 2; KelWorkbench.Property_GetCryptoMode()"),
            "2");
  EXPECT_EQ(Eval(editor, "KelWorkbench.Property_SetCryptoMode(1); KelWorkbench.CryptoMode"), "1");
  EXPECT_EQ(Eval(main, "KelWorkbench.CryptoMode"), "0") << "each context has its own";
  // The browser's notice that editors without crypto run sets it through the accessor.
  Deliver(Make("set_editors_version_no_crypto", {}));
  EXPECT_EQ(Eval(editor, "KelWorkbench.Property_GetCryptoMode()"), "0");
}

TEST_F(WorkbenchScriptTest, ImportAndExportOfTheKeyFileGoThroughTheFileDialogs) {
  Eval(editor,
       "stub(['_OpenFilenameDialog', '_SaveFilenameDialog', '_ImportAdvancedEncryptedData',"
       " '_ExportAdvancedEncryptedData']); answers._ImportAdvancedEncryptedData = true;");
  Eval(editor, "KelWorkbench.ImportAdvancedEncryptedData(cb);");
  Deliver(Make("on_open_filename_dialog", {"s:2", "b:false", "s:/k/key.docx"}));
  Eval(editor, "KelWorkbench.ImportAdvancedEncryptedData(cb);");
  Deliver(Make("on_open_filename_dialog", {"s:2", "b:false", "s:"}));  // cancelled
  Eval(editor, "KelWorkbench.ImportAdvancedEncryptedData();");
  Deliver(Make("on_open_filename_dialog", {"s:2", "b:false", "s:/k/other.docx"}));

  Eval(editor, "KelWorkbench.ExportAdvancedEncryptedData();");
  Deliver(Make("on_save_filename_dialog", {"s:2", "s:/k/privateKey.docx"}));
  Eval(editor, "KelWorkbench.ExportAdvancedEncryptedData();");
  Deliver(Make("on_save_filename_dialog", {"s:2", "s:"}));  // cancelled

  const std::string dialog =
      "\"_OpenFilenameDialog[\\\"Key File (*docx);;All files (*.*)\\\",false]\"";
  const std::string save = "\"_SaveFilenameDialog[\\\"privateKey.docx\\\"]\"";
  EXPECT_EQ(Calls(),
            "[" + dialog + ",\"_ImportAdvancedEncryptedData[\\\"/k/key.docx\\\"]\"," + dialog +
                "," + dialog + ",\"_ImportAdvancedEncryptedData[\\\"/k/other.docx\\\"]\"," + save +
                ",\"_ExportAdvancedEncryptedData[\\\"/k/privateKey.docx\\\"]\"," + save + "]");
  EXPECT_EQ(Got(), "[[true]]");
}

// One upload to an encrypting cloud at a time: the browser calls and then clears
// on_cloud_crypto_upload.
TEST_F(WorkbenchScriptTest, CloudUploadsKeepTheUploadCallbackOnlyForFilesToUpload) {
  Eval(editor, "stub(['_DownloadFiles', '_OpenFilenameDialog', '_CloudCryptoUpload']);");

  // One downloaded file is uploaded encrypted, from the path it was written to (a backslash
  // is a character of a Linux name).
  Eval(editor, "KelWorkbench.CloudCryptFile('https://x/1', cb);");
  Deliver(Make("on_download_files", {"s:2", "s:https://x/1", "s:/tmp/a\\1.docx"}));
  EXPECT_EQ(Eval(editor, "window.on_cloud_crypto_upload === cb"), "true");
  EXPECT_EQ(Calls(),
            "[\"_DownloadFiles[[\\\"https://x/1\\\"],[],1]\","
            "\"_CloudCryptoUpload[[\\\"/tmp/a\\\\\\\\1.docx\\\"],true]\"]");

  // Busy: neither asks anything.
  Eval(editor,
       "calls = []; KelWorkbench.CloudCryptFile('https://x/2', cb);"
       "KelWorkbench.CloudCryptUpload('', cb);");
  EXPECT_EQ(Calls(), "[]");
  EXPECT_EQ(
      CefConsoleLinesForTests(page),
      (std::vector<std::string>{"CloudCryptFile: waiting...", "CloudCryptUpload: waiting..."}));

  // Two paths for one address, or no file chosen: the upload callback is cleared.
  Eval(editor,
       "window.on_cloud_crypto_upload = undefined; KelWorkbench.CloudCryptFile('https://x/3', cb);"
       "window.on_cloud_crypto_upload = 'stale';");
  Deliver(Make("on_download_files", {"s:2", "s:https://x/3", "s:/t/3", "s:https://x/4", "s:/t/4"}));
  EXPECT_EQ(Eval(editor, "window.on_cloud_crypto_upload === undefined"), "true");
  Eval(editor,
       "KelWorkbench.CloudCryptUpload(undefined, cb); window.on_cloud_crypto_upload = 'stale';");
  Deliver(Make("on_open_filename_dialog", {"s:2", "b:true"}));
  EXPECT_EQ(Eval(editor, "window.on_cloud_crypto_upload === undefined"), "true");

  // Chosen files are uploaded as they are.
  Eval(editor, "KelWorkbench.CloudCryptUpload('*.docx', cb);");
  Deliver(Make("on_open_filename_dialog", {"s:2", "b:true", "s:/u/a.docx", "s:/u/b.xlsx"}));
  EXPECT_EQ(Eval(editor, "window.on_cloud_crypto_upload === cb"), "true");
  EXPECT_EQ(Calls(),
            "[\"_DownloadFiles[[\\\"https://x/3\\\"],[],1]\","
            "\"_OpenFilenameDialog[\\\"any\\\",true]\","
            "\"_OpenFilenameDialog[\\\"*.docx\\\",true]\","
            "\"_CloudCryptoUpload[[\\\"/u/a.docx\\\",\\\"/u/b.xlsx\\\"]]\"]");
  EXPECT_EQ(Got(), "[]");
}

// The page's crypto worker and the natives of documents and files, recorded.
const char kCryptoWorld[] =
    "stub(['initCryptoWorker', '_DownloadFiles', '_OpenFilenameDialog', 'isFileSupportCloudCrypt',"
    "      'isFileCrypt', 'getDocumentInfo', 'setDocumentInfo', 'RemoveFile']);"
    "window.KelCrypto = { CryptoWorker: { User: ['private', 'PUB', 'me'],"
    "  createPassword: function () { calls.push('createPassword'); return 'NEWPW'; },"
    "  readPassword: function (i) { calls.push('readPassword ' + i); return 'OLDPW'; },"
    "  generateDocInfo: function (k, p) { calls.push('generateDocInfo ' + JSON.stringify(k) +"
    "    ' ' + p); return 'INFO'; } } };"
    "window.results = function (r) { got.push([r.bytes && r.bytes.length, r.isCrypto, r.url,"
    "  r.name, r.index, r.count]); };"
    "window.leftOver = function () { return ['cloudCryptoCommandParam', "
    "'cloudCryptoCommandCallback']"
    "  .filter(function (n) { return n in window; }).join() + ' ' + cloudCryptoCommandCounter +"
    "  ' ' + cloudCryptoCommandCount; };";

TEST_F(WorkbenchScriptTest, AnUnknownCloudCryptoCommandAnswersNullAndForgetsItsCall) {
  Eval(editor, kCryptoWorld);
  Eval(editor, "KelWorkbench.cloudCryptoCommand('relogin', {cryptoEngineId: 'kel.e2e'}, cb);");
  EXPECT_EQ(Got(), "[[null]]");
  EXPECT_EQ(Calls(), "[\"initCryptoWorker[\\\"kel.e2e\\\"]\"]");
  EXPECT_EQ(Eval(editor, "leftOver()"), " 0 0");
}

TEST_F(WorkbenchScriptTest, SharingEncryptsEachDownloadedDocumentItCanAndHandsOnItsBytes) {
  Eval(editor, kCryptoWorld);
  // d1 has no document information yet, d2 has some, d3 cannot be encrypted.
  Eval(editor,
       "var support = {'/t/d1': true, '/t/d2': true}, info = {'/t/d1': '', '/t/d2': 'I2'};"
       "KelWorkbench.isFileSupportCloudCrypt = function (p, b) { calls.push('supports ' + p + ' ' "
       "+ b);"
       "  return !!support[p]; };"
       "KelWorkbench.getDocumentInfo = function (p) { return info[p]; };"
       "answers.setDocumentInfo = true;");
  ServeLocalFile("/t/d1", "one");
  ServeLocalFile("/t/d2", "two!");
  ServeLocalFile("/t/d3", "three");
  Eval(editor,
       "KelWorkbench.cloudCryptoCommand('share', {cryptoEngineId: 'g', keys: [{userId: 'u2'}],"
       " file: ['https://x/1', 'https://x/2', 'https://x/3']}, results);");
  EXPECT_EQ(Eval(editor, "leftOver()"), "cloudCryptoCommandParam,cloudCryptoCommandCallback 0 3");
  Deliver(Make("on_download_files", {"s:2", "s:https://x/1", "s:/t/d1", "s:https://x/2", "s:/t/d2",
                                     "s:https://x/3", "s:/t/d3"}));
  EXPECT_EQ(Eval(editor, "leftOver()"), "cloudCryptoCommandParam,cloudCryptoCommandCallback 0 3")
      << "done before the files were read";
  CefAdvanceClockForTests(page, 1);

  EXPECT_EQ(Got(),
            "[[3,true,\"https://x/1\",null,null,null],"
            "[4,true,\"https://x/2\",null,null,null],"
            "[5,false,\"https://x/3\",null,null,null]]");
  const std::string keys = "[{\\\"userId\\\":\\\"u2\\\"}]";
  EXPECT_EQ(
      Calls(),
      "[\"initCryptoWorker[\\\"g\\\"]\","
      "\"_DownloadFiles[[\\\"https://x/1\\\",\\\"https://x/2\\\",\\\"https://x/3\\\"],[],1]\","
      "\"supports /t/d1 true\",\"createPassword\",\"generateDocInfo " +
          keys +
          " NEWPW\","
          "\"setDocumentInfo[\\\"/t/d1\\\",\\\"NEWPW\\\",\\\"INFO\\\"]\","
          "\"supports /t/d2 true\",\"readPassword I2\",\"generateDocInfo " +
          keys +
          " OLDPW\","
          "\"setDocumentInfo[\\\"/t/d2\\\",\\\"OLDPW\\\",\\\"INFO\\\"]\","
          "\"supports /t/d3 true\","
          "\"RemoveFile[\\\"/t/d1\\\"]\",\"RemoveFile[\\\"/t/d2\\\"]\",\"RemoveFile[\\\"/t/"
          "d3\\\"]\"]");
  EXPECT_EQ(Eval(editor, "leftOver()"), " 0 0");

  // One address, not in a list.
  Eval(editor,
       "calls = []; got = [];"
       "KelWorkbench.cloudCryptoCommand('share', {file: 'https://x/3'}, results);");
  Deliver(Make("on_download_files", {"s:2", "s:https://x/3", "s:/t/d3"}));
  CefAdvanceClockForTests(page, 1);
  EXPECT_EQ(Got(), "[[5,false,\"https://x/3\",null,null,null]]");
}

TEST_F(WorkbenchScriptTest, UploadingEncryptsChosenDocumentsIntoCopiesForTheKeysAndTheUser) {
  Eval(editor, kCryptoWorld);
  // a can be encrypted; b already is; c cannot be.
  Eval(editor,
       "KelWorkbench.isFileSupportCloudCrypt = function (p) { return p.indexOf('c.') < 0; };"
       "KelWorkbench.isFileCrypt = function (p) { return p.indexOf('b.') >= 0; };"
       "answers.setDocumentInfo = '/tmp/copy-a';"
       "window.theKeys = [{userId: 'u2', publicKey: 'K2'}];");
  ServeLocalFile("/tmp/copy-a", "AAAAAA");
  // A backslash is a character of a Linux name: the name keeps it whole.
  ServeLocalFile("/docs/q1\\b.docx", "BB");
  ServeLocalFile("/docs/c.txt", "C");
  Eval(editor, "KelWorkbench.cloudCryptoCommand('upload', {keys: theKeys}, results);");
  Deliver(Make("on_open_filename_dialog",
               {"s:2", "b:true", "s:/docs/a.docx", "s:/docs/q1\\b.docx", "s:/docs/c.txt"}));
  CefAdvanceClockForTests(page, 1);

  EXPECT_EQ(Got(),
            "[[6,true,null,\"a.docx\",0,3],[2,false,null,\"q1\\\\b.docx\",1,3],"
            "[1,false,null,\"c.txt\",2,3]]");
  EXPECT_EQ(Calls(),
            "[\"initCryptoWorker[null]\",\"_OpenFilenameDialog[\\\"any\\\",true]\","
            "\"createPassword\","
            "\"generateDocInfo [{\\\"userId\\\":\\\"u2\\\",\\\"publicKey\\\":\\\"K2\\\"},"
            "{\\\"userId\\\":\\\"me\\\",\\\"publicKey\\\":\\\"PUB\\\"}] NEWPW\","
            "\"setDocumentInfo[\\\"/docs/a.docx\\\",\\\"NEWPW\\\",\\\"INFO\\\",true]\","
            "\"RemoveFile[\\\"/tmp/copy-a\\\"]\"]");
  EXPECT_EQ(Eval(editor, "leftOver() + ' ' + theKeys.length"), " 0 0 1");

  Eval(editor,
       "calls = [];"
       "KelWorkbench.cloudCryptoCommand('upload', {filter: '*.docx'}, results);");
  EXPECT_EQ(Calls(), "[\"initCryptoWorker[null]\",\"_OpenFilenameDialog[\\\"*.docx\\\",true]\"]");
}

// A document whose encryption fails is handed on without bytes: its plain bytes are never
// read or sent, in an upload (no copy answered) or a share (false answered).
TEST_F(WorkbenchScriptTest, AFailedEncryptionHandsOnNoPlainBytes) {
  Eval(editor, kCryptoWorld);
  Eval(editor,
       "KelWorkbench.isFileSupportCloudCrypt = function () { return true; };"
       "KelWorkbench.isFileCrypt = function () { return false; };"
       "KelWorkbench.getDocumentInfo = function () { return ''; };"
       "answers.setDocumentInfo = '';");
  ServeLocalFile("/docs/a.docx", "PLAIN");
  Eval(editor, "KelWorkbench.cloudCryptoCommand('upload', {}, results);");
  Deliver(Make("on_open_filename_dialog", {"s:2", "b:true", "s:/docs/a.docx"}));
  CefAdvanceClockForTests(page, 1);
  EXPECT_EQ(Got(), "[[null,false,null,\"a.docx\",0,1]]");

  Eval(editor, "got = []; answers.setDocumentInfo = false;");
  ServeLocalFile("/t/d1", "PLAIN");
  Eval(editor, "KelWorkbench.cloudCryptoCommand('share', {file: 'https://x/1'}, results);");
  Deliver(Make("on_download_files", {"s:2", "s:https://x/1", "s:/t/d1"}));
  CefAdvanceClockForTests(page, 1);
  EXPECT_EQ(Got(), "[[null,false,\"https://x/1\",null,null,null]]");
  EXPECT_EQ(Eval(editor, "leftOver()"), " 0 0");
  for (const std::string& url : requested)
    EXPECT_EQ(url.find("docs"), std::string::npos) << "the plain file was read: " << url;
  EXPECT_EQ(std::count(requested.begin(), requested.end(), kLocalFilePrefix + "%2Ft%2Fd1"), 0);
}

}  // namespace
