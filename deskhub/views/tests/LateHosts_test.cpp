// Late, early and repeated hosts: for every event a page's request makes the core hand
// the host with data, the host takes the data late (after more events of its kind),
// out of order, twice, never, or after it deleted the view. Each row names who owns
// the data and when it is freed; the sanitizers see any read of freed data and any
// data never freed.
#include "ApplyTestSupport.h"
#include "RecordingPage.h"

#include "ClientHandler_p.h"
#include "Downloads_p.h"
#include "dispatch/PageRequest_p.h"

#include <deskhub/MenuEvents.h>
#include <sealkit/Certificate.h>
#include <kel_test/TestData.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

using namespace kel_test;
using namespace NSEditorApi;

namespace {

class LateHosts;

// The host's listener: it owns every event it gets until the test hands it on.
class HoldingListener : public CKelCefMenuEventListener {
 public:
  ~HoldingListener() override {
    for (CKelCefMenuEvent* event : m_events) event->Release();
  }
  void OnEvent(CKelCefMenuEvent* event) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.push_back(event);
  }
  // The events of the type, oldest first; their references pass to the caller.
  std::vector<CKelCefMenuEvent*> Take(int type) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<CKelCefMenuEvent*> taken;
    auto kept = std::stable_partition(m_events.begin(), m_events.end(),
                                      [type](CKelCefMenuEvent* e) { return e->GetType() != type; });
    taken.assign(kept, m_events.end());
    m_events.erase(kept, m_events.end());
    return taken;
  }

 private:
  std::mutex m_lock;
  std::vector<CKelCefMenuEvent*> m_events;
};

// One event the core hands the host with data.
struct LateHostRow {
  const char* name;
  int type;
  // Who owns the data and when it is freed.
  const char* owner;
  // The request that raises the event, and its arguments for the n-th raise.
  const char* request;
  std::function<void(CefListValue&, int n)> args;
  // What the host does with the data when it takes it (reads every field by default).
  std::function<void(LateHosts&, CCefView* view, CKelCefMenuEvent* event)> take;
  // What the view or the manager must hold before each raise (may be empty).
  std::function<void(LateHosts&, CCefView* view)> prepare;
  // For events the browser's client raises rather than a page's request: the n-th raise
  // through the view's client handler (the request is then unused).
  std::function<void(LateHosts&, CCefView* view, int n)> raise;
  bool startPage = false;  // raised for a plain view (a start page), not an editor
};

class LateHosts : public RecordedRequests, public ::testing::WithParamInterface<LateHostRow> {
 protected:
  void SetUp() override {
    RecordedRequests::SetUp();
    m_manager.SetEventListener(&m_host);
    RecordProperty("owner", GetParam().owner);
  }
  void TearDown() override {
    RecordedRequests::TearDown();
    m_manager.SetEventListener(nullptr);
    setenv("PATH", m_savedPath.c_str(), 1);
    unsetenv("KEL_CERT_STORE");
    unsetenv("KEL_USER_NAME");
    unsetenv("KEL_CERT_DIALOGS");
  }

