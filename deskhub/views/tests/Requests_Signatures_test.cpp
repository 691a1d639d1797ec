#include "ApplyTestSupport.h"
#include "PageRequestHarness.h"

#include "dispatch/PageRequest_p.h"
#include "docservices/FileLocker.h"

#include <sealkit/Certificate.h>
#include <sealkit/OOXMLVerifier.h>

#include <tessel/Base64.h>
#include <tessel/File.h>
#include <tessel/ScriptLiteral.h>

#include "../../../sealkit/signing/tests/PackageFixture.h"

#include <gtest/gtest.h>
#include <kel_test/FileBytes.h>
#include <kel_test/TestData.h>
#include <kel_test/WaitUntil.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace NSEditorApi;
using namespace apply_testing;
namespace fs = std::filesystem;

// LibreOffice-made documents of the project's test data, and Office-made ones beside it.
std::string OwnDocument(const std::string& name) {
  return (kel_test::OwnTestData() / "office-formats" / name).string();
}
std::string PeerDocument(const std::string& name) {
  return (kel_test::PeerTestData() / "ooxml-peer" / name).string();
}

using kel_test::ReadBytes;

// The signatures a verifier finds in the document file itself.
int SignaturesInFile(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  COOXMLVerifier verifier(reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<unsigned int>(bytes.size()));
  return verifier.GetSignatureCount();
}

// Python's zipfile judges the package: it lists the names and checks every CRC.
std::string ZipNames(const std::string& path) {
  ScratchFolder scratch;
  const std::string out = scratch.Path("names.txt");
  const std::string command =
      "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "assert z.testzip() is None; print(' '.join(sorted(z.namelist())))\" '" +
      path + "' > '" + out + "' 2>&1";
  if (std::system(command.c_str()) != 0) return "bad zip: " + ReadBytes(out);
  std::string names = ReadBytes(out);
  while (!names.empty() && names.back() == '\n') names.pop_back();
  return names;
}

class RequestsSignatures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpStore(); }
  static void TearDownTestSuite() { DropStore(); }

 public:
  // A "MY" store with one certificate and key for the user "Signer".
  static void SetUpStore() {
    store = new ScratchFolder();
    ASSERT_TRUE(MakeCertificate(store->Path("a.crt"), store->Path("a.key"), "Signer"));
    // b.crt has no key beside it: it cannot sign.
    ScratchFolder keys;
    ASSERT_TRUE(MakeCertificate(store->Path("b.crt"), keys.Path("b.key"), "Keyless"));
    setenv("KEL_CERT_STORE", store->Path("").c_str(), 1);
    setenv("KEL_USER_NAME", "Signer", 1);
  }
  static void DropStore() {
    delete store;
    store = nullptr;
  }
  // The signer's certificate (PEM), for the judges.
  static std::string SignerCertificate() { return store->Path("a.crt"); }

 protected:
  RequestsSignatures() : view(&widget, 3), browser(new RecordingBrowser()) {
    view.SetAppManager(&manager);
    manager.SetEventListener(&listener);
    view.Attach(browser);
  }

  // Opens a copy of a document as the view's local file.
  std::string OpenCopy(const std::string& source, int format) {
    const std::string path = files.Path("doc" + fs::path(source).extension().string());
    fs::copy_file(source, path, fs::copy_options::overwrite_existing);
    view.Private()->m_sLocalFilePath = fs::path(path).wstring();
    view.Private()->m_nLocalFileFormat = format;
    return path;
  }

  // Runs the row with the arguments; answers the replies as "name|arg…".
  std::vector<std::string> Request(const std::string& name,
                                   const std::vector<std::string>& texts = {},
                                   const std::vector<int>& ints = {}) {
    CPageRequest request;
    request.view = view.Private();
    request.manager = &manager;
    request.listener = &listener;
    request.browser = browser;
    request.message = CefProcessMessage::Create(name);
    request.args = request.message->GetArgumentList();
    for (size_t i = 0; i < texts.size(); ++i) request.args->SetString(i, texts[i]);
    for (size_t i = 0; i < ints.size(); ++i) request.args->SetInt(i, ints[i]);
    for (const CPageRequestRow& row : SignatureRequests())
      if (name == row.name) row.handle(request);
    return TakeReplies();
  }

  // What the page got since the last take, as "name|arg…"; waits for at least `count`
  // (a confirmed signing runs on the browser's UI thread when there is one).
  std::vector<std::string> TakeReplies(size_t count = 0) {
    kel_test::WaitUntil([&] { return browser->Sent().size() >= count; });
    std::vector<std::string> replies;
    for (auto& message : browser->Sent()) {
      std::string line = message->GetName().ToString();
      for (const std::string& argument : Arguments(message)) line += "|" + argument;
      replies.push_back(line);
    }
    std::lock_guard<std::mutex> guard(browser->lock);
    browser->sent.clear();
    return replies;
  }

  // The host's store dialog picks entry `index` for the page; that certificate then
  // signs without a question.
  void HostChooses(const char* index) {
    setenv("KEL_CERT_DIALOGS", index, 1);
    ASSERT_EQ(Request("on_signature_selectsertificate").size(), 1u);
  }

  // The host's answer to the confirmation the listener got as event `index`.
  void Answer(size_t index, bool yes) {
    ASSERT_LT(index, listener.events.size());
    auto* record = dynamic_cast<CKelSignatureConfirm*>(listener.events[index].record);
    ASSERT_TRUE(record);
    record->AddRef();
    record->put_Answer(yes);
    CKelCefMenuEvent* event = new CKelCefMenuEvent(MenuEventType::ConfirmSignature);
    event->SetSenderId(listener.events[index].sender);
    event->SetData(record);
    view.Apply(event);
  }

  static std::string StoreId() { return NSCertificate::GetDefault().Id; }

  static ScratchFolder* store;
  struct Widget : CCefViewWidgetImpl {
    void UpdateSize() override {}
    void AfterCreate() override {}
    void OnLoaded() override {}
    void OnRelease() override {}
  } widget;
  ScratchFolder files;
  CKelApplicationManager manager;
  RecordingListener listener;
  TestView view;
  CefRefPtr<RecordingBrowser> browser;
};

