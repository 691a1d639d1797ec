#include "PageFixture.h"
#include <kel_test/TempFolder.h>

#include "bridge/ScriptText.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

const char kEvil[] = "a\"b\\c\nd</script>'); window.pwned = 1; //";

// Page callbacks that record their calls as name + JSON of the arguments.
const char kRecorder[] =
    "window.__calls = []; window.alert = function () { window.pwned = 1; };"
    "function rec(n) { return function () {"
    "  __calls.push(n + JSON.stringify([].slice.call(arguments))); }; }"
    "KelWorkbench.SetCryptDocumentFolder = rec('folder');"
    "KelWorkbench.loadLocalFile = function (p, done) { rec('load')(p); done('DATA'); };"
    "KelWorkbench.openFileCryptCallback = rec('opened');"
    "window.kel_IsNeedBuildCryptedFile = rec('needbuild');"
    "window.buildCryptoFile_Start = rec('buildstart');"
    "window.buildCryptoFile_End = rec('buildend');"
    "window.on_native_download_files = rec('downloads');"
    "window.CryptoDownloadAsEnd = rec('downloadasend');"
    "window.on_set_crypto_mode = rec('cryptomode');"
    "window.on_get_advanced_encrypted_data = rec('getdata');"
    "window.on_set_advanced_encrypted_data = rec('setdata');"
    "function image() { return { onload_crypto: rec('image') }; }"
    "window.crypto_images_map = {};"
    "function last() { return __calls.length ? __calls[__calls.length - 1] : 'none'; }";

using Row = PageRow;

class PageMessagesCryptoTest : public BridgePageTest {
 protected:
  void SetUp() override {
    BridgePageTest::SetUp();
    OpenPage("https://portal.example/index.html");
    PrepareFrames(kRecorder, kEvil);
    scratch = std::make_unique<kel_test::TempFolder>("kel-crypto-images");
    folder = scratch->Path();
  }
  void TearDown() override {
    scratch.reset();
    BridgePageTest::TearDown();
  }
  // fresh: the frames' callbacks are set again first (the page clears some once used).
  void Expect(const Row& row, bool answer, bool fresh = true) {
    if (fresh) PrepareFrames(kRecorder, Eval(main, "EVIL"));
    ExpectRow(row, answer);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return (folder / name).string();
  }

  std::unique_ptr<kel_test::TempFolder> scratch;
  fs::path folder;
};

TEST_F(PageMessagesCryptoTest, EachMessageCallsThePageInItsFrame) {
  const std::string evil = std::string("s:") + kEvil;
  const Row rows[] = {
      {"onload_crypt_document",
       {"s:/docs/a \"b\"/x.docx"},
       2,
       "__calls.join('|') === 'folder[\"/docs/a \\\\\"b\\\\\"\"]|load[\"/docs/a "
       "\\\\\"b\\\\\"/x.docx\"]"
       "|opened[\"DATA\"]' && KelWorkbench.openFileCryptCallback === null"},
      {"is_need_build_crypted_file", {}, 2, "last() === 'needbuild[]'"},
      {"build_crypted_file", {"s:x"}, 2, "last() === 'buildstart[]'"},
      {"build_crypted_file_end",
       {evil, "i:-2", "s:a\"b", "s:c"},
       2,
       "last() === 'buildend' + JSON.stringify([EVIL, -2, 'c', 'a\"b']) && "
       "KelWorkbench.LocalFileGetSourcePath() === EVIL"},
      {"build_crypted_file_end",
       {"s:", "i:0", "s:", "s:c"},
       2,
       "last() === 'buildend[\"\",0]' && KelWorkbench.LocalFileGetSourcePath() === EVIL"},
      {"on_download_files",
       {"s:3", "s:https://u/1?a=\"b\"", "s:C:\\d\\1.png", evil, "s:/e.png"},
       3,
       "last() === 'downloads' + JSON.stringify([{'https://u/1?a=\"b\"': 'C:\\\\d\\\\1.png', "
       "[EVIL]: '/e.png'}]) && window.on_native_download_files === undefined"},
      // A frame that is gone: the editor frame gets the answer.
      {"on_download_files", {"s:99", "s:u", "s:p"}, 2, "last() === 'downloads[{\"u\":\"p\"}]'"},
      {"on_download_files", {"s:2", "s:u"}, 2, "last() === 'downloads[{\"u\":\"\"}]'"},
      {"on_download_files", {"s:1"}, 1, "last() === 'downloads[{}]'"},
      {"crypto_download_as_end", {}, 2, "last() === 'downloadasend[]'"},
      {"set_editors_version_no_crypto", {}, 2, "KelWorkbench.CryptoMode === 0"},
  };
  for (const Row& row : rows) Expect(row, true);
}

