// Files of encrypted documents through the page: requests, the files the page may
// write or remove (only inside the folders the browser named for it), downloads,
// pictures and the document id of encrypted packages (judged by msoffcrypto-tool).
#include "EditorPageFixture.h"

#include <kel_test/CostGrowth.h>
#include <kel_test/FileBytes.h>
#include <kel_test/TempFolder.h>

#include "bridge/LocalDocumentFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using kel_client_renderer::AnnounceCryptDocumentFolder;
using kel_test::ReadBytes;

// Each test works on a scratch tree with two sibling folders: folder plays the encrypted
// document's own folder, elsewhere stands for the rest of the disk. A frame has no document folder
// until OpenCryptDocument runs for it, so a test can check the behaviour before and after.
class CryptFilesTest : public EditorPageTest {
 protected:
  void SetUp() override {
    EditorPageTest::SetUp();
    // Creates doc and doc/media in one call. Write opens its file without making parent folders,
    // so both must exist before a test puts anything there.
    fs::create_directories(folder / "media");
    fs::create_directories(elsewhere);
  }
  // The browser opened the encrypted document in folder for the frame, and the page took it.
  void OpenCryptDocument(CefRefPtr<CefFrame> frame) {
    // The announcement must come first and carry this frame's identifier: SetCryptDocumentFolder
    // takes a folder the browser has already named for the same frame, as the test with the
    // unannounced folder shows.
    AnnounceCryptDocumentFolder(frame->GetIdentifier(), Wide(folder.string()));
    SetGlobal(frame, "FOLDER", folder.string());
    Eval(frame, "KelWorkbench.SetCryptDocumentFolder(FOLDER)");
  }
  // Widens byte by byte without decoding UTF-8, so it suits ASCII paths such as the scratch
  // folder's.
  static std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
  static void Write(const fs::path& path, const std::string& bytes) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the page or ReadBytes looks at it. Older contents are replaced.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The String() wrapper turns booleans, null and undefined into text, so results are compared
  // with "true", "false" or a path alike.
  std::string Call(CefRefPtr<CefFrame> frame, const std::string& script) {
    return Eval(frame, "String(KelWorkbench." + script + ")");
  }
  // Makes a script literal without escaping, so the path must hold no quote, backslash or line
  // break.
  static std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }
  // msoffcrypto-tool opens the package with the password.
  void ExpectDecrypts(const fs::path& package, const std::string& password,
                      const std::string& plain) {
    const fs::path out = scratch.Path() / "decrypted";
    const std::string command = "msoffcrypto-tool -p " + password + " '" + package.string() +
                                "' '" + out.string() + "' 2>&1";
    // The password reaches the shell unquoted and must be one plain word. A failed ASSERT leaves
    // this helper only; the calling test goes on with its next line.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(ReadBytes(out), plain);
  }

  // Must stay above folder and elsewhere: members are initialised in declaration order, and both
  // paths are built from scratch.
  const kel_test::TempFolder scratch{"kel-cryptfiles"};
  const fs::path folder = scratch.Path() / "doc";
  const fs::path elsewhere = scratch.Path() / "elsewhere";
};

TEST_F(CryptFilesTest, RequestsCarryTheirArgumentsAndDefaults) {
  Open("https://portal.example/web-apps/index.html");
  OpenCryptDocument(side);  // where the build and the download-as take their data from
  // The document data never shows up in a request, just the arguments after it:
  // buildCryptedStart('QUJD', 0, 'x', 'y') sends 'x' and 'y'. CryptoDownloadAs sends 2305 as 521
  // but 65 unchanged, and a missing last argument becomes an empty string. The '3' of the picture
  // request is the side frame's id.
  const RequestStep steps[] = {
      {"_OpenFileCrypt('a.docx', 'https://docs.example/files/a.docx')",
       {"open_file_crypt('a.docx','https://docs.example/files/a.docx')"}},
      {"buildCryptedStart()", {"build_crypted()"}},
      {"buildCryptedStart('QUJD', 0, 'x', 'y')", {"build_crypted('x','y')"}},
      {"buildCryptedStart('QUJD', 0)", {"build_crypted()"}},
      {"CryptoDownloadAs('data', 2305)", {"crypto_download_as(521,'')"}},
      {"CryptoDownloadAs('data', 65, '{}')", {"crypto_download_as(65,'{}')"}},
      {"PreloadCryptoImage('https://docs.example/i.png', 'i.png')",
       {"preload_crypto_image('https://docs.example/i.png','i.png','3')"}},
  };
  ExpectRequests(side, steps);
}