  // An editor showing a page of the core's own, with a client, so answers reach it.
  CCefView* AddAnsweringView() {
    CCefView* view = AddView(!GetParam().startPage);
    CCefView_Private* p = CCefView_Private::Of(view);
    if (!GetParam().raise) {
      p->m_pClient = new CefClient();
      return view;
    }
    CefRefPtr<CKelClientHandler> client = new CKelClientHandler(p);
    {
      std::lock_guard<std::mutex> guard(p->m_lock);
      p->m_pClient = client;
      p->m_bBrowserRequested = true;
    }
    client->OnAfterCreated(BrowserOf(view));
    return view;
  }
  // The row's request, n times, as the page sends it.
  std::vector<CKelCefMenuEvent*> Raise(CCefView* view, int times) {
    const LateHostRow& row = GetParam();
    for (int n = 0; n < times; ++n) {
      CPageRequest request;
      request.view = CCefView_Private::Of(view);
      request.manager = &m_manager;
      request.listener = &m_host;
      request.browser = BrowserOf(view);
      request.frame = request.browser->GetMainFrame();
      request.localSender = true;
      request.message = CefProcessMessage::Create(row.request);
      request.args = request.message->GetArgumentList();
      if (row.prepare) row.prepare(*this, view);
      if (row.args) row.args(*request.args, n);
      if (row.raise) {
        row.raise(*this, view, n);
        continue;
      }
      bool ran = false;
      for (const std::vector<CPageRequestRow>* topic : PageRequestTopics())
        for (const CPageRequestRow& r : *topic)
          if (!ran && row.request == std::string(r.name)) r.handle(request), ran = true;
      EXPECT_TRUE(ran) << row.request;
    }
    return m_host.Take(row.type);
  }
  // The host takes the data: the row's way, else every field is read (the record's
  // type is read through its table, which a freed record no longer has).
  void TakeData(CCefView* view, CKelCefMenuEvent* event) {
    ASSERT_NE(event->GetData(), nullptr) << "the event carries data";
    ReadType(event);
    if (GetParam().take) GetParam().take(*this, view, event);
  }
  void DeleteView(CCefView* view) {
    auto found = std::find(m_views.begin(), m_views.end(), view);
    const size_t at = static_cast<size_t>(found - m_views.begin());
    CCefView_Private::Of(view)->m_pBrowser = nullptr;
    delete view;
    m_views.erase(found);
    m_browsers.erase(m_browsers.begin() + static_cast<long>(at));
  }
  static void ReadType(const CKelCefMenuEvent* event) {
    const IMenuEventDataBase* data = event->GetData();
    EXPECT_NE(std::string(typeid(*data).name()), "");
  }
  static void ReleaseAll(const std::vector<CKelCefMenuEvent*>& events) {
    for (CKelCefMenuEvent* event : events) event->Release();
  }

 public:
  int hashRequests = 0;  // files of the view's own whose hash a page asked for
  ViewServicesDouble& Services() { return m_services; }
  // A host answer through the manager, which routes it by the record's view id.
  void AnswerThroughManager(int type, IMenuEventDataBase* record) {
    auto* answer = new CKelMenuEvent(type);
    record->AddRef();
    answer->SetData(record);
    m_manager.Apply(answer);
  }
  // A reporter view from the event's data; null when the core refused it.
  CCefView* MakeReporter(CKelCefMenuEvent* event) {
    auto* record = dynamic_cast<CKelReporterCreate*>(event->GetData());
    CCefView* reporter = m_manager.CreateCefPresentationReporter(&m_widget, record->get_Data());
    if (reporter) m_views.push_back(reporter), m_browsers.push_back(nullptr);
    m_made.push_back(event);
    return reporter;
  }
  // True when the host made a reporter from the event's data before.
  bool MadeFrom(const CKelCefMenuEvent* event) const {
    return std::find(m_made.begin(), m_made.end(), event) != m_made.end();
  }

  RecordingBrowser* Browser(CCefView* view) { return BrowserOf(view); }
  void RunSignatureRequest(CCefView* view, const std::string& name,
                           const std::function<void(CefListValue&)>& fill = nullptr) {
    Run(SignatureRequests(), view, name, fill);
  }
  static CKelClientHandler* ClientOf(CCefView* view) {
    return static_cast<CKelClientHandler*>(CCefView_Private::Of(view)->m_pClient.get());
  }
  // A path in the test's scratch folder.
  std::filesystem::path Scratch(const std::string& name) const {
    return std::filesystem::path(m_folder) / name;
  }

  HoldingListener m_host;
  std::vector<const CKelCefMenuEvent*> m_made;
  const std::string m_savedPath = getenv("PATH") ? getenv("PATH") : "";
};

// The host's answers: each goes back the way the event's kind says.
void AnswerSaveDialog(LateHosts& t, CCefView*, CKelCefMenuEvent* event) {
  auto* record = dynamic_cast<CKelLocalSaveFileDialog*>(event->GetData());
  record->put_Path(L"");  // the user cancelled: nothing is converted
  t.AnswerThroughManager(MenuEventType::SaveLocalFileResult, record);
}