ScratchFolder* RequestsSignatures::store = nullptr;

TEST_F(RequestsSignatures, SigningADocxWritesOneValidSignatureAndListsIt) {
  const std::string path = OpenCopy(OwnDocument("hello.docx"), 65);
  const fs::perms permissions = fs::perms::owner_read | fs::perms::owner_write |
                                fs::perms::group_read | fs::perms::others_read;
  fs::permissions(path, permissions);
  HostChooses("0");
  const std::vector<std::string> replies =
      Request("on_signature_sign", {StoreId(), "{5D5B5E5B-0000-4C3B-9B5B-000000000001}", "", ""});
  ASSERT_EQ(replies.size(), 1u);
  const std::string prefix =
      "on_signature_update_signatures|s:{\"count\":1, \"data\":[{\"name\":\"Signer\","
      "\"guid\":\"{5D5B5E5B-0000-4C3B-9B5B-000000000001}\",\"date\":\"";
  EXPECT_EQ(replies[0].compare(0, prefix.size(), prefix), 0) << replies[0];
  EXPECT_NE(replies[0].find("\"valid\":0,\"image_valid\":\"\",\"image_invalid\":\"\"}]}"),
            std::string::npos)
      << replies[0];
  EXPECT_EQ(SignaturesInFile(path), 1);
  EXPECT_NE(ZipNames(path).find("_xmlsignatures/sig1.xml"), std::string::npos) << ZipNames(path);
  EXPECT_EQ(fs::status(path).permissions(), permissions) << "the document keeps its permissions";

  // The signature just made is the one the page can look at. Its certificate came out of
  // the package, which has no system dialog: the host gets the certificate's text.
  EXPECT_EQ(Request("on_signature_viewcertificate", {}, {0}),
            std::vector<std::string>{"on_signature_viewcertificate_ret|s:-1"});
  ASSERT_EQ(listener.events.size(), 1u);
  EXPECT_EQ(listener.events[0].type, MenuEventType::ViewCertificate);
  EXPECT_EQ(listener.events[0].sender, 3);
  auto* shown = dynamic_cast<CKelX509CertificateData*>(listener.events[0].record);
  ASSERT_TRUE(shown);
  EXPECT_NE(shown->get_CertificateData().find(L"CN=Signer"), std::wstring::npos)
      << NSFile::CUtf8Converter::GetUtf8StringFromUnicode(shown->get_CertificateData());
  // Past the end of the list there is no signature: 0.
  EXPECT_EQ(Request("on_signature_viewcertificate", {}, {5}),
            std::vector<std::string>{"on_signature_viewcertificate_ret|s:0"});
}

