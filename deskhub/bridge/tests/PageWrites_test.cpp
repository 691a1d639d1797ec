// The page side of every write: each page method that writes a file is called with the disk
// full at several points (a file-size limit in a forked child), a read-only folder and odd
// targets, and what it answers and every message it sends afterwards are judged against what
// the file holds. A request that starts further work (a build, a download-as, a comparison)
// leaves only once its file is whole; a call that failed tells the page so and leaves the
// folder as it was. One test per method, named PageWritesTable.<method>.
#include "EditorPageFixture.h"

#include <kel_test/FileBytes.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>

#include "bridge/LocalDocumentFolder.h"

#include <tessel/File.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using kel_test::EWriteFault;
using kel_test::ReadBytes;

const fs::path kDocx = fs::path(KEL_SOURCE_DIR) / "testdata" / "office-formats" / "hello.docx";

// The file-size limits of the methods that write a name of their own: nothing, a block, a
// few blocks, and all but the last byte of each file the call writes.
std::vector<long long> LimitsBelow(const std::vector<size_t>& sizes) {
  std::vector<long long> limits = {0, 1, 4096, 8192};
  for (size_t size : sizes) limits.push_back(static_cast<long long>(size) - 1);
  std::sort(limits.begin(), limits.end());
  limits.erase(std::unique(limits.begin(), limits.end()), limits.end());
  return limits;
}

std::string Patterned(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) >> 3);
  return bytes;
}

// msoffcrypto-tool opens the package with the password and finds hello.docx.
bool DecryptsToHelloDocx(const fs::path& package, const fs::path& scratch) {
  const fs::path out = scratch / "decrypted.docx";
  const kel_test::CommandResult r = kel_test::RunCommand(
      "msoffcrypto-tool -p pw '" + package.string() + "' '" + out.string() + "' 2>&1");
  return r.exitCode == 0 && ReadBytes(out) == ReadBytes(kDocx);
}