void AnswerFileDialog(LateHosts& t, CCefView*, CKelCefMenuEvent* event) {
  auto* record = dynamic_cast<CKelLocalOpenFileDialog*>(event->GetData());
  record->put_Path(L"/home/user/chosen.png");
  t.AnswerThroughManager(event->GetType(), record);
}

void AnswerSaveQuestion(LateHosts&, CCefView* view, CKelCefMenuEvent* event) {
  auto* record = dynamic_cast<CKelEditorSaveQuestion*>(event->GetData());
  record->put_Answer(1);
  if (!view) return;  // a deleted view gets no answer: the host has no view to give it
  event->AddRef();
  view->Apply(event);
}

// The reporter data is the manager's: the host reads it and makes its reporter; a
// second or late creation is refused, unread.
void MakeReporter(LateHosts& t, CCefView* view, CKelCefMenuEvent* event) {
  auto* record = dynamic_cast<CKelReporterCreate*>(event->GetData());
  ASSERT_NE(record, nullptr);
  if (!view || t.MadeFrom(event)) {
    EXPECT_EQ(t.MakeReporter(event), nullptr) << "made before, or its view ended";
    return;
  }
  EXPECT_FALSE(record->get_Data()->Url.empty());
  EXPECT_EQ(record->get_Data()->ParentId, view->GetId());
  CCefView* reporter = t.MakeReporter(event);
  ASSERT_NE(reporter, nullptr);
  EXPECT_EQ(t.MakeReporter(event), nullptr) << "made already";
}

// Two recovered documents, each a recovery folder of the user's with its editor data.
void PrepareRecoveries(LateHosts& t, CCefView*) {
  std::vector<std::wstring> paths;
  for (const char* name : {"r0", "r1"}) {
    const std::filesystem::path folder = t.Scratch("data/recover") / name;
    std::filesystem::create_directories(folder / "changes");
    std::ofstream(folder / "changes" / "changes0.json") << "[]";
    std::ofstream(folder / "Editor.bin") << "DOCY;v10;" << name;
    std::ofstream(folder / "kel_name.info") << "<info name=\"" << name << ".docx\" type=\"65\"/>";
    paths.push_back((folder / (std::string(name) + ".docx")).wstring());
  }
  t.Services().SetRecoverPaths(paths);
}

// The host opens the entry later: its recovery folder, the user's unsaved work, is kept.
void FindRecovery(LateHosts&, CCefView*, CKelCefMenuEvent* event) {
  auto* record = dynamic_cast<CKelLocalOpenFileRecent_Recover*>(event->GetData());
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->get_IsRecover());
  const std::filesystem::path path(record->get_Path());
  EXPECT_EQ(path.stem().string(), "r" + std::to_string(record->get_Id()));
  EXPECT_TRUE(std::filesystem::exists(path.parent_path() / "Editor.bin")) << path;
}

// A mail program on the search path, and the view's own document to attach.
void PrepareMail(LateHosts& t, CCefView* view) {
  const std::filesystem::path bin = t.Scratch("bin"), program = bin / "thunderbird";
  std::filesystem::create_directories(bin);
  std::ofstream(program) << "#!/bin/sh\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  setenv("PATH", bin.c_str(), 1);
  std::ofstream(t.Scratch("mailed.docx")) << "PK";
  CCefView_Private* p = CCefView_Private::Of(view);
  std::lock_guard<std::mutex> guard(p->m_lock);
  p->m_bOwnFile = true;
  p->m_sLocalFilePath = t.Scratch("mailed.docx").wstring();
}

// The host starts the program later: the command names the program and the document,
// which is still there.
void StartMailProgram(LateHosts& t, CCefView*, CKelCefMenuEvent* event) {
  auto* record = dynamic_cast<CKelExternalProcess*>(event->GetData());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->get_Program(), t.Scratch("bin/thunderbird").wstring());
  ASSERT_EQ(record->get_Arguments().size(), 2u);
  EXPECT_EQ(record->get_Arguments()[1], L"to='',subject='mailed.docx',attachment='file://" +
                                            t.Scratch("mailed.docx").wstring() + L"'");
  EXPECT_TRUE(std::filesystem::exists(t.Scratch("mailed.docx")));
}