// A document with a password goes through the converter program both ways: decrypted
// with m_sPassword into a scratch copy, signed, encrypted again with m_sSavePassword, and
// put in place of the document in one step although the view held it locked; the view
// holds the new file locked afterwards and no scratch file is left.
TEST_F(RequestsSignatures, APasswordProtectedDocumentIsSignedThroughTheConverter) {
  ScratchFolder temp, record;
  const std::wstring oldTemp = NSFile::CFileBinary::GetTempPath();
  std::string tempFolder = temp.Path("");
  tempFolder.pop_back();  // the temporary folder is named without a closing '/'
  NSFile::CFileBinary::SetTempPath(fs::path(tempFolder).wstring());
  setenv("KEL_FMTCONV_RECORD", record.Path("").c_str(), 1);
  manager.m_oSettings.converterPath = fs::path(KEL_FMTCONV_DIR).wstring();
  const std::string path = OpenCopy(OwnDocument("hello.docx"), 65);
  CCefView_Private* p = view.Private();
  p->m_sDocumentPassword = L"pa<ss";
  p->m_pDocumentLock = std::make_unique<CFileLocker>(fs::path(path).wstring());
  ASSERT_TRUE(p->m_pDocumentLock->Lock());

  HostChooses("0");
  const std::vector<std::string> replies = Request("on_signature_sign", {StoreId(), "id", "", ""});
  unsetenv("KEL_FMTCONV_RECORD");
  NSFile::CFileBinary::SetTempPath(oldTemp);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].rfind("on_signature_update_signatures|s:{\"count\":1", 0), 0u) << replies[0];
  EXPECT_EQ(SignaturesInFile(path), 1);
  // The last run was the one that encrypted the signed package again.
  const std::string task = ReadBytes(record.Path("task.xml"));
  EXPECT_NE(task.find("<m_nFormatTo>65</m_nFormatTo>"), std::string::npos) << task;
  EXPECT_NE(task.find("<m_sSavePassword>pa&lt;ss</m_sSavePassword>"), std::string::npos) << task;
  ASSERT_TRUE(p->m_pDocumentLock);
  EXPECT_TRUE(p->m_pDocumentLock->IsLocked());
  EXPECT_EQ(p->m_pDocumentLock->GetPath(), fs::path(path).wstring());
  EXPECT_TRUE(fs::is_empty(temp.Path(""))) << "a scratch file was left behind";
}

TEST_F(RequestsSignatures, SignatureLineImagesComeFromDataAddressesNeverFromFiles) {
  const std::string path = OpenCopy(OwnDocument("hello.docx"), 65);
  const std::string png =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
      "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg";
  std::ofstream(files.Path("outside.png"), std::ios::binary) << "not for the page";
  HostChooses("0");
  const std::vector<std::string> replies =
      Request("on_signature_sign",
              {StoreId(), "{3}", "data:image/png;base64," + png + "==", files.Path("outside.png")});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_NE(replies[0].find("\"image_invalid\":\"\""), std::string::npos) << replies[0];
  EXPECT_EQ(SignaturesInFile(path), 1);
  // The page gets the data address's picture back as PNG: ImageMagick sees the same pixels.
  const std::string key = "\"image_valid\":\"";
  const size_t start = replies[0].find(key);
  ASSERT_NE(start, std::string::npos) << replies[0];
  const size_t end = replies[0].find('"', start + key.size());
  std::vector<uint8_t> shown, given;
  ASSERT_TRUE(NSBase64::Decode(replies[0].substr(start + key.size(), end - start - key.size()),
                               shown));
  ASSERT_TRUE(NSBase64::Decode(png + "==", given));
  std::ofstream(files.Path("shown.png"), std::ios::binary)
      .write(reinterpret_cast<const char*>(shown.data()), std::streamsize(shown.size()));
  std::ofstream(files.Path("given.png"), std::ios::binary)
      .write(reinterpret_cast<const char*>(given.data()), std::streamsize(given.size()));
  const std::string command = "compare -metric AE '" + files.Path("shown.png") + "' '" +
                              files.Path("given.png") + "' null: 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  char answer[64] = {};
  const size_t got = fread(answer, 1, sizeof answer - 1, pipe);
  pclose(pipe);
  EXPECT_EQ(std::string(answer, got), "0");
}