class PageWritesTable : public EditorPageTest {
 protected:
  void SetUp() override {
    EditorPageTest::SetUp();
    Open("file:///opt/kel/editors/index.html");
    // What the page hears of a failed build or download-as, and of an added medium.
    PrepareFrames(
        "window.heard = [];"
        "window.buildCryptoFile_End = function (p, r) { heard.push('build end ' + p + ' ' + r); };"
        "window.CryptoDownloadAsEnd = function () { heard.push('download-as end'); };",
        "");
  }
  // The editor frame takes folder as the crypt document folder the browser opened.
  void OpenCryptDocument(const fs::path& folder) {
    kel_client_renderer::AnnounceCryptDocumentFolder(editor->GetIdentifier(), folder.wstring());
    SetGlobal(editor, "FOLDER", folder.string());
    Eval(editor, "KelWorkbench.SetCryptDocumentFolder(FOLDER)");
  }
  // Runs the call in the editor frame, then lets the page's later scripts run; answers what
  // it returned.
  std::string Call(const std::string& call) {
    const std::string answer = Eval(editor, "String(KelWorkbench." + call + ")");
    CefAdvanceClockForTests(page, 1);
    return answer;
  }
  bool Sent(const std::string& prefix) {
    for (const std::string& m : Take())
      if (m.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // A call that starts further work: it succeeded when its request left; a call that sent
  // nothing must have told the page of the failure, or it claimed success.
  bool StartedWork(const std::string& call, const std::string& request, const char* failureHeard) {
    const std::string answer = Call(call);
    if (Sent(request)) return true;
    return !(answer == "false" && Eval(editor, "heard.join('|')") == failureHeard);
  }

  kel_test::TempFolder scratch{"kel-page-writes"};
};

// The editor data an encrypted build starts from.
TEST_F(PageWritesTable, buildCryptedStart) {
  kel_test::SWriteCase c;
  c.name = "EditorWithChanges.bin";
  const std::string data = Patterned(20000, 1);
  c.write = [&](const std::string& target) {
    OpenCryptDocument(fs::path(target).parent_path());
    const std::string base64 =
        NSFile::CBase64Converter::Encode(std::vector<uint8_t>(data.begin(), data.end()), 2);
    SetGlobal(editor, "DATA", base64);
    return StartedWork("buildCryptedStart(DATA, 0, 'pw', 'id')", "build_crypted('pw','id')",
                       "build end  2");
  };
  c.isNew = [&](const std::string& bytes) { return bytes == data; };
  kel_test::ExpectWholeOrNothing(c, kel_test::FixedNameWriteFaults());
}

TEST_F(PageWritesTable, CryptoDownloadAs) {
  kel_test::SWriteCase c;
  c.name = "EditorWithChanges.bin";
  const std::string data(30000, 'd');
  c.write = [&](const std::string& target) {
    OpenCryptDocument(fs::path(target).parent_path());
    SetGlobal(editor, "DATA", data);
    return StartedWork("CryptoDownloadAs(DATA, 65)", "crypto_download_as(65,", "download-as end");
  };
  c.isNew = [&](const std::string& bytes) { return bytes == data; };
  kel_test::ExpectWholeOrNothing(c, kel_test::FixedNameWriteFaults());
}

// The document a comparison starts from.
TEST_F(PageWritesTable, CompareDocumentUrl) {
  kel_test::SWriteCase c;
  c.name = "EditorForCompare.bin";
  const std::string data = Patterned(24000, 2);
  c.write = [&](const std::string& target) {
    OpenCryptDocument(fs::path(target).parent_path());
    SetGlobal(editor, "DATA",
              NSFile::CBase64Converter::Encode(std::vector<uint8_t>(data.begin(), data.end()), 2));
    const std::string answer = Call("CompareDocumentUrl('https://x.example/y.docx', 0, DATA, 0)");
    return Sent("on_compare_document('url','https://x.example/y.docx')") || answer != "false";
  };
  c.isNew = [&](const std::string& bytes) { return bytes == data; };
  kel_test::ExpectWholeOrNothing(c, kel_test::FixedNameWriteFaults());
}

// A file of the page's document folder rewritten; the call answers nothing, so the file
// itself tells: whole new bytes or the old ones.
TEST_F(PageWritesTable, ResaveFile) {
  kel_test::SWriteCase c;
  c.name = "picture.bin";
  const std::string data = Patterned(16000, 3);
  c.write = [&](const std::string& target) {
    OpenCryptDocument(fs::path(target).parent_path());
    SetGlobal(editor, "PATH", target);
    SetGlobal(editor, "DATA",
              NSFile::CBase64Converter::Encode(std::vector<uint8_t>(data.begin(), data.end()), 2));
    Call("ResaveFile(PATH, DATA)");
    return fs::is_regular_file(target) && ReadBytes(target) == data;
  };
  kel_test::ExpectWholeOrNothing(c, {EWriteFault::DiskFull, EWriteFault::ReadOnlyFolder,
                                     EWriteFault::TargetIsFolder, EWriteFault::TargetIsFifo});
}

// A document encrypted in place: a package msoffcrypto-tool opens, or the plain document.
TEST_F(PageWritesTable, setDocumentInfo) {
  kel_test::SWriteCase c;
  c.name = "doc.docx";
  c.original = ReadBytes(kDocx);
  c.write = [&](const std::string& target) {
    SetGlobal(editor, "PATH", target);
    return Call("setDocumentInfo(PATH, 'pw', 'id')") == "true";
  };
  c.isNew = [&](const std::string& bytes) {
    const fs::path package = scratch / "package.docx";
    std::ofstream(package, std::ios::binary | std::ios::trunc) << bytes;
    return DecryptsToHelloDocx(package, scratch.Path());
  };
  kel_test::ExpectWholeOrNothing(c, {EWriteFault::DiskFull, EWriteFault::ReadOnlyFolder,
                                     EWriteFault::TargetIsFolder, EWriteFault::TargetIsLink});
}

// The advanced encrypted data kept in the user plugins folder, imported from a package the
// page chose (the call answers whether it took it) and exported to the page's chosen file
// (the call answers nothing: the file tells).
TEST_F(PageWritesTable, ImportAndExportAdvancedEncryptedData) {
  const fs::path package = scratch / "key.docx";
  fs::copy_file(kDocx, package);
  SetGlobal(editor, "PACKAGE", package.string());
  ASSERT_EQ(Call("setDocumentInfo(PACKAGE, 'pw', 'key')"), "true");
  const std::string key = ReadBytes(package);
  kel_test::SWriteCase import;
  import.name = "advanced_crypto_data.docx";
  import.write = [&](const std::string& target) {
    GetRendererProperties().StoreStartupProperties(
        {"user_plugins_path=" + fs::path(target).parent_path().string()});
  CefRefPtr<CefFrame> frame = NewFrame("file:///opt/kel/editors/index.html", "import");
  SetGlobal(frame, "PACKAGE", package.string());
  return Eval(frame, "String(KelWorkbench._ImportAdvancedEncryptedData(PACKAGE))") == "true";
};
import.isNew = [&](const std::string& bytes) { return bytes == key;
};  // namespace
kel_test::ExpectWholeOrNothing(import, kel_test::FixedNameWriteFaults());

const fs::path user = scratch / "user";
fs::create_directories(user);
fs::copy_file(package, user / "advanced_crypto_data.docx");
kel_test::SWriteCase exported;
exported.name = "privateKey.docx";
exported.write = [&](const std::string& target) {
  GetRendererProperties().StoreStartupProperties({"user_plugins_path=" + user.string()});
  CefRefPtr<CefFrame> frame = NewFrame("file:///opt/kel/editors/index.html", "export");
  SetGlobal(frame, "TARGET", target);
  Eval(frame, "KelWorkbench._ExportAdvancedEncryptedData(TARGET)");
  return fs::is_regular_file(target) && ReadBytes(target) == key;
};
kel_test::ExpectWholeOrNothing(exported, {EWriteFault::DiskFull, EWriteFault::ReadOnlyFolder,
                                          EWriteFault::TargetIsFolder, EWriteFault::TargetIsLink});
GetRendererProperties().StoreStartupProperties({"user_plugins_path="});
}

// The encrypted copy a cloud upload sends: the answer names a package msoffcrypto-tool
// opens, or is empty and no copy is left.
TEST_F(PageWritesTable, setDocumentInfoCopy) {
  const fs::path temporary = scratch / "tmp";
  fs::create_directories(temporary);
  SetGlobal(editor, "PATH", kDocx.string());
  const size_t docx = ReadBytes(kDocx).size();
  for (long long limit : LimitsBelow({docx, 3 * docx, 16384})) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    kel_test::SChildLimits limits;
    limits.fileSizeLimit = limit;
    const int answered = kel_test::RunCallInChild(
        [&] {
          NSFile::CFileBinary::SetTempPath(temporary.wstring());
          return Call("setDocumentInfo(PATH, 'pw', 'id', true)").empty() ? 1 : 0;
        },
        limits);
    ASSERT_TRUE(answered == 0 || answered == 1) << "the call crashed or hung";
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(temporary)) left.push_back(entry.path());
    if (answered == 1) {
      EXPECT_TRUE(left.empty()) << "a failed copy left " << left.front();
    } else {
      ASSERT_EQ(left.size(), 1u);
      EXPECT_TRUE(DecryptsToHelloDocx(left.front(), scratch.Path()))
          << "the answered copy is no package of the document";
    }
    for (const fs::path& file : left) fs::remove(file);
  }
}