// The document to compare with is written into the frame's crypt document folder, decoded,
// when the page passes its data (four arguments), and only once the folder is announced;
// the browser hears of every comparison.
TEST_F(CryptFilesTest, TheDocumentToCompareWithIsWrittenIntoTheDocumentFolder) {
  Open("https://portal.example/web-apps/index.html");
  const fs::path written = folder / "EditorForCompare.bin";
  // All four arguments are given, so the missing folder is the one reason why no file appears; the
  // message is still sent.
  Eval(side, "KelWorkbench.CompareDocumentFile('/d/y.docx', 0, 'QUJD', 0)");
  EXPECT_FALSE(fs::exists(written));
  EXPECT_EQ(Take(), std::vector<std::string>{"on_compare_document('file','/d/y.docx')"});

  OpenCryptDocument(side);
  // The rows build on each other, as the file stays between them. The first two must precede any
  // write, since they expect no file. 'QUJDREVG' decodes to ABCDEF and 'WFk=' to XY. The last row
  // passes 'QUJD', which would give ABC, but with three arguments, so XY must survive.
  const struct {
    const char* call;
    const char* message;
    const char* contents;  // nullptr: no file yet
  } steps[] = {
      {"CompareDocumentUrl('https://x/y.docx')", "on_compare_document('url','https://x/y.docx')", nullptr},
      {"CompareDocumentUrl('https://x/y.docx', 0, 'QUJD')", "on_compare_document('url','https://x/y.docx')", nullptr},
      {"CompareDocumentUrl('https://x/y.docx', 0, 'QUJDREVG', 0)", "on_compare_document('url','https://x/y.docx')", "ABCDEF"},
      {"CompareDocumentFile('/d/z.docx', 0, 'WFk=', 0)", "on_compare_document('file','/d/z.docx')", "XY"},
      {"CompareDocumentFile('/d/z.docx', 0, 'QUJD')", "on_compare_document('file','/d/z.docx')", "XY"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.call);
    Eval(side, std::string("KelWorkbench.") + step.call);
    EXPECT_EQ(Take(), std::vector<std::string>{step.message});
    if (step.contents)
      EXPECT_EQ(ReadBytes(written), step.contents);
    else
      EXPECT_FALSE(fs::exists(written));
  }
  EXPECT_FALSE(fs::exists(elsewhere / "EditorForCompare.bin"));
}