// A certificate store with the signer's certificate and key (made by openssl), and the
// view's own document to sign.
void PrepareSigning(LateHosts& t, CCefView* view) {
  const std::filesystem::path store = t.Scratch("certs");
  if (!std::filesystem::exists(store / "a.crt")) {
    std::filesystem::create_directories(store);
    ASSERT_TRUE(apply_testing::MakeCertificate((store / "a.crt").string(),
                                               (store / "a.key").string(), "Signer"));
    std::filesystem::copy_file(kel_test::OwnTestData() / "office-formats" / "hello.docx",
                               t.Scratch("signed.docx"));
  }
  setenv("KEL_CERT_STORE", store.c_str(), 1);
  setenv("KEL_USER_NAME", "Signer", 1);
  CCefView_Private* p = CCefView_Private::Of(view);
  std::lock_guard<std::mutex> guard(p->m_lock);
  p->m_sLocalFilePath = t.Scratch("signed.docx").wstring();
  p->m_nLocalFileFormat = 65;
}

// The host says no later: the answer goes back to the view that asked, while it lives.
void RefuseSigning(LateHosts&, CCefView* view, CKelCefMenuEvent* event) {
  auto* record = dynamic_cast<CKelSignatureConfirm*>(event->GetData());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->get_CertificateName(), L"Signer");
  record->put_Answer(false);
  if (!view) return;
  event->AddRef();
  view->Apply(event);
}

// A download the host placed, running: the browser's updates of it are the host's.
void PlaceDownload(LateHosts&, CCefView* view) {
  CCefView_Private* p = CCefView_Private::Of(view);
  std::lock_guard<std::mutex> guard(p->m_lock);
  CViewDownload& download = p->m_oDocWork.downloads[7];
  download.url = L"https://portal.example/file.bin";
  download.host = true;
}

void UpdateDownload(LateHosts& t, CCefView* view, int n) {
  CDownloadItem item;
  item.id = 7;
  item.url = L"https://portal.example/file.bin";
  item.fullPath = t.Scratch("file.bin").wstring();
  item.received = 100 * (n + 1);
  item.percent = 10 * n;
  item.inProgress = true;
  CCefView_Private::Of(view)->OnDownloadUpdated(item, nullptr);
}

void ReadDownload(LateHosts&, CCefView*, CKelCefMenuEvent* event) {
  auto* record = dynamic_cast<CKelDownloadFileInfo*>(event->GetData());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->get_Url(), L"https://portal.example/file.bin");
  EXPECT_EQ(record->get_IdDownload(), 7u);
  EXPECT_FALSE(record->get_IsComplete());
}

std::wstring FetchedAddress(int n) {
  return L"https://portal.example/fetched" + std::to_wstring(n);
}

// The view waits for a download of its own, a file whose hash the page asked for.
void AwaitHashDownload(LateHosts& t, CCefView* view) {
  const int n = t.hashRequests++;
  const std::filesystem::path file =
      t.Scratch("fetched" + std::to_string(n) + ".kel_file_get_hash");
  std::ofstream(file) << "fetched bytes";
  CCefView_Private* p = CCefView_Private::Of(view);
  std::lock_guard<std::mutex> guard(p->m_lock);
  COwnDownload hash;
  hash.hash = true;
  hash.address = FetchedAddress(n);
  hash.target = file.wstring();
  hash.echo = "echo";
  p->m_oDocWork.ownDownloads.push_back(hash);
}

void EndOwnDownload(LateHosts& t, CCefView* view, int) {
  CCefView_Private::Of(view)->OnDownloadItemEnd(0, FetchedAddress(t.hashRequests - 1), true, false);
}

