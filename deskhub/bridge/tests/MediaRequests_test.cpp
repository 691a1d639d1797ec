// Media over the document, picture sizes, local file tests, comparison, the save
// dialog, mail and script in another frame, in real script contexts.
#include "EditorPageFixture.h"
#include "PictureFixtures.h"

#include <kel_test/FileBytes.h>
#include <kel_test/LoopbackServer.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using kel_test::ReadBytes;
using kel_test::RunCommand;
using kel_test::TempFolder;


class MediaPageTest : public EditorPageTest {
 protected:
  std::string SizeOf(CefRefPtr<CefFrame> frame, const std::string& url) {
    SetGlobal(frame, "URL", url);
    return Eval(frame, "(function(){ var s = KelWorkbench.GetImageOriginalSize(URL); "
                       "return s.W + 'x' + s.H; })()");
  }
  TempFolder scratch{"kel-media-page"};
};

// Every way a page names a picture is measured from the file's header; names that
// are no picture, climb out of the media folder or carry no Base64 measure 0 by 0.
TEST_F(MediaPageTest, PictureSizesAgreeWithIdentifyForEveryKindOfAddress) {
  const fs::path document = scratch.Path() / "doc";
  const fs::path spaced = scratch.Path() / "a folder";
  MakePicture(spaced / "p.png", "37x21");
  MakePicture(spaced / "p.jpg", "40x30");
  MakePicture(spaced / "p.gif", "13x7");
  MakePicture(spaced / "p.bmp", "9x11");
  MakePicture(document / "media" / "image1.png", "5x6");
  const std::string png = ReadBytes(spaced / "p.png");
  std::string huge = png;  // IHDR width 0xFFFFFFFF: no int size, and nothing allocated
  for (int i = 16; i < 20; ++i) huge[i] = '\xFF';
  WriteTestFile(scratch.Path() / "huge.png", huge);
  WriteTestFile(scratch.Path() / "text.png", "not a picture at all");
  kel_test::LoopbackServer server([&](int fd, const std::string&, const std::atomic<bool>&) {
    kel_test::LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                           std::to_string(png.size()) +
                                           "\r\nConnection: close\r\n\r\n" + png);
  });
  Open("file:///opt/kel/editors/index.html", false);
  ShowLocalDocument(main, document.string());

  const std::string spacedUrl = "file://" + (scratch.Path().string() + "/a%20folder");
  const std::string dataPng = "data:image/png;base64," +
                              RunCommand("base64 -w0 '" + (spaced / "p.png").string() + "'").output;
  const struct {
    std::string url;
    const char* size;
  } cases[] = {
      {spacedUrl + "/p.png", "37x21"},
      {"file://localhost" + scratch.Path().string() + "/a%20folder/p.jpg", "40x30"},
      {(spaced / "p.gif").string(), "13x7"},
      {(spaced / "p.bmp").string(), "9x11"},
      {"image1.png", "5x6"},
      {"image1.png/../../a folder/p.png", "0x0"},
      {"media/image1.png", "0x0"},
      {dataPng, "37x21"},
      {"data:image/png," + png.substr(0, 8), "0x0"},
      {"data:image/png;base64,!!!", "0x0"},
      {server.Url("/p.png"), "37x21"},
      {(scratch.Path() / "huge.png").string(), "0x0"},
      {(scratch.Path() / "text.png").string(), "0x0"},
      {"", "0x0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 80));
    EXPECT_EQ(SizeOf(main, c.url), c.size);
  }
  EXPECT_TRUE(Take().empty());
}