TEST_F(PageMessagesCryptoTest, CryptoModeAndEncryptedDataAnswerOnceThenGoToTheRouter) {
  const std::string evil = std::string("s:") + kEvil;
  const Row rows[] = {
      {"set_crypto_mode",
       {"i:2", "s:3"},
       3,
       "last() === 'cryptomode[2]' && window.on_set_crypto_mode === undefined"},
      {"get_advanced_encrypted_data",
       {"s:3", evil},
       3,
       "last() === 'getdata' + JSON.stringify([EVIL]) && "
       "window.on_get_advanced_encrypted_data === undefined"},
      {"set_advanced_encrypted_data",
       {"s:2", "s:C:\\x\\\\y"},
       2,
       "last() === 'setdata' + JSON.stringify(['C:\\\\x\\\\\\\\y'])"},
      // Answered already: the callback is gone and nothing runs.
      {"set_crypto_mode", {"i:5", "s:3"}, 3, "__calls.length === 2"},
  };
  size_t routed = delegate->GetMessageRouter()->GetMessageCount();
  for (const Row& row : rows) {
    Expect(row, false, false);
    EXPECT_EQ(delegate->GetMessageRouter()->GetMessageCount(), ++routed);
  }
}

TEST_F(PageMessagesCryptoTest, PreloadedImagesGetTheirDataByKey) {
  const std::string payload = "ENCRYPTED;hdr;pay;load\"</script>";
  const struct {
    const char* label;
    std::string file;  // written into the temp folder unless empty
    int mode;
    std::string data;  // what the images must get
  } cases[] = {
      {"header and payload", payload, 0, "ENCRYPTED;pay;load\"</script>"},
      {"no header", "ENCRYPTED;12345", 0, "ENCRYPTED;12345"},
      {"exactly the mark", "ENCRYPTED;", 0, ""},
      {"eleven bytes", "ENCRYPTED;x", 0, ""},
      {"plain picture", "\x89PNG\r\n\x1a\nabcdef", 0, ""},
      {"missing file", "", 0, ""},
      {"other mode", payload, 1, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = c.file.empty() ? (folder / "none.bin").string()
                                            : Write("img" + std::to_string(n++), c.file);
    const std::string key = c.mode == 0 ? "media/k.png" : path;
    const std::string url = c.mode == 0 ? "veveveduve://fonts/" + path : path;
    PrepareFrame(editor,
                 "window.crypto_images_map[" + JsStringLiteral(key) +
                     "] = [image(), image()]; window.__calls = [];",
                 url + "\n" + c.data);
    ASSERT_TRUE(Deliver(Make("on_preload_crypto_image", {"i:" + std::to_string(c.mode), "s:0",
                                                         "s:" + path, "s:media/k.png"})));
    EXPECT_EQ(Eval(editor,
                   "var want = 'image' + JSON.stringify(EVIL.split('\\n'));"
                   "__calls.length === 2 && __calls[0] === want && __calls[1] === want"),
              "true")
        << Eval(editor, "__calls.join('|')");
    EXPECT_EQ(Eval(editor, "Object.keys(crypto_images_map).length"), "0");
  }
}

TEST_F(PageMessagesCryptoTest, PreloadedImageGoesToTheAskingFrameAndSkipsHugeFiles) {
  const std::string path = Write("big", "ENCRYPTED;h;x");
  fs::resize_file(path, 64ull * 1024 * 1024 + 1);  // sparse: cheap on disk
  PrepareFrame(side, "window.crypto_images_map['k'] = [image()];", "");
  ASSERT_TRUE(Deliver(Make("on_preload_crypto_image", {"i:0", "s:3", "s:" + path, "s:k"})));
  EXPECT_EQ(Eval(side, "last()"), "image[\"veveveduve://fonts/" + path + "\",\"\"]");
  EXPECT_EQ(Eval(editor, "__calls.length"), "0");
}

TEST_F(PageMessagesCryptoTest, PreloadedImageWithoutAnyFrameGoesToTheRouter) {
  CefRefPtr<CefBrowser> empty = CefCreatePageForTests(9, nullptr, nullptr, nullptr);
  size_t routed = delegate->GetMessageRouter()->GetMessageCount();
  EXPECT_FALSE(delegate->OnProcessMessageReceived(
      nullptr, empty.get(), PID_BROWSER,
      Make("on_preload_crypto_image", {"i:0", "s:0", "s:/x", "s:k"})));
  EXPECT_EQ(delegate->GetMessageRouter()->GetMessageCount(), routed + 1);
  EXPECT_TRUE(delegate->OnProcessMessageReceived(nullptr, empty.get(), PID_BROWSER,
                                                 Make("on_download_files", {"s:1"})));
}

TEST_F(PageMessagesCryptoTest, InsertedTextsArriveIntactAndRunNothing) {
  for (const std::string& text : HostileTexts()) {
    SCOPED_TRACE(text);
    PrepareFrames(kRecorder, text);
    const std::string s = "s:" + text;
    const Row rows[] = {
        {"build_crypted_file_end",
         {s, "i:1", s, s},
         2,
         "last() === 'buildend' + JSON.stringify([EVIL, 1, EVIL, EVIL])"},
        {"on_download_files",
         {"s:3", s, "s:/p"},
         3,
         "last() === 'downloads' + JSON.stringify([{[EVIL]: '/p'}])"},
        {"onload_crypt_document", {s}, 2, "__calls.indexOf('load' + JSON.stringify([EVIL])) >= 0"},
    };
    for (const Row& row : rows) Expect(row, true);
    Expect({"get_advanced_encrypted_data",
            {"s:3", s},
            3,
            "last() === 'getdata' + JSON.stringify([EVIL])"},
           false);
    Expect({"set_advanced_encrypted_data",
            {"s:3", s},
            3,
            "last() === 'setdata' + JSON.stringify([EVIL])"},
           false);
  }
}

}  // namespace