// The host calls the view back on its own thread: the page hears each hash once, however
// often or late the host calls back.
void CallBack(LateHosts& t, CCefView* view, CKelCefMenuEvent* event) {
  if (!view) return;  // the host has no view to call back
  event->AddRef();
  view->Apply(event);
  int told = 0;
  for (const CefRefPtr<CefProcessMessage>& sent : t.Browser(view)->Sent())
    if (sent->GetName().ToString() == "file_get_hash_callback") ++told;
  EXPECT_EQ(told, t.hashRequests);
}

// The view's document signed once with the certificate the host's store dialog chose.
void PrepareSignedDocument(LateHosts& t, CCefView* view) {
  PrepareSigning(t, view);
  CCefView_Private* p = CCefView_Private::Of(view);
  {
    std::lock_guard<std::mutex> guard(p->m_lock);
    if (p->m_pSignatureVerifier) return;
  }
  setenv("KEL_CERT_DIALOGS", "0", 1);
  t.RunSignatureRequest(view, "on_signature_selectsertificate");
  t.RunSignatureRequest(view, "on_signature_sign", [](CefListValue& a) {
    a.SetString(0, NSCertificate::GetDefault().Id);
    a.SetString(1, "{1}");
    a.SetString(2, "");
    a.SetString(3, "");
  });
  std::lock_guard<std::mutex> guard(p->m_lock);
  ASSERT_TRUE(p->m_pSignatureVerifier) << "signed";
}

void ReadCertificate(LateHosts&, CCefView*, CKelCefMenuEvent* event) {
  auto* record = dynamic_cast<CKelX509CertificateData*>(event->GetData());
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record->get_CertificateData().find(L"CN=Signer"), std::wstring::npos);
}

// The browser's client: a key pressed, a popup asked for, a start page loaded.
void PressKey(LateHosts& t, CCefView* view, int n) {
  CefKeyEvent key;
  key.type = KEYEVENT_RAWKEYDOWN;
  key.windows_key_code = 'A' + n;
  LateHosts::ClientOf(view)->OnPreKeyEvent(t.Browser(view), key, nullptr, nullptr);
}

void AskPopup(LateHosts& t, CCefView* view, const std::string& url) {
  CefWindowInfo info;
  CefRefPtr<CefClient> popupClient;
  CefBrowserSettings settings;
  RecordingBrowser* browser = t.Browser(view);
  EXPECT_TRUE(LateHosts::ClientOf(view)->OnBeforePopup(
      browser, browser->GetMainFrame(), url, "", WOD_NEW_FOREGROUND_TAB, true,
      CefPopupFeatures(), info, popupClient, settings, nullptr));
}

void LoadStartPage(LateHosts& t, CCefView* view, int) {
  t.Services().Settings().systemPluginsPath = t.Scratch("plugins").wstring();
  t.Services().SetExternalPlugins({{"kel.{AA-1}", "Alpha", "", false}});
  CCefView_Private::Of(view)->m_bOnlyPassCryptoFlag = true;
  RecordingBrowser* browser = t.Browser(view);
  LateHosts::ClientOf(view)->OnLoadEnd(browser, browser->GetMainFrame(), 200);
}

// An own-cloud view's portal hands its access token over in an address.
void HandOverToken(LateHosts& t, CCefView* view, int n) {
  CCefView_Private* p = CCefView_Private::Of(view);
  {
    std::lock_guard<std::mutex> guard(p->m_lock);
    p->m_bOwnCloud = true;
  }
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL("https://portal.example/?token=secret" + std::to_string(n));
  RecordingBrowser* browser = t.Browser(view);
  LateHosts::ClientOf(view)->OnBeforeBrowse(browser, browser->GetMainFrame(), request, false);
}

void ReadToken(LateHosts&, CCefView*, CKelCefMenuEvent* event) {
  auto* record = dynamic_cast<CKelSSOToken*>(event->GetData());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->get_Url(), L"https://portal.example/");
  EXPECT_EQ(record->get_Token().rfind(L"secret", 0), 0u);
}

void ReadKey(LateHosts&, CCefView*, CKelCefMenuEvent* event) {
  auto* record = dynamic_cast<CKelKeyboardDown*>(event->GetData());
  ASSERT_NE(record, nullptr);
  EXPECT_GE(record->get_KeyCode(), 'A');
  EXPECT_LT(record->get_KeyCode(), 'A' + 8);
}