TEST_F(RequestsSignatures, OnlyOfficePackagesAreSigned) {
  const std::string path = OpenCopy(OwnDocument("hello.docx"), 513);
  const std::string before = ReadBytes(path);
  EXPECT_EQ(
      Request("on_signature_sign", {StoreId(), "id", "", ""}),
      std::vector<std::string>{"on_editor_warning|s:This feature only for docx/pptx/xlsx formats"});
  EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(RequestsSignatures, ACertificateWithoutKeyIsNotSupportedAndLeavesTheDocument) {
  KEL_SKIP_WITHOUT_PEER_TESTDATA();
  const std::string path = OpenCopy(PeerDocument("unsigned/hello-world-unsigned.pptx"), 129);
  const std::string before = ReadBytes(path);
  std::unique_ptr<ICertificate> keyless(NSCertificate::CreateInstance(0));
  setenv("KEL_CERT_DIALOGS", "1", 1);  // the second entry of the store: b.crt
  ASSERT_EQ(keyless->ChooseFromStore(nullptr), 1);
  ASSERT_EQ(keyless->GetSubjectName(), L"Keyless");
  HostChooses("1");
  EXPECT_EQ(Request("on_signature_sign", {keyless->GetId(), "id", "", ""}),
            std::vector<std::string>{"on_editor_warning|s:This certificate is not supported"});
  EXPECT_EQ(ReadBytes(path), before);
}

// The page named a certificate the store does not hold: refused with a warning, and the
// document is not even rewritten.
TEST_F(RequestsSignatures, AnUnknownCertificateIsRefusedWithAWarning) {
  const std::string path = OpenCopy(OwnDocument("table.xlsx"), 257);
  const std::string before = ReadBytes(path);
  EXPECT_EQ(Request("on_signature_sign", {"no such id", "id", "", ""}),
            std::vector<std::string>{"on_editor_warning|s:This certificate is not supported"});
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(SignaturesInFile(path), 0);
}

// A certificate the page names itself (here the user's default one) is used only after
// the host's yes: the host is asked with the certificate's name, id and date, the
// document stays as it is until then, a no answers the page with the list it had, and
// a request answered once is gone.
TEST_F(RequestsSignatures, ACertificateThePageChoseSignsOnlyAfterTheHostsYes) {
  const std::string path = OpenCopy(OwnDocument("hello.docx"), 65);
  const std::string before = ReadBytes(path);
  const CCertificateInfo info = NSCertificate::GetDefault();
  const std::string oneSignature = "on_signature_update_signatures|s:{\"count\":1,";

  struct Step {
    bool yes;
    std::string reply;  // how the page's answer begins
    int signaturesAfter;
  };
  const std::vector<Step> steps = {
      {false, "on_signature_update_signatures|s:", 0},
      {true, oneSignature, 1},
      {false, oneSignature, 1},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(Request("on_signature_sign", {info.Id, "{7}", "", ""}).empty());
    ASSERT_EQ(listener.events.size(), i + 1);
    EXPECT_EQ(listener.events[i].type, MenuEventType::ConfirmSignature);
    EXPECT_EQ(listener.events[i].sender, 3);
    auto* asked = dynamic_cast<CKelSignatureConfirm*>(listener.events[i].record);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->get_CertificateName(), L"Signer");
    EXPECT_EQ(asked->get_CertificateId(), NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(info.Id));
    EXPECT_EQ(asked->get_CertificateDate(),
              NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(info.Date));
    EXPECT_EQ(SignaturesInFile(path), i == 0 ? 0 : steps[i - 1].signaturesAfter);

    Answer(i, steps[i].yes);
    const std::vector<std::string> replies = TakeReplies(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].rfind(steps[i].reply, 0), 0u) << replies[0];
    EXPECT_EQ(SignaturesInFile(path), steps[i].signaturesAfter);
    if (i == 0) {
      EXPECT_EQ(replies[0], "on_signature_update_signatures|s:") << "no list before a signature";
      EXPECT_EQ(ReadBytes(path), before);
    }

    // The same answer again finds nothing waiting.
    Answer(i, true);
    EXPECT_TRUE(TakeReplies().empty());
    EXPECT_EQ(SignaturesInFile(path), steps[i].signaturesAfter);
  }
}