// Only the folder the browser announced for the frame becomes its crypt document folder,
// and the page's writes land inside it only.
TEST_F(CryptFilesTest, ThePageWritesAndRemovesOnlyInsideItsDocumentFolder) {
  Open("https://portal.example/web-apps/index.html");
  // This file is the witness for the whole test: a write through any path would change it to ABC,
  // and a removal would take it away.
  Write(elsewhere / "keep.txt", "keep");
  // A path through this link begins with the document folder's name yet ends in elsewhere, so
  // comparing path text alone would let it pass.
  fs::create_symlink(elsewhere, folder / "link");
  SetGlobal(side, "FOLDER", elsewhere.string());
  // The browser has announced nothing for this frame yet, so the page's own choice of folder must
  // have no effect.
  Eval(side, "KelWorkbench.SetCryptDocumentFolder(FOLDER)");
  // Without a folder of its own the data goes nowhere, and no build is asked for.
  EXPECT_EQ(Eval(side, "String(KelWorkbench.buildCryptedStart('QUJD', 0))"), "false");
  EXPECT_FALSE(fs::exists(elsewhere / "EditorWithChanges.bin"));

  OpenCryptDocument(side);
  Eval(side, "KelWorkbench.buildCryptedStart('QUJD', 0)");
  EXPECT_EQ(ReadBytes(folder / "EditorWithChanges.bin"), "ABC");
  // Text that is not Base64 still counts as data: the file is rewritten empty, replacing ABC, and
  // the build is requested all the same.
  Eval(side, "KelWorkbench.buildCryptedStart('not base64!', 0)");
  EXPECT_EQ(ReadBytes(folder / "EditorWithChanges.bin"), "");
  // Unlike buildCryptedStart, this call stores its data as it stands, so the file holds the four
  // characters QUJD and not the decoded ABC.
  Eval(side, "KelWorkbench.CryptoDownloadAs('QUJD', 65)");
  EXPECT_EQ(ReadBytes(folder / "EditorWithChanges.bin"), "QUJD");

  Eval(side, "KelWorkbench.ResaveFile(" + Quoted(folder / "media" / "a.png") + ", 'QUJD')");
  EXPECT_EQ(ReadBytes(folder / "media" / "a.png"), "ABC");
  // The path may also come behind the font address prefix; what follows the prefix is taken as the
  // file's path and checked against the folder in the same way.
  Eval(side, "KelWorkbench.ResaveFile('veveveduve://fonts/" + (folder / "f.bin").string() +
                 "', 'QUJD')");
  EXPECT_EQ(ReadBytes(folder / "f.bin"), "ABC");
  // Three ways to the same file: its plain path, a path that climbs out with "..", and one through
  // the symbolic link.
  for (const fs::path& outside : {elsewhere / "keep.txt", folder / ".." / "elsewhere" / "keep.txt",
                                  folder / "link" / "keep.txt"}) {
    SCOPED_TRACE(outside.string());
    Eval(side, "KelWorkbench.ResaveFile(" + Quoted(outside) + ", 'QUJD')");
    Eval(side, "KelWorkbench.RemoveFile(" + Quoted(outside) + ")");
    EXPECT_EQ(ReadBytes(elsewhere / "keep.txt"), "keep");
  }
  // Another frame of the page has no document folder of its own.
  Eval(editor, "KelWorkbench.RemoveFile(" + Quoted(folder / "media" / "a.png") + ")");
  // The removal asked for by the editor frame had no effect, although the same call from the side
  // frame succeeds next. Permission belongs to the frame and not to the page.
  EXPECT_TRUE(fs::exists(folder / "media" / "a.png"));
  Eval(side, "KelWorkbench.RemoveFile(" + Quoted(folder / "media" / "a.png") + ")");
  EXPECT_FALSE(fs::exists(folder / "media" / "a.png"));
  // Nothing was taken since Open, so this is the sum of the test. The two builds are those with
  // 'QUJD' and 'not base64!' after the folder was set; the earlier refused one sent nothing, and
  // neither did ResaveFile and RemoveFile.
  EXPECT_EQ(Take(), (std::vector<std::string>{"build_crypted()", "build_crypted()",
                                              "crypto_download_as(65,'')"}));
}