TEST_F(MediaPageTest, LocalFileTestsSizesAndFixedAnswers) {
  const fs::path file = scratch.Path() / "f.bin";
  WriteTestFile(file, std::string(1234, 'x'));
  MakePicture(scratch.Path() / "p.png", "37x21");
  Open("file:///opt/kel/editors/index.html", false);
  SetGlobal(main, "F", file.string());
  SetGlobal(main, "P", (scratch.Path() / "p.png").string());
  const struct {
    const char* call;
    const char* answer;
  } cases[] = {
      {"KelWorkbench.IsLocalFileExist(F)", "true"},
      {"KelWorkbench.IsLocalFileExist('file://' + F)", "true"},
      {"KelWorkbench.IsLocalFileExist('file:///' + F)", "true"},
      {"KelWorkbench.IsLocalFileExist()", "false"},
      {"KelWorkbench.IsLocalFileExist(F, F)", "false"},
      {"KelWorkbench.IsLocalFileExist(F + '.none')", "false"},
      {"KelWorkbench.getLocalFileSize(F)", "1234"},
      {"KelWorkbench.getLocalFileSize(F + '.none')", "0"},
      {"typeof KelWorkbench.GetOpenedFile()", "undefined"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(main, c.call), c.answer) << c.call;
  EXPECT_EQ(SizeOf(main, (scratch.Path() / "p.png").string()), "37x21");
  EXPECT_TRUE(Take().empty());
}

// Sizes of 2 GiB and more are answered whole, as stat counts them, never as the 0 of a
// file that cannot be opened. The files are sparse: they take no disk space.
TEST_F(MediaPageTest, LocalFileSizesPastTheIntRangeAreAnsweredWhole) {
  Open("file:///opt/kel/editors/index.html", false);
  const fs::path file = scratch.Path() / "sparse.bin";
  for (uintmax_t size : {(uintmax_t(1) << 31) - 1, uintmax_t(1) << 31, (uintmax_t(1) << 32) + 1,
                         (uintmax_t(1) << 36) + 3}) {
    SCOPED_TRACE(size);
    { std::ofstream(file, std::ios::binary | std::ios::trunc); }
    fs::resize_file(file, size);
    const std::string statSize = RunCommand("stat -c %s '" + file.string() + "'").output;
    ASSERT_EQ(statSize, std::to_string(size) + "\n");
    SetGlobal(main, "F", file.string());
    EXPECT_EQ(Eval(main, "String(KelWorkbench.getLocalFileSize(F))") + "\n", statSize);
  }
}

// A remote page cannot probe the disk: existence, size and picture size are answered
// only for files the access list admits.
TEST_F(MediaPageTest, RemotePagesLearnOnlyOfFilesTheAccessListAdmits) {
  const fs::path file = scratch.Path() / "f.bin";
  const fs::path picture = scratch.Path() / "p.png";
  WriteTestFile(file, std::string(1234, 'x'));
  MakePicture(picture, "37x21");
  Open("https://portal.example/web-apps/index.html", false);
  SetGlobal(main, "F", file.string());
  const std::string probes = "[KelWorkbench.IsLocalFileExist(F), "
                             "KelWorkbench.IsLocalFileExist('file://' + F), "
                             "KelWorkbench.getLocalFileSize(F)].join()";
  EXPECT_EQ(Eval(main, probes), "false,false,0");
  EXPECT_EQ(SizeOf(main, picture.string()), "0x0");
  EXPECT_EQ(SizeOf(main, "file://" + picture.string()), "0x0");

  kel_client_renderer::GetProcessAccessList()->AddFile(file.wstring());
  kel_client_renderer::GetProcessAccessList()->AddFile(picture.wstring());
  EXPECT_EQ(Eval(main, probes), "true,true,1234");
  EXPECT_EQ(SizeOf(main, picture.string()), "37x21");
  EXPECT_TRUE(Take().empty());
}

struct RequestStep {
  const char* call;
  std::vector<std::string> expected;
};

TEST_F(MediaPageTest, RequestsCarryTheirArgumentsAndTheAskingFrame) {
  Open("file:///opt/kel/editors/index.html");
  SetGlobal(side, "F", "/etc/hostname");
  const RequestStep steps[] = {
      {"onDocumentContentReady()", {"on_document_content_ready()"}},
      {"SetIsReadOnly(true)", {"on_set_is_readonly()"}},
      {"_SaveFilenameDialog('*.pdf')", {"on_save_filename_dialog('*.pdf','3')"}},
      {"CompareDocumentUrl('https://x/y.docx')", {"on_compare_document('url','https://x/y.docx')"}},
      {"CompareDocumentFile('/d/y.docx', 0, 'QUJD', 0)", {"on_compare_document('file','/d/y.docx')"}},
      {"MediaStart(F, 1, 2, 0.5, 1.5, 2.5)", {"media_start('/etc/hostname',1,2,d0.5,d1.5,d2.5)"}},
      {"MediaStart(F, 1, 2, 3, 4, 5, 6, 7)", {"media_start('/etc/hostname',1,2,d3,d4,d5)"}},
      {"MediaStart(F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)",
       {"media_start('/etc/hostname',1,2,d3,d4,d5,d6,d7,d8,d9,d10,d11)"}},
      {"MediaStart(F, 1, 2)", {}},
  };
  for (const RequestStep& step : steps) {
    SCOPED_TRACE(step.call);
    EXPECT_EQ(Eval(side, std::string("typeof KelWorkbench.") + step.call), "undefined");
    EXPECT_EQ(Take(), step.expected);
  }
}

// A portal plays only files the access list admits: the player would open any path.
TEST_F(MediaPageTest, APortalPlaysNoFileTheAccessListRefuses) {
  Open("https://portal.example/web-apps/index.html", false);
  EXPECT_EQ(Eval(main, "typeof KelWorkbench.MediaStart('/etc/hostname', 1, 2, 3, 4, 5)"),
            "undefined");
  EXPECT_TRUE(Take().empty());
}

TEST_F(MediaPageTest, AddedMediaTakeTheNextNumbersAndCallThePageBack) {
  const fs::path document = scratch.Path() / "doc";
  const fs::path plugins = scratch.Path() / "app" / "sdkjs-plugins";
  WriteTestFile(document / "media" / "image1.png", "P");
  WriteTestFile(document / "media" / "image2.png", "P");
  WriteTestFile(scratch.Path() / "app" / "zirid/common/Images/local/video/image.png", "VIDEO");
  WriteTestFile(scratch.Path() / "app" / "zirid/common/Images/local/audio/image.png", "AUDIO");
  fs::create_directories(plugins);
  WriteTestFile(scratch.Path() / "clip.MP4", "movie");
  WriteTestFile(scratch.Path() / "a.b" / "song", "tune");
  GetRendererProperties().StoreStartupProperties({"system_plugins_path=" + plugins.string()});
  Open("file:///opt/kel/editors/index.html", false);
  ShowLocalDocument(main, document.string());
  Eval(main, "window.added = []; window.on_add_multimedia_local = function(p, m) { "
             "added.push(p + '|' + m); };");

  SetGlobal(main, "F", (scratch.Path() / "clip.MP4").string());
  Eval(main, "KelWorkbench._AddVideo(F)");
  EXPECT_EQ(Eval(main, "added.join(';') + ':' + typeof window.on_add_multimedia_local"),
            "display8image3.png|display8image3.mp4:undefined");
  // A dot in a folder name gives no extension: the copy stays in the media folder.
  Eval(main, "window.on_add_multimedia_local = function(p, m) { added.push(p + '|' + m); };");
  SetGlobal(main, "F", (scratch.Path() / "a.b" / "song").string());
  Eval(main, "KelWorkbench._AddAudio(F)");
  EXPECT_EQ(Eval(main, "added[1]"), "display8image4.png|display8image4.");
  EXPECT_EQ(ReadBytes(document / "media" / "display8image3.mp4"), "movie");
  EXPECT_EQ(ReadBytes(document / "media" / "display8image3.png"), "VIDEO");
  EXPECT_EQ(ReadBytes(document / "media" / "display8image4."), "tune");
  EXPECT_EQ(ReadBytes(document / "media" / "display8image4.png"), "AUDIO");
  EXPECT_FALSE(fs::exists(document / "media" / "display8image4.b"));
  GetRendererProperties().StoreStartupProperties({"system_plugins_path="});
}

// A document's own media file that the counter would name is kept; the added medium
// takes the next unused number.
TEST_F(MediaPageTest, AddedMediaKeepTheDocumentsOwnFiles) {
  const fs::path document = scratch.Path() / "doc";
  const fs::path plugins = scratch.Path() / "app" / "sdkjs-plugins";
  WriteTestFile(document / "media" / "image1.png", "P");
  WriteTestFile(document / "media" / "display8image3.png", "OWN");
  WriteTestFile(scratch.Path() / "app" / "zirid/common/Images/local/video/image.png", "VIDEO");
  fs::create_directories(plugins);
  WriteTestFile(scratch.Path() / "clip.mp4", "movie");
  GetRendererProperties().StoreStartupProperties({"system_plugins_path=" + plugins.string()});
  Open("file:///opt/kel/editors/index.html", false);
  ShowLocalDocument(main, document.string());
  Eval(main, "window.on_add_multimedia_local = function(p, m) { window.added = p + '|' + m; };");
  SetGlobal(main, "F", (scratch.Path() / "clip.mp4").string());
  Eval(main, "KelWorkbench._AddVideo(F)");
  EXPECT_EQ(Eval(main, "added"), "display8image4.png|display8image4.mp4");
  EXPECT_EQ(ReadBytes(document / "media" / "display8image3.png"), "OWN");
  EXPECT_EQ(ReadBytes(document / "media" / "display8image4.png"), "VIDEO");
  EXPECT_EQ(ReadBytes(document / "media" / "display8image4.mp4"), "movie");
  GetRendererProperties().StoreStartupProperties({"system_plugins_path="});
}

// Script runs in another frame only at the request of the core's own pages or of a
// page of the target's own origin, and only for a frame id that is a decimal number.
TEST_F(MediaPageTest, OnlyLocalPagesRunScriptInAnotherFrame) {
  Open("file:///opt/kel/editors/index.html");
  CefRefPtr<CefFrame> portal = NewFrame("https://portal.example/web-apps/index.html", "portal");
  const struct {
    CefRefPtr<CefFrame> caller;
    const char* id;
    const char* ran;
  } cases[] = {
      {portal, "3", "undefined"},
      {main, "3x", "undefined"},
      {main, "-3", "undefined"},
      {main, "99", "undefined"},
      {main, "", "undefined"},
      {main, "3", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller->GetURL().ToString() + " " + c.id);
    SetGlobal(c.caller, "ID", c.id);
    Eval(c.caller, "KelWorkbench.CallInFrame(ID, 'window.ran = 1;')");
    EXPECT_EQ(Eval(side, "String(window.ran)"), c.ran);
    EXPECT_EQ(Eval(main, "String(window.ran)"), "undefined");
  }
}

// On a portal, the main frame's plugin answers the editor frame's command through
// CallInFrame: the editor frame's callback hears the answer; a page of another origin
// runs nothing in the portal's frames.
TEST_F(MediaPageTest, APortalMainFrameAnswersItsEditorFramesCommand) {
  Open("https://portal.example/web-apps/index.html");
  Eval(main, "window.cloudCryptoCommand = function (type, param, done) {"
             "  done({answer: type + ':' + param.k}); };");
  Eval(editor, "window.got = 'none'; KelWorkbench.cloudCryptoCommandMainFrame("
               "{type: 'decrypt', param: {k: 'v\"<'}}, function (r) { window.got = r.answer; });");
  EXPECT_EQ(Eval(editor, "window.got"), "decrypt:v\"<");
  EXPECT_EQ(Eval(editor, "typeof window.cloudCryptoCommandMainFrame_callback"), "undefined");

  CefRefPtr<CefFrame> foreign = NewFrame("https://elsewhere.example/p.html", "foreign");
  SetGlobal(foreign, "ID", std::to_string(editor->GetIdentifier()));
  Eval(foreign, "KelWorkbench.CallInFrame(ID, 'window.pwned = 1;')");
  EXPECT_EQ(Eval(editor, "typeof window.pwned"), "undefined");
  EXPECT_EQ(Eval(main, "typeof window.pwned"), "undefined");
}

// The mail request leaves from the editor frame: another frame hands it over.
TEST_F(MediaPageTest, MailIsSentFromTheEditorFrame) {
  Open("https://portal.example/web-apps/index.html");
  Eval(side, "KelWorkbench.SendByMail()");
  EXPECT_EQ(Take(), std::vector<std::string>{"send_by_mail()"});
  Eval(editor, "KelWorkbench.SendByMail()");
  EXPECT_EQ(Take(), std::vector<std::string>{"send_by_mail()"});
}

TEST_F(MediaPageTest, APageWithoutAnEditorFrameSendsNoMail) {
  Open("https://portal.example/web-apps/index.html", false);
  Eval(main, "KelWorkbench.SendByMail()");
  EXPECT_TRUE(Take().empty());
}

}  // namespace

namespace {

// Dropped files are read entry by entry; an entry that is no text is left out. An entry
// whose getter throws throws the page's own error out of the call, which drops nothing.
TEST_F(EditorPageTest, DroppedFilesSkipEntriesThatAreNoTextAndThrowTheirGettersErrors) {
  Open("file:///opt/kel/editors/index.html", false);
  Eval(main, "var files = ['/d/a.pdf', 3, null, '/d/b.docx'];");
  EXPECT_EQ(Eval(main, "typeof KelWorkbench.SetDropFiles(files)"), "undefined");
  EXPECT_EQ(Eval(main, "KelWorkbench.GetDropFiles().join('|')"), "/d/a.pdf|/d/b.docx");
  Eval(main, "var no = new Error('no'); Object.defineProperty(files, 1, { get: function() {"
             " throw no; } });");
  EXPECT_EQ(Eval(main, "try { KelWorkbench.SetDropFiles(files); 'answered' } catch (e) {"
                       " e === no ? 'own error' : String(e) }"),
            "own error");
  EXPECT_EQ(Eval(main, "KelWorkbench.GetDropFiles().length"), "0");
}

}  // namespace