// A page cannot pile up questions: past four waiting signings the next one is answered
// at once as refused. Closing the view answers every waiting one, and a late yes signs
// nothing.
TEST_F(RequestsSignatures, WaitingSigningsAreBoundedAndAnsweredWhenTheViewCloses) {
  const std::string path = OpenCopy(OwnDocument("table.xlsx"), 257);
  const std::string before = ReadBytes(path);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(Request("on_signature_sign", {StoreId(), "id", "", ""}).empty());
  EXPECT_EQ(Request("on_signature_sign", {StoreId(), "id", "", ""}),
            std::vector<std::string>{"on_signature_update_signatures|s:"});
  ASSERT_EQ(listener.events.size(), 4u);

  CKelMenuEvent* close = new CKelMenuEvent(MenuEventType::CloseView);
  view.Apply(close);
  EXPECT_EQ(TakeReplies(4), std::vector<std::string>(4, "on_signature_update_signatures|s:"));
  Answer(0, true);
  Answer(3, true);
  EXPECT_EQ(Request("on_signature_sign", {StoreId(), "id", "", ""}),
            std::vector<std::string>{"on_signature_update_signatures|s:"});
  EXPECT_EQ(listener.events.size(), 4u) << "a closing view asks the host nothing more";
  EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(RequestsSignatures, RemovingWithoutAnIdDropsEverySignature) {
  KEL_SKIP_WITHOUT_PEER_TESTDATA();
  const std::string path =
      OpenCopy(PeerDocument("office-signed/hello-world-signed-twice.docx"), 65);
  ASSERT_EQ(SignaturesInFile(path), 2);
  EXPECT_EQ(Request("on_signature_remove"),
            std::vector<std::string>{"on_signature_update_signatures|s:"});
  EXPECT_EQ(SignaturesInFile(path), 0);
  EXPECT_EQ(ZipNames(path).find("_xmlsignatures"), std::string::npos) << ZipNames(path);
}

TEST_F(RequestsSignatures, APackageWithAnEntryOutsideItsFolderIsNotTouched) {
  ScratchFolder scratch;
  const std::string path = files.Path("evil.docx");
  const std::string command =
      "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], 'w'); "
      "z.writestr('[Content_Types].xml', '<Types/>'); z.writestr('../escaped.txt', 'x'); "
      "z.close()\" '" +
      path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  view.Private()->m_sLocalFilePath = fs::path(path).wstring();
  view.Private()->m_nLocalFileFormat = 65;
  const std::string before = ReadBytes(path);
  HostChooses("0");
  EXPECT_TRUE(Request("on_signature_sign", {StoreId(), "id", "", ""}).empty());
  EXPECT_TRUE(Request("on_signature_remove", {"id"}).empty());
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "escaped.txt"));
}

TEST_F(RequestsSignatures, CertificateQuestionsAnswerTheStoresRecords) {
  const CCertificateInfo info = NSCertificate::GetDefault();
  ASSERT_FALSE(info.Id.empty());
  const std::string json =
      "{\"name\":\"Signer\",\"id\":\"" + info.Id + "\",\"date\":\"" + info.Date + "\"}";
  EXPECT_EQ(Request("on_signature_defaultcertificate"),
            std::vector<std::string>{"on_signature_defaultcertificate_ret|s:" + json});
  setenv("KEL_CERT_DIALOGS", "0,-1", 1);  // the first entry, then cancel
  EXPECT_EQ(Request("on_signature_selectsertificate"),
            std::vector<std::string>{"on_signature_selectsertificate_ret|s:" + json});
  EXPECT_EQ(Request("on_signature_selectsertificate"),
            std::vector<std::string>{"on_signature_selectsertificate_ret|s:{}"});
  // No verifier yet: viewing a certificate sends nothing.
  EXPECT_TRUE(Request("on_signature_viewcertificate", {}, {0}).empty());
}