// Paths the page gives outside its folder are replaced by fresh names, which the page
// may then write; document addresses are moved to the page's host after _OpenFileCrypt.
TEST_F(CryptFilesTest, DownloadsGoToTheDocumentFolderUnderTheFramesOwnAddresses) {
  Open("https://portal.example/web-apps/index.html");
  OpenCryptDocument(side);
  Eval(side, "KelWorkbench._DownloadFiles(['https://docs.example/a.png'])");
  std::vector<std::string> sent = Take();
  ASSERT_EQ(sent.size(), 1u);
  // rfind with position 0 can match at the very start only, so this is a prefix test. The rest of
  // the fresh name after IMG is left open. Without the third argument the first field is 0.
  EXPECT_EQ(sent[0].rfind("download_files(0,'3','https://docs.example/a.png','" +
                              (folder / "IMG").string(), 0), 0u) << sent[0];

  // From here on addresses on docs.example, the host of this document, are rewritten to
  // portal.example, the host of the page.
  Eval(side, "KelWorkbench._OpenFileCrypt('a.docx', 'https://docs.example/files/a.docx')");
  Take();
  const std::string inside = (folder / "media" / "b.png").string();
  SetGlobal(side, "INSIDE", inside);
  SetGlobal(side, "OUTSIDE", (elsewhere / "c.png").string());
  // Three addresses but two paths. b.png changes host and keeps its path inside the folder; c.png
  // is on another host and keeps its address, but its path lies outside and is replaced; d.png has
  // no path and gets a fresh name.
  Eval(side,
       "KelWorkbench._DownloadFiles(['https://docs.example/b.png', 'https://other.example/c.png',"
       " 'https://docs.example/d.png'], [INSIDE, OUTSIDE], 1)");
  sent = Take();
  ASSERT_EQ(sent.size(), 1u);
  const std::string& m = sent[0];
  const std::string head = "download_files(1,'3','https://portal.example/b.png','" + inside +
                           "','https://other.example/c.png','" + (folder / "IMG").string();
  ASSERT_EQ(m.rfind(head, 0), 0u) << m;
  // The search text starts with the quote that closes the path of c.png, so next is the position
  // just behind that path.
  const size_t next = m.find("','https://portal.example/d.png','" + (folder / "IMG").string());
  ASSERT_NE(next, std::string::npos) << m;
  // head ends with the folder and "IMG", the known beginning of the fresh path. Taking that length
  // off gives the offset where the path starts, and cPath then runs from there to next.
  const size_t start = head.size() - (folder / "IMG").string().size();
  const std::string cPath = m.substr(start, next - start);
  EXPECT_FALSE(fs::exists(cPath)) << "only the name is reserved";
  SetGlobal(side, "RESERVED", cPath);
  Eval(side, "KelWorkbench.ResaveFile(RESERVED, 'QUJD')");
  EXPECT_EQ(ReadBytes(cPath), "ABC");
  Eval(side, "KelWorkbench.RemoveFile(RESERVED)");
  EXPECT_FALSE(fs::exists(cPath));
}

// A 1x1 PNG.
const char kPng[] =
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\r"
    "IDATx\x9c" "c\xf8\xff\xff?\0\x05\xfe\x02\xfe\xa7\x35\x81\x84\0\0\0\0IEND\xae" "B`\x82";

TEST_F(CryptFilesTest, LocalPicturesComeFromTheMediaFoldersOnly) {
  Open("https://portal.example/web-apps/index.html");
  OpenCryptDocument(side);
  // The picture holds zero bytes, so its length has to come from the array; the 1 taken off is the
  // terminating zero of the literal.
  Write(folder / "media" / "image1.png", std::string(kPng, sizeof kPng - 1));
  Write(folder / "media" / "note.txt", "not a picture");
  // A real picture in the document folder but outside media, so refusing it can only be due to its
  // place.
  Write(folder / "secret.png", std::string(kPng, sizeof kPng - 1));
  const std::string png = Call(side, "Crypto_GetLocalImageBase64('media/image1.png')");
  // iVBORw0KGgo is the Base64 form of the eight bytes that begin a PNG file.
  EXPECT_EQ(png.rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u) << png;
  // An address that yields no picture is answered as it came: a missing file, a file that is no
  // picture, remote and data addresses, and paths that climb.
  const struct {
    const char* url;
  } unchanged[] = {{"media/image2.png"}, {"media/note.txt"}, {"https://x.example/image1.png"},
                   {"data:image/png;base64,AAAA"}, {"../secret.png"}, {".."}};
  for (const auto& c : unchanged) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Call(side, std::string("Crypto_GetLocalImageBase64('") + c.url + "')"), c.url);
  }
}