void ReadExternalLink(LateHosts&, CCefView*, CKelCefMenuEvent* event) {
  auto* record = dynamic_cast<CKelOnOpenExternalLink*>(event->GetData());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->get_Url().rfind(L"https://elsewhere.example/", 0), 0u);
}

void ReadNewTab(LateHosts&, CCefView*, CKelCefMenuEvent* event) {
  auto* record = dynamic_cast<CKelCreateTab*>(event->GetData());
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record->get_Url().find(L"doceditor?fileid="), std::wstring::npos);
}

void ReadPlugins(LateHosts&, CCefView*, CKelCefMenuEvent* event) {
  auto* record = dynamic_cast<CKelSystemExternalPlugins*>(event->GetData());
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->get_Items().size(), 1u);
  EXPECT_NE(record->get_Items()[0].url.find(L"{AA-1}/index.html"), std::wstring::npos);
}

const char kEventOwns[] =
    "the event's record: the host owns the event and frees both with its last release";

const LateHostRow kRows[] = {
    {"TabEditorType", MenuEventType::TabEditorType, kEventOwns, "EditorType",
     [](CefListValue& a, int n) { a.SetInt(0, n % 3); }},
    {"DocumentModified", MenuEventType::DocumentModified, kEventOwns, "onDocumentModifiedChanged",
     [](CefListValue& a, int n) { a.SetBool(0, n % 2 == 0); }},
    {"DocumentName", MenuEventType::DocumentName, kEventOwns, "set_document_name",
     [](CefListValue& a, int n) { a.SetString(0, "name " + std::to_string(n)); }},
    {"JsMessage", MenuEventType::JsMessage, kEventOwns, "js_message",
     [](CefListValue& a, int n) {
       a.SetString(0, "n" + std::to_string(n));
       a.SetString(1, std::string(4096, 'v'));
     }},
    {"ExecCommand", MenuEventType::ExecCommand, kEventOwns, "on_exec_command",
     [](CefListValue& a, int n) {
       a.SetString(0, "portal:login");
       a.SetString(1, "p" + std::to_string(n));
     }},
    {"UpdateApp", MenuEventType::UpdateApp, kEventOwns, "on_need_update_app", nullptr},
    {"MediaStart", MenuEventType::MediaStart, kEventOwns, "media_start",
     [](CefListValue& a, int n) {
       a.SetString(0, "clip" + std::to_string(n) + ".mp4");
       a.SetInt(1, 10);
       a.SetInt(2, 20);
       a.SetDouble(3, 300);
       a.SetDouble(4, 200);
       a.SetDouble(5, 1);
     }},
    {"PrintStart", MenuEventType::PrintStart, kEventOwns, "print_start",
     [](CefListValue& a, int) {
       a.SetString(0, "images/");
       a.SetInt(1, 2);
       a.SetString(2, "https://portal.example/doc/");
       a.SetString(3, "themes/");
       a.SetInt(4, 0);
     }},
    {"PrintProgress", MenuEventType::PrintProgress, kEventOwns, "print_page",
     [](CefListValue& a, int n) {
       a.SetString(0, "");
       a.SetInt(1, n);
       a.SetDouble(2, 210);
       a.SetDouble(3, 297);
     }},
    {"PrintEnd", MenuEventType::PrintEnd, kEventOwns, "print_end", nullptr},
    {"StartReporter", MenuEventType::StartReporter,
     "the event's record; its reporter data is the manager's until the host makes the "
     "reporter from it (CreateCefPresentationReporter frees it) or the view ends",
     "on_start_reporter",
     [](CefListValue& a, int n) {
       a.SetString(0, "file:///reporter" + std::to_string(n));
       a.SetString(1, "");
       a.SetString(2, "5.2");
     },
     MakeReporter},
    {"EndReporter", MenuEventType::EndReporter, kEventOwns, "on_end_reporter", nullptr},
    {"OpenLocalFile", MenuEventType::OpenLocalFile, kEventOwns, "onlocaldocument_open",
     [](CefListValue& a, int n) { a.SetString(0, "/docs/" + std::to_string(n) + ".docx"); }},
    {"NewLocalFile", MenuEventType::NewLocalFile, kEventOwns, "onlocaldocument_create",
     [](CefListValue& a, int n) { a.SetInt(0, n % 3); }},
    {"OpenFiles", MenuEventType::OpenFiles, kEventOwns, "DropDovoviFiles",
     [](CefListValue& a, int) { a.SetString(0, "/nowhere/x.docx"); }},
    {"SaveLocalFile", MenuEventType::SaveLocalFile,
     "the event's record; the host's answer (7009) takes one more reference for its own event",
     "onlocaldocument_onsavestart",
     [](CefListValue& a, int) {
       a.SetString(0, "saveas=true");
       a.SetString(1, "");
       a.SetString(2, "");
       a.SetInt(3, 65);
       a.SetString(4, "");
     },
     AnswerSaveDialog},
    {"AddImage", MenuEventType::AddImage,
     "the event's record; the host's answer through the manager takes one more reference",
     "onlocaldocument_onaddimage", nullptr, AnswerFileDialog},
    {"OpenFileDialog", MenuEventType::OpenFileDialog,
     "the event's record; the host's answer through the manager takes one more reference; "
     "the view keeps one pending request, of the frame that asked (asking again, it is asked "
     "for again; another frame meanwhile is answered as cancelled)",
     "on_open_filename_dialog",
     [](CefListValue& a, int) {
       a.SetString(0, "*.png");
       a.SetString(1, "request of frame 1");
       a.SetBool(2, false);
     },
     AnswerFileDialog},
    {"SaveQuestion", MenuEventType::SaveQuestion,
     "the event's record; the host writes its answer into it and passes the event back",
     "on_file_save_question", nullptr, AnswerSaveQuestion},
    {"DocumentSaved", MenuEventType::DocumentSaved, kEventOwns, "on_document_save", nullptr,
     nullptr,
     [](LateHosts&, CCefView* view) {
       CCefView_Private* p = CCefView_Private::Of(view);
       std::lock_guard<std::mutex> guard(p->m_lock);
       p->m_bSaveRequested = true;  // the host asked for a save
     }},
    {"OpenRecent", MenuEventType::OpenRecent, kEventOwns, "onlocaldocument_openrecents",
     [](CefListValue& a, int) { a.SetInt(0, 0); }, nullptr,
     [](LateHosts& t, CCefView*) {
       t.Services().AddRecent(L"/docs/recent.docx", 65, L"", L"", L"", 0);
     }},
    {"CompareTab", MenuEventType::OpenInNewTab, kEventOwns, "on_compare_document",
     [](CefListValue& a, int n) {
       a.SetString(0, "/docs/a" + std::to_string(n) + ".docx");
       a.SetString(1, "/docs/b.docx");
     }},
    {"OpenRecover", MenuEventType::OpenRecover,
     "the event's record, freed with the host's last release; the recovery folder it names "
     "is the user's and stays until the document is opened or the entry removed",
     "onlocaldocument_openrecovers", [](CefListValue& a, int n) { a.SetInt(0, n % 2); },
     FindRecovery, PrepareRecoveries},
    {"SendByMail", MenuEventType::SendByMail,
     "the event's record, freed with the host's last release; the attached document is the "
     "user's and stays",
     "send_by_mail", nullptr, StartMailProgram, PrepareMail},
    {"KeyDown", MenuEventType::KeyDown, kEventOwns, "", nullptr, ReadKey, nullptr, PressKey},
    {"OpenExternalLink", MenuEventType::OpenExternalLink, kEventOwns, "", nullptr, ReadExternalLink,
     nullptr,
     [](LateHosts& t, CCefView* view, int n) {
       AskPopup(t, view, "https://elsewhere.example/" + std::to_string(n));
     }},
    {"NewTabFromAPopup", MenuEventType::OpenInNewTab,
     "the event's record, freed with the host's last release; the manager keeps the tab's "
     "opener until the tab's view takes it, or the manager ends",
     "", nullptr, ReadNewTab, nullptr,
     [](LateHosts& t, CCefView* view, int n) {
       AskPopup(t, view, "https://portal.example/products/files/doceditor?fileid=" + std::to_string(n));
     },
     true},
    {"SystemPlugins", MenuEventType::SystemPlugins, kEventOwns, "", nullptr, ReadPlugins, nullptr,
     LoadStartPage, true},
    {"SsoToken", MenuEventType::SsoToken, kEventOwns, "", nullptr, ReadToken, nullptr,
     HandOverToken, true},
    {"ConfirmSignature", MenuEventType::ConfirmSignature,
     "the event's record; the view keeps the signing request until the host answers, the "
     "answer time ends or the view ends",
     "on_signature_sign",
     [](CefListValue& a, int n) {
       a.SetString(0, NSCertificate::GetDefault().Id);
       a.SetString(1, "{" + std::to_string(n) + "}");
       a.SetString(2, "");
       a.SetString(3, "");
     },
     RefuseSigning, PrepareSigning},
    {"ViewCertificate", MenuEventType::ViewCertificate, kEventOwns, "on_signature_viewcertificate",
     [](CefListValue& a, int) { a.SetInt(0, 0); }, ReadCertificate, PrepareSignedDocument},
    {"DownloadUpdate", MenuEventType::DownloadUpdate,
     "the record is shared: the core's event lets go of it once the manager passed it on, "
     "the host's last release of its event frees it",
     "", nullptr, ReadDownload, PlaceDownload, UpdateDownload},
    {"UIThreadMessage", MenuEventType::UIThreadMessage,
     "the event's record, freed with the host's last release; the view keeps the fetched "
     "file until its step ran",
     "", nullptr, CallBack, AwaitHashDownload, EndOwnDownload},
};