// The rows again, sent by a local page in a real renderer: the replies reach the page
// and the document file changes as the row says; a frame that is not one of the
// core's own pages is refused.
class RequestsSignaturesRoundTrip : public kel_test::PageRequestHarness {
 protected:
  static void SetUpTestSuite() { RequestsSignatures::SetUpStore(); }
  static void TearDownTestSuite() { RequestsSignatures::DropStore(); }

  void SetUp() override {
    PageRequestHarness::SetUp();
    view = OpenLocalView(kEditorView,
                         "window.OnNativeReturnCallback = window.__kelTest.record('ret');"
                         "window.DesktopOfflineAppDocumentSignatures = "
                         "window.__kelTest.record('signatures');",
                         {{"outside", "about:blank"}});
    ASSERT_NE(view, nullptr);
    path = files.Path("doc.docx");
    fs::copy_file(OwnDocument("hello.docx"), path);
    CCefView_Private* p = (view->*ViewAccess::kPrivate).get();
    std::lock_guard<std::mutex> guard(p->m_lock);
    p->m_sLocalFilePath = fs::path(path).wstring();
    p->m_nLocalFileFormat = 65;
  }

  struct ViewAccess : CCefView {
    static constexpr NSEditorApi::CKelRef<CCefView_Private> CCefView::*kPrivate =
        &ViewAccess::m_pInternal;
  };

  ScratchFolder files;
  CCefView* view = nullptr;
  std::string path;
};

struct SignatureRow {
  const char* name;
  std::vector<kel_test::PageArg> args;
  std::string reply;  // a part of what the page's callbacks recorded
  int signaturesAfter;
};

TEST_F(RequestsSignaturesRoundTrip, EveryRowAnswersThePageThatAsked) {
  using kel_test::PageArg;
  const CCertificateInfo info = NSCertificate::GetDefault();
  const std::string certificate = "{\"name\":\"Signer\",\"id\":\"";
  setenv("KEL_CERT_DIALOGS", "-1", 1);  // the store's picker is cancelled
  const std::vector<SignatureRow> rows = {
      {"on_signature_sign",
       {PageArg::Text(info.Id), PageArg::Text("{1}"), PageArg::Text(""), PageArg::Text("")},
       "[\"signatures\",\"{\\\"count\\\":1, \\\"data\\\":[{\\\"name\\\":\\\"Signer\\\"",
       1},
      {"on_signature_viewcertificate",
       {PageArg::Int(0)},
       "[\"ret\",\"on_signature_viewcertificate_ret\",-1]",
       1},
      {"on_signature_defaultcertificate",
       {},
       "[\"ret\",\"on_signature_defaultcertificate_ret\"," + certificate,
       1},
      {"on_signature_selectsertificate",
       {},
       "[\"ret\",\"on_signature_selectsertificate_ret\",{}]",
       1},
      {"on_signature_remove", {}, "[\"signatures\",\"\"]", 0},
  };
  for (const SignatureRow& row : rows) {
    SCOPED_TRACE(row.name);
    Send(view, "", row.name, row.args);
    if (row.name == std::string("on_signature_sign")) {
      // The page chose the certificate: the host says yes, through the manager.
      kel_test::HostEvent asked = WaitEvent(MenuEventType::ConfirmSignature);
      auto* confirm = kel_test::RecordOf<CKelSignatureConfirm>(asked);
      ASSERT_TRUE(confirm);
      EXPECT_EQ(asked->GetSenderId(), view->GetId());
      EXPECT_EQ(SignaturesInFile(path), 0) << "signed before the host said yes";
      confirm->put_Answer(true);
      asked->AddRef();
      Manager().Apply(asked.get());
    }
    EXPECT_TRUE(WaitSeen(view, "", row.reply)) << Seen(view);
    EXPECT_EQ(SignaturesInFile(path), row.signaturesAfter);
  }
  kel_test::HostEvent shown = WaitEvent(MenuEventType::ViewCertificate);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->GetSenderId(), view->GetId());
  EXPECT_EQ(ZipNames(path).find("_xmlsignatures"), std::string::npos);
}