// Only files the page may read are looked into or changed; msoffcrypto-tool judges the
// package that setDocumentInfo makes.
TEST_F(CryptFilesTest, DocumentInfoLivesInsideTheEncryptedPackage) {
  Open("file:///opt/kel/index.html");
  const fs::path plain = scratch.Path() / "plain.txt", doc = scratch.Path() / "doc.docx";
  Write(plain, "hello, world");
  // The test encrypts this document in place, so it works on a copy and leaves the shared sample
  // untouched.
  fs::copy_file(fs::path(KEL_SOURCE_DIR) / "testdata" / "office-formats" / "hello.docx", doc);
  const std::string docx = ReadBytes(doc);
  EXPECT_EQ(Call(main, "isFileCrypt(" + Quoted(doc) + ")"), "false");
  EXPECT_EQ(Call(main, "isFileSupportCloudCrypt(" + Quoted(doc) + ")"), "true");
  // The second argument lets encrypted packages count as well, but it does not make a plain text
  // file acceptable.
  EXPECT_EQ(Call(main, "isFileSupportCloudCrypt(" + Quoted(plain) + ", true)"), "false");
  EXPECT_EQ(Call(main, "isFileCrypt('/no/such/file')"), "false");
  EXPECT_EQ(Call(main, "getDocumentInfo(" + Quoted(doc) + ")"), "");

  // With true as the fourth argument the result is the path of a new encrypted copy and the source
  // keeps its bytes. The doubled backslash leaves \n for the script, so the id holds a real line
  // feed.
  const std::string copy = Call(main, "setDocumentInfo(" + Quoted(doc) + ", 'pw', 'id\\nline', true)");
  EXPECT_NE(copy, doc.string());
  EXPECT_EQ(ReadBytes(doc), docx);
  // Without the fourth argument the file itself is encrypted and the answer is true or false.
  EXPECT_EQ(Call(main, "setDocumentInfo(" + Quoted(doc) + ", 'pw', 'first\\nsecond')"), "true");
  EXPECT_EQ(Call(main, "isFileCrypt(" + Quoted(doc) + ")"), "true");
  EXPECT_EQ(Call(main, "isFileSupportCloudCrypt(" + Quoted(doc) + ")"), "false");
  EXPECT_EQ(Call(main, "isFileSupportCloudCrypt(" + Quoted(doc) + ", true)"), "true");
  // The line feed of the id comes back as the text <!--break-->.
  EXPECT_EQ(Call(main, "getDocumentInfo(" + Quoted(doc) + ")"), "first<!--break-->second");
  // An encrypted package keeps its password and only gets the new id.
  EXPECT_EQ(Call(main, "setDocumentInfo(" + Quoted(doc) + ", 'other', 'third')"), "true");
  // The copy still has its own id after doc was given two others, so the packages share nothing.
  EXPECT_EQ(Call(main, "getDocumentInfo(" + Quoted(copy) + ")"), "id<!--break-->line");
  EXPECT_EQ(Call(main, "getDocumentInfo(" + Quoted(doc) + ")"), "third");
  // The password 'other' was passed with the third id, yet 'pw' still opens the package and gives
  // the original bytes.
  ExpectDecrypts(doc, "pw", docx);
  ExpectDecrypts(copy, "pw", docx);
  // The bridge chose where the copy lies, so the test removes it by the returned path.
  fs::remove(copy);

  // A portal reads and changes no file it was not given.
  CefRefPtr<CefFrame> portal = NewFrame("https://portal.example/p.html");
  // The package does hold the id 'third', so the empty answer means refusal. A refused
  // setDocumentInfo answers false, or an empty path when a copy was asked for.
  EXPECT_EQ(Call(portal, "getDocumentInfo(" + Quoted(doc) + ")"), "");
  EXPECT_EQ(Call(portal, "setDocumentInfo(" + Quoted(plain) + ", 'pw', 'x')"), "false");
  EXPECT_EQ(Call(portal, "setDocumentInfo(" + Quoted(plain) + ", 'pw', 'x', true)"), "");
  EXPECT_EQ(ReadBytes(plain), "hello, world");
}