// A medium added to the local document: both copies whole and the page called back, or
// neither left and the page told false.
TEST_F(PageWritesTable, AddVideoAndAudio) {
  const fs::path document = scratch / "doc", plugins = scratch / "app" / "sdkjs-plugins";
  fs::create_directories(document / "media");
  fs::create_directories(plugins);
  const std::string video = Patterned(328890, 4), picture = Patterned(5000, 5);
  for (const char* kind : {"video", "audio"}) {
    const fs::path placeholder = scratch / "app" / "zirid/common/Images/local" / kind / "image.png";
    fs::create_directories(placeholder.parent_path());
    std::ofstream(placeholder, std::ios::binary) << picture;
  }
  std::ofstream(scratch / "clip.mp4", std::ios::binary) << video;
  GetRendererProperties().StoreStartupProperties({"system_plugins_path=" + plugins.string()});
  CefRefPtr<CefFrame> frame = NewFrame("file:///opt/kel/editors/index.html", "document");
  ShowLocalDocument(frame, document.string());
  SetGlobal(frame, "F", (scratch / "clip.mp4").string());
  const auto before = kel_test::FolderSnapshot(document);
  for (const char* method : {"_AddVideo", "_AddAudio"}) {
    for (long long limit : LimitsBelow({video.size(), picture.size()})) {
      SCOPED_TRACE(std::string(method) + ", file-size limit " + std::to_string(limit));
      kel_test::SChildLimits limits;
      limits.fileSizeLimit = limit;
      const int told = kel_test::RunCallInChild(
          [&] {
            const std::string answer =
                Eval(frame,
                     "var added = ''; window.on_add_multimedia_local = function (p, m) {"
                     " added = p + '|' + m; }; String(KelWorkbench." +
                         std::string(method) + "(F)) + ' ' + added");
            if (answer == "undefined display8image1.png|display8image1.mp4") return 0;
            return answer == "false " ? 1 : 2;
          },
          limits);
      ASSERT_TRUE(told == 0 || told == 1) << "told neither added nor failed: " << told;
      const auto after = kel_test::FolderSnapshot(document);
      if (told == 1) {
        EXPECT_EQ(after, before) << "a failed add left files";
      } else {
        EXPECT_EQ(ReadBytes(document / "media" / "display8image1.mp4"), video);
        EXPECT_EQ(ReadBytes(document / "media" / "display8image1.png"), picture);
        fs::remove(document / "media" / "display8image1.mp4");
        fs::remove(document / "media" / "display8image1.png");
      }
    }
  }
  GetRendererProperties().StoreStartupProperties({"system_plugins_path="});
}