constexpr int kLate = 6;

TEST_P(LateHosts, TakenLateAfterMoreOfItsKind) {
  CCefView* view = AddAnsweringView();
  std::vector<CKelCefMenuEvent*> events = Raise(view, kLate);
  ASSERT_FALSE(events.empty());
  for (CKelCefMenuEvent* event : events) TakeData(view, event);
  ReleaseAll(events);
}

TEST_P(LateHosts, TakenOutOfOrder) {
  CCefView* view = AddAnsweringView();
  std::vector<CKelCefMenuEvent*> events = Raise(view, 3);
  ASSERT_FALSE(events.empty());
  std::reverse(events.begin(), events.end());
  for (CKelCefMenuEvent* event : events) TakeData(view, event);
  ReleaseAll(events);
}

TEST_P(LateHosts, TakenTwice) {
  CCefView* view = AddAnsweringView();
  std::vector<CKelCefMenuEvent*> events = Raise(view, 1);
  ASSERT_EQ(events.size(), 1u);
  TakeData(view, events[0]);
  if (GetParam().take) GetParam().take(*this, view, events[0]);
  ReleaseAll(events);
}

// The host never takes the data: whatever the core kept for it is freed with the view
// and the manager (the leak checker sees any that is not). The page can still ask.
TEST_P(LateHosts, NeverTaken) {
  CCefView* view = AddAnsweringView();
  ReleaseAll(Raise(view, 2));
  std::vector<CKelCefMenuEvent*> more = Raise(view, 1);
  EXPECT_EQ(more.size(), 1u);
  ReleaseAll(more);
}

// The host deletes the view, then takes the data of the view's events.
TEST_P(LateHosts, TakenAfterTheViewWasDeleted) {
  CCefView* view = AddAnsweringView();
  std::vector<CKelCefMenuEvent*> events = Raise(view, 2);
  ASSERT_FALSE(events.empty());
  DeleteView(view);
  for (CKelCefMenuEvent* event : events) {
    ReadType(event);
    if (GetParam().take) GetParam().take(*this, nullptr, event);
  }
  ReleaseAll(events);
}

INSTANTIATE_TEST_SUITE_P(EveryEventWithData, LateHosts, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<LateHostRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