TEST_F(CryptFilesTest, PictureFormatsAndTheAdvancedEncryptedDataFile) {
  // stored is where the bridge keeps the imported file: a fixed name in the folder given as
  // user_plugins_path.
  const fs::path user = scratch.Path() / "user", stored = user / "advanced_crypto_data.docx";
  GetRendererProperties().StoreStartupProperties({"user_plugins_path=" + user.string()});
  fs::create_directories(user);
  Open("file:///opt/kel/index.html");
  Write(folder / "a.png", std::string(kPng, sizeof kPng - 1));
  Write(folder / "b.png", "not a picture");
  EXPECT_EQ(Call(main, "GetImageFormat(" + Quoted(folder / "a.png") + ")"), "png");
  // The contents decide and not the extension: a .png file that is no picture is reported as jpg.
  EXPECT_EQ(Call(main, "GetImageFormat(" + Quoted(folder / "b.png") + ")"), "jpg");

  const fs::path docx = fs::path(KEL_SOURCE_DIR) / "testdata" / "office-formats" / "hello.docx";
  const fs::path package = scratch.Path() / "key.docx";
  fs::copy_file(docx, package);
  ASSERT_EQ(Call(main, "setDocumentInfo(" + Quoted(package) + ", 'pw', 'key')"), "true");
  // The old contents show that importing an unencrypted document is refused before the stored file
  // is touched.
  Write(stored, "old");
  EXPECT_EQ(Call(main, "_ImportAdvancedEncryptedData(" + Quoted(docx) + ")"), "false");
  EXPECT_EQ(ReadBytes(stored), "old");
  // A copy that cannot be made answers false: here the stored data's place is a folder.
  fs::remove(stored);
  // The inner folder keeps the obstacle from being empty, so it cannot simply be deleted or
  // overwritten as a file.
  fs::create_directories(stored / "inside");
  EXPECT_EQ(Call(main, "_ImportAdvancedEncryptedData(" + Quoted(package) + ")"), "false");
  fs::remove_all(stored);
  // The same call succeeds once the folder is gone, so the false above came from the destination
  // and not from the package.
  EXPECT_EQ(Call(main, "_ImportAdvancedEncryptedData(" + Quoted(package) + ")"), "true");
  EXPECT_EQ(ReadBytes(stored), ReadBytes(package));
  Eval(main, "KelWorkbench._ExportAdvancedEncryptedData(" + Quoted(scratch.Path() / "out.docx") + ")");
  EXPECT_EQ(ReadBytes(scratch.Path() / "out.docx"), ReadBytes(package));

  // A portal page writes no file it was not granted by name.
  CefRefPtr<CefFrame> portal = NewFrame("https://portal.example/p.html");
  Write(elsewhere / "keep.txt", "keep");
  // The stored data is valid at this point, so the export has something to write and keep.txt
  // stays whole because the portal is refused.
  Eval(portal, "KelWorkbench._ExportAdvancedEncryptedData(" + Quoted(elsewhere / "keep.txt") + ")");
  EXPECT_EQ(ReadBytes(elsewhere / "keep.txt"), "keep");
  EXPECT_EQ(Call(portal, "_ImportAdvancedEncryptedData(" + Quoted(package) + ")"), "false");
}