// The page's unsaved changes appended to the changes file: whole items, or the file as it
// was and the call answering false.
TEST_F(PageWritesTable, LocalFileSaveChanges) {
  const fs::path document = scratch / "doc";
  fs::create_directories(document);
  CefRefPtr<CefFrame> frame = NewFrame("file:///opt/kel/editors/index.html", "document");
  ShowLocalDocument(frame, document.string());
  const fs::path changes = document / "changes" / "changes0.json";
  std::ofstream(changes, std::ios::binary) << "\"first\",";
  const std::string change(30000, 'c');
  SetGlobal(frame, "CHANGE", change);
  for (long long limit : LimitsBelow({change.size() + 11})) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    kel_test::SChildLimits limits;
    limits.fileSizeLimit = limit;
    const int told = kel_test::RunCallInChild(
        [&] {
          return Eval(frame, "String(KelWorkbench.LocalFileSaveChanges([CHANGE], 0, 1))") == "false"
                     ? 1
                     : 0;
        },
        limits);
    ASSERT_TRUE(told == 0 || told == 1) << "the call crashed or hung";
    EXPECT_EQ(ReadBytes(changes), told == 1 ? "\"first\"," : "\"first\",\"" + change + "\",");
    std::ofstream(changes, std::ios::binary | std::ios::trunc) << "\"first\",";
  }
}

}  // namespace
