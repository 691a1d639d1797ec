// Encrypted cloud documents with the page in a real renderer and the stand-in converter:
// a document opened as a local copy is fetched over HTTP from a loopback server and
// opened (the route through the download), and "build_crypted" turns the page's binary
// into a password package that msoffcrypto-tool decrypts with the page's password.
#include "CefView_p.h"
#include "tests/PageRequestHarness.h"

#include <deskhub/ApplicationManager.h>

#include <tessel/File.h>

#include <kel_test/FileBytes.h>
#include <kel_test/LoopbackServer.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TestData.h>
#include <kel_test/WaitUntil.h>

#include <filesystem>
#include <fstream>

using namespace NSEditorApi;
using kel_test::HostEvent;
using kel_test::PageArg;

namespace fs = std::filesystem;

namespace {

fs::path HelloDocx() {
  return kel_test::OwnTestData() / "office-formats" / "hello.docx";
}

void ServeDocument(int fd, const std::string& request, const std::atomic<bool>&) {
  const std::string path = request.substr(4, request.find(' ', 4) - 4);
  if (path == "/files/cut.docx") {
    // The connection drops after a part of the announced body.
    kel_test::LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nPK\x03\x04");
    return;
  }
  if (path != "/files/secret.docx") {
    kel_test::LoopbackServer::Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  const std::string body = kel_test::ReadBytes(HelloDocx());
  kel_test::LoopbackServer::Send(
      fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

class EncryptedCloudDocuments : public kel_test::PageRequestHarness {
 protected:
  void SetUp() override {
    PageRequestHarness::SetUp();
    // The stand-in converter and a finished fonts check, as the program folder has them.
    m_root = fs::path(DataFolder()) / "cloud_documents";
    fs::remove_all(m_root);
    fs::create_directories(m_root / "converter");
    fs::create_symlink(fs::path(KEL_FMTCONV_DIR) / "fmtconv", m_root / "converter" / "fmtconv");
    Manager().m_oSettings.converterPath = (m_root / "converter").wstring();
    fs::create_directories(Manager().m_oSettings.fontsCachePath);
    std::ofstream(fs::path(Manager().m_oSettings.fontsCachePath) / "font_selection.bin") << "ready";
  }

  std::string WaitReceived(CCefView* view, const std::string& needle) {
    PageRequestHarness::WaitReceived(view, needle, &m_received, 30000);
    return m_received;
  }

  fs::path m_root;
  std::string m_received;
};

TEST_F(EncryptedCloudDocuments, ALocalCopyOfAPortalDocumentIsFetchedOverHttpAndOpened) {
  kel_test::LoopbackServer server(&ServeDocument);
  CCefView* view = OpenLocalView(kEditorView);
  ASSERT_NE(view, nullptr);
  TakeEvents();
  Send(view, "", "open_file_crypt",
       {PageArg::Text("Secret.docx (2)"), PageArg::Text(server.Url("/files/secret.docx"))});
  // The download ends; the host calls the view back on its thread.
  HostEvent fetched = WaitEvent(MenuEventType::UIThreadMessage, 15000);
  ASSERT_NE(fetched, nullptr);
  fetched->AddRef();
  Apply(view, fetched.get());

  CCefView_Private* p = PrivateOf(view);
  std::wstring local, folder;
  ASSERT_TRUE(kel_test::WaitUntil(
      [&] {
        std::lock_guard<std::mutex> guard(p->m_lock);
        local = p->m_sLocalFilePath;
        folder = p->m_sRecoveryFolder;
        return !local.empty();
      },
      15000));
  // The copy lies in the document's folder under the page's name, without the copy number.
  EXPECT_EQ(fs::path(local).filename(), "Secret.docx");
  EXPECT_EQ(fs::path(local).parent_path(), fs::path(folder) / "openaslocal");
  EXPECT_EQ(kel_test::ReadBytes(local), kel_test::ReadBytes(HelloDocx()));
  // The open conversion ran on it: the editors' binary of a text document.
  EXPECT_TRUE(kel_test::WaitUntil(
      [&] { return kel_test::ReadBytes(fs::path(folder) / "Editor.bin").compare(0, 5, "DOCY;") == 0; },
      30000));
}

TEST_F(EncryptedCloudDocuments, ADocumentThatCannotBeFetchedEndsTheLoadWithAnError) {
  kel_test::LoopbackServer server(&ServeDocument);
  for (const char* path : {"/files/missing.docx", "/files/cut.docx"}) {
    SCOPED_TRACE(path);
    m_received.clear();
    CCefView* view = OpenLocalView(kEditorView);
    ASSERT_NE(view, nullptr);
    TakeEvents();
    Received(view);
    Send(view, "", "open_file_crypt",
         {PageArg::Text("Secret.docx"), PageArg::Text(server.Url(path))});
    HostEvent fetched = WaitEvent(MenuEventType::UIThreadMessage, 15000);
    ASSERT_NE(fetched, nullptr) << "the view must not wait for ever";
    fetched->AddRef();
    Apply(view, fetched.get());
    // The page's load ends, with nothing to open, and the view waits no more.
    const std::string received = WaitReceived(view, "\"onload_crypt_document\"");
    ASSERT_NE(received.find("\"onload_crypt_document\""), std::string::npos) << received;
    CCefView_Private* p = PrivateOf(view);
    std::wstring folder;
    {
      std::lock_guard<std::mutex> guard(p->m_lock);
      EXPECT_NE(p->m_nOpenResult, 0);
      EXPECT_TRUE(p->m_oDocWork.ownDownloads.empty());
      folder = p->m_sRecoveryFolder;
    }
    EXPECT_FALSE(fs::exists(fs::path(folder) / "Editor.bin"));
    // No part of the answer is left anywhere under the work folder's download names.
    for (const auto& entry : fs::directory_iterator(Services().GetWorkTempDirectory()))
      EXPECT_NE(entry.path().filename().string().compare(0, 2, "OL"), 0) << entry.path();
  }
}

TEST_F(EncryptedCloudDocuments, BuildCryptedWritesAPackageThePasswordOpens) {
  CCefView* view = OpenLocalView(kEditorView);
  ASSERT_NE(view, nullptr);
  const fs::path folder = m_root / "work";
  const fs::path local = folder / "openaslocal" / "Secret.docx";
  fs::create_directories(local.parent_path());
  fs::copy_file(HelloDocx(), local);
  // The page's binary of the document; the stand-in converter writes it out as it is.
  fs::copy_file(HelloDocx(), folder / "EditorCrypted.bin");
  CCefView_Private* p = PrivateOf(view);
  {
    std::lock_guard<std::mutex> guard(p->m_lock);
    p->m_sRecoveryFolder = folder.wstring();
    p->m_sLocalFilePath = local.wstring();
    p->m_nLocalFileFormat = 65;
    p->m_sUrlAsLocal = L"https://portal.test/f<openaslocal>Secret.docx</openaslocal>";
  }
  Received(view);
  const std::string password = "pa\"ss wörd";
  Send(view, "", "build_crypted", {PageArg::Text(password), PageArg::Text("doc-7")});
  const std::string received = WaitReceived(view, "\"build_crypted_file_end\"");
  EXPECT_NE(received.find("[\"build_crypted_file_end\",\"" + local.string() + "\",0,"),
            std::string::npos)
      << received;

  const kel_test::CommandResult judged = kel_test::RunCommand(
      "/usr/bin/python3 -c \"import msoffcrypto,io,sys\n"
      "f=msoffcrypto.OfficeFile(open(sys.argv[1],'rb'))\nf.load_key(password=sys.argv[3])\n"
      "o=io.BytesIO()\nf.decrypt(o)\n"
      "print(o.getvalue()==open(sys.argv[2],'rb').read())\" '" +
      local.string() + "' '" + HelloDocx().string() + "' 'pa\"ss wörd' 2>&1");
  EXPECT_EQ(judged.output, "True\n");
  // The view is no longer building once the page reports its end.
  Send(view, "", "build_crypted_end", {PageArg::Bool(true)});
  EXPECT_NE(WaitEvent(MenuEventType::BuildCryptedDone), nullptr);
}

}  // namespace