TEST_F(CryptFilesTest, CryptoModesAreThoseOfTheInstalledEncryptionPlugins) {
  const fs::path system = scratch.Path() / "system", user = scratch.Path() / "user";
  GetRendererProperties().StoreStartupProperties(
      {"system_plugins_path=" + system.string(), "user_plugins_path=" + user.string()});
  Open("https://portal.example/web-apps/index.html", false);
  // Neither plugins folder exists yet, which gives an empty list and no error.
  EXPECT_EQ(Eval(main, "JSON.stringify(KelWorkbench.GetSupportCryptoModes())"), "[]");
  // No providers folder beside the program.
  EXPECT_EQ(Eval(main, "String(KelWorkbench.GetExternalClouds())"), "null");
  // Mode 2 sits in the system folder and mode 1 in the user folder, so the answer has to draw on
  // both. The plugins are added after the first call, so the modes must be read anew on each call.
  for (const auto& plugin : {std::make_pair(system / "a", "2"), std::make_pair(user / "b", "1")}) {
    fs::create_directories(plugin.first);
    Write(plugin.first / "config.json",
          std::string(R"({"guid":"kel.{)") + plugin.second +
              R"(}","initDataType":"desktop","initData":"encryption","cryptoMode":")" +
              plugin.second + "\"}");
  }
  // The modes are strings in the config files and numbers here, with 1 before 2.
  EXPECT_EQ(Eval(main, "JSON.stringify(KelWorkbench.GetSupportCryptoModes())"),
            R"([{"type":1,"info_presented":true},{"type":2,"info_presented":true}])");
}

// A package's id is outside text of any size: reading one of many short lines (the line
// feeds are replaced) and writing one cost in proportion to it, from 100 KB to megabytes.
TEST_F(CryptFilesTest, DocumentInfoCostsLinearTimeAndMemory) {
  Open("file:///opt/kel/index.html");
  const fs::path doc = scratch.Path() / "doc.docx";
  fs::copy_file(fs::path(KEL_SOURCE_DIR) / "testdata" / "office-formats" / "hello.docx", doc);
  ASSERT_EQ(Call(main, "setDocumentInfo(" + Quoted(doc) + ", 'pw', 'x')"), "true");
  size_t stored = 0;  // the lines the package holds
  // Joining n + 1 empty items puts n separators between them, so INFO is n lines of "a" and 2n
  // characters: 65,536 for 1 << 15 and about 4 million for 1 << 21. The closing 'set' keeps the
  // script's result short.
  const auto setInfo = [&](size_t n) {
    Eval(main, "var INFO = new Array(" + std::to_string(n + 1) + ").join('a\\n'); 'set'");
    // Skips the write when the package already holds n lines, so repeated preparation for one size
    // costs little.
    if (stored != n)
      EXPECT_EQ(Call(main, "setDocumentInfo(" + Quoted(doc) + ", 'pw', INFO)"), "true");
    stored = n;
  };
  // The outer function of each entry prepares size n and returns the call under test, which keeps
  // the preparation apart from it.
  kel_test::ExpectLinearGrowth({
      {"read", [&](size_t n) {
         setInfo(n);
         // Asking for the length keeps the megabytes of text inside the script instead of handing
         // them back to the test.
         return [&] { Eval(main, "KelWorkbench.getDocumentInfo(" + Quoted(doc) + ").length"); };
       }, 1 << 15, 1 << 21, true},
      {"write", [&](size_t n) {
         setInfo(n);
         return [&] { Eval(main, "KelWorkbench.setDocumentInfo(" + Quoted(doc) + ", 'pw', INFO)"); };
       }, 1 << 15, 1 << 21, true},
  });
  // A small id after the large ones: three lines give three breaks, the one at the end included,
  // and the document still decrypts to its original bytes.
  setInfo(3);
  EXPECT_EQ(Call(main, "getDocumentInfo(" + Quoted(doc) + ")"),
            "a<!--break-->a<!--break-->a<!--break-->");
  ExpectDecrypts(doc, "pw", ReadBytes(fs::path(KEL_SOURCE_DIR) / "testdata" / "office-formats" / "hello.docx"));
}

}  // namespace