// The page signs through window.KelWorkbench itself: xmlsec1 accepts the signature part
// with the store's certificate, and Python's judge finds every manifest digest right.
TEST_F(RequestsSignaturesRoundTrip, APageSignsThroughTheWorkbenchAndXmlsecAcceptsIt) {
  const std::string id = NSCertificate::GetDefault().Id;
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Eval(view, "", "typeof KelWorkbench.Sign(" + JsStringLiteral(id) + ", '{7}', '', '')"),
            "undefined");
  // The page chose the certificate: the host says yes.
  kel_test::HostEvent asked = WaitEvent(MenuEventType::ConfirmSignature);
  auto* confirm = kel_test::RecordOf<CKelSignatureConfirm>(asked);
  ASSERT_TRUE(confirm);
  EXPECT_EQ(SignaturesInFile(path), 0) << "signed before the host said yes";
  confirm->put_Answer(true);
  asked->AddRef();
  Manager().Apply(asked.get());
  ASSERT_TRUE(WaitSeen(view, "", "\\\"count\\\":1")) << Seen(view);
  ASSERT_EQ(SignaturesInFile(path), 1);
  const sealkit_testing::PackageParts parts = sealkit_testing::UnzipPackage(ReadBytes(path));
  std::string part;
  for (const auto& entry : parts)
    if (entry.first.rfind("_xmlsignatures/sig", 0) == 0) part = entry.first;
  ASSERT_FALSE(part.empty()) << ZipNames(path);
  EXPECT_EQ(sealkit_testing::XmlsecRejects(parts.at(part), RequestsSignatures::SignerCertificate()), "");
  EXPECT_EQ(sealkit_testing::ManifestMismatches(path, part), "");
}

// A host that never answers the question: once the settings' time is up the page hears a
// warning and its unchanged signature list, the document stays as it was, and a late yes
// signs nothing.
TEST_F(RequestsSignaturesRoundTrip, AnUnansweredSigningIsRefusedWhenTheHostsTimeIsUp) {
  int& timeout = Manager().m_oSettings.signatureConfirmTimeoutMs;
  const int before = timeout;
  timeout = 200;
  const std::string bytes = ReadBytes(path);
  Send(view, "", "on_signature_sign",
       {kel_test::PageArg::Text(NSCertificate::GetDefault().Id), kel_test::PageArg::Text("{3}"),
        kel_test::PageArg::Text(""), kel_test::PageArg::Text("")});
  kel_test::HostEvent asked = WaitEvent(MenuEventType::ConfirmSignature);
  timeout = before;
  ASSERT_TRUE(asked);
  std::string received;
  EXPECT_TRUE(WaitReceived(view,
                           "[\"on_editor_warning\",\"The signing was not confirmed in time and was "
                           "not made\"]",
                           &received))
      << received;
  EXPECT_TRUE(WaitReceived(view, "[\"on_signature_update_signatures\",\"\"]", &received))
      << received;

  auto* confirm = kel_test::RecordOf<CKelSignatureConfirm>(asked);
  ASSERT_TRUE(confirm);
  confirm->put_Answer(true);
  asked->AddRef();
  Manager().Apply(asked.get());
  // A request answered after the late yes: the yes was handled before it.
  Send(view, "", "on_signature_defaultcertificate");
  EXPECT_TRUE(WaitReceived(view, "on_signature_defaultcertificate_ret", &received)) << received;
  EXPECT_EQ(received.find("count"), std::string::npos) << received;
  EXPECT_EQ(ReadBytes(path), bytes);
}

TEST_F(RequestsSignaturesRoundTrip, AFrameOutsideTheCoresPagesCannotSign) {
  const std::string before = ReadBytes(path);
  Send(view, "outside", "on_signature_sign",
       {kel_test::PageArg::Text(NSCertificate::GetDefault().Id), kel_test::PageArg::Text("{2}"),
        kel_test::PageArg::Text(""), kel_test::PageArg::Text("")});
  Send(view, "outside", "on_signature_remove");
  EXPECT_EQ(Received(view).find("on_signature_update_signatures"), std::string::npos);
  EXPECT_EQ(ReadBytes(path), before);
}

}  // namespace
