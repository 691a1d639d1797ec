// The application manager's interface when memory runs out: a manager over a scratch data
// folder has its settings set, read, saved and read back, its file kinds, templates, start-up
// properties and local-file list asked, while the Nth allocation of the process fails, for N
// swept over the whole run; then each other call of the manager and its views, from a table,
// is swept the same way. No exception may leave the library; each call answers as it may.
#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>
#include <deskhub/DpiChecker.h>
#include <deskhub/MenuEvents.h>

#include "docservices/KelKeychain.h"
#include "manager/ApplicationManager_p.h"
#include "views/tests/NullWidget.h"

#include <gtest/gtest.h>
#include <kel_test/FailingAllocations.h>
#include <kel_test/TempFolder.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The texts of one pass, made beforehand: what the pass allocates itself would fail too.
struct Calls {
  std::wstring key = L"spell", value = L"a<b&c>\r\n", other = L"zoom", number = L"1.25";
  std::wstring params = L"&lang=de-DE&x=1", document, missing;

  void Run(CKelApplicationManager& manager) {
    manager.InitAdditionalEditorParams(params);
    {
      const std::unique_ptr<CUserSettings> settings(manager.GetUserSettings());
      if (settings) {
        settings->Set(key, value);
        settings->Set(other, number);
        settings->Get(key);
      }
    }
    CKelApplicationManager::GetFileFormatByExtentionForSave(document);
    manager.GetNewFilePath(0);
    manager.GetNewFilePath(2);
    manager.GetRendererStartupProperties();
    manager.AddFileToLocalResolver(document);
    manager.IsResolveLocalFile(document);
    manager.IsResolveLocalFile(missing);
    manager.GetSupportCryptoModes();
    manager.GetCryptoMode();
    manager.GetExternalSchemeName();
  }
};

}  // namespace

TEST(DeskhubAllocationFailure, NoExceptionLeavesTheManagerWhateverAllocationFails) {
  const kel_test::TempFolder scratch("deskhub-allocation");
  const fs::path root = scratch.Path();
  Calls calls;
  calls.document = (root / "report.docx").wstring();
  calls.missing = (root / "missing.xlsx").wstring();
  // Each run starts with a new manager and no settings file, so that runs do not grow.
  std::unique_ptr<CKelApplicationManager> manager;
  const auto fresh = [&] {
    manager.reset();
    fs::remove_all(root / "data");
    fs::create_directories(root / "data");
    fs::create_directories(root / "converter" / "empty" / "de-DE");
    manager = std::make_unique<CKelApplicationManager>();
    manager->m_oSettings.SetUserDataPath(root.wstring());
    manager->m_oSettings.converterPath = (root / "converter").wstring();
  };
  const std::vector<uint64_t> escapes =
      kel_test::EscapesWhileAllocationsFail(fresh, [&] { calls.Run(*manager); });
  EXPECT_TRUE(escapes.empty()) << "std::bad_alloc left the manager when allocation "
                               << escapes.front() << " failed, and at " << escapes.size() - 1
                               << " more";
  // With nothing failing the pass saves the settings.
  fresh();
  calls.Run(*manager);
  const std::unique_ptr<CUserSettings> settings(manager->GetUserSettings());
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->Get(calls.other), L"1.25");
  manager.reset();
}

namespace {

using namespace NSEditorApi;

// A manager over a scratch data folder with a plain view and an editor made, for one run.
struct Bench {
  explicit Bench(const fs::path& folder) : root(folder) {
    manager.m_oSettings.SetUserDataPath(root.wstring());
    manager.m_oSettings.converterPath = (root / "converter").wstring();
    plain.reset(manager.CreateCefView(&plainWidget));
    editor.reset(manager.CreateCefEditor(&editorWidget));
    plain->load(L"https://portal.example/start");
  }
  ~Bench() {
    keptReporter.reset();
    made.reset();
    plain.reset();
    editor.reset();
  }

  const fs::path root;
  CKelApplicationManager manager;
  kel_test::NullWidget plainWidget, editorWidget, madeWidget;
  std::unique_ptr<CCefView> plain, made;
  std::unique_ptr<CCefViewEditor> editor;
  // What a call takes over, made before the run.
  CKelMenuEvent* event = nullptr;
  CKelReporterData* reporter = nullptr;
  std::unique_ptr<CKelReporterData> keptReporter;  // for a call that only reads it
  std::wstring text;                               // for a call that takes its text by value
};

CKelMenuEvent* KeyboardEvent() {
  auto* record = new CKelKeyboardLayout();
  record->put_Layout(0x409);
  auto* event = new CKelMenuEvent(MenuEventType::KeyboardLayout);
  event->SetData(record);
  return event;
}

CKelMenuEvent* UiMessage(int viewId) {
  auto* record = new CKelUIThreadMessage();
  record->get_Args() = {L"first argument of the message", L"second"};
  auto* event = new CKelCefMenuEvent(MenuEventType::UIThreadMessage);
  event->SetSenderId(viewId);
  event->SetData(record);
  return event;
}

CKelReporterData* ReporterData(int parentId) {
  auto* data = new CKelReporterData();
  data->ReporterId = 40;
  data->ParentId = parentId;
  data->Url = L"https://portal.example/reporter/index.html";
  data->Version = "7.4.1";
  return data;
}

// A text file (a format known without the converter) listed as the first recent file.
void RecentTextFile(Bench& b) {
  fs::create_directories(b.root / "x");
  const fs::path document = b.root / "x" / "hello.txt";
  std::ofstream(document) << "hello";
  b.manager.m_pInternal->AddRecent(document.wstring(), 69, L"", L"", L"", 0);
  b.text = document.wstring();
}

// The editor shows the recent text file.
void OpenedTextFile(Bench& b) {
  RecentTextFile(b);
  b.editor->OpenLocalFile(b.text, 69);
}

// A recovered document listed first.
void RecoveredDocument(Bench& b) {
  CRecentFileRecord record;
  record.path = (b.root / "recovered" / "Editor.bin").wstring();
  record.id = 0;
  record.type = 65;
  b.manager.m_pInternal->m_arRecovers.push_back(record);
}

struct Row {
  const char* name;
  std::function<void(Bench&)> call;
  std::function<void(Bench&)> make = nullptr;  // before the run, while nothing fails
};

// The texts the calls are given, made beforehand like everything a run passes in.
const std::wstring kPortal = L"https://portal.example/start";
const std::wstring kDocument = L"https://portal.example/documents/report.docx";
const std::wstring kLocal = L"/tmp/not-there/report.docx";
const std::wstring kProvider = L"a-cloud-provider-by-name";
const std::string kPassword = "a password longer than the short form";

const Row kRows[] = {
    {"CreateCefView", [](Bench& b) { b.made.reset(b.manager.CreateCefView(&b.madeWidget)); }},
    {"CreateCefEditor", [](Bench& b) { b.made.reset(b.manager.CreateCefEditor(&b.madeWidget)); }},
    {"CreateCefPresentationReporter",
     [](Bench& b) {
       b.made.reset(b.manager.CreateCefPresentationReporter(&b.madeWidget, b.reporter));
     },
     [](Bench& b) { b.reporter = ReporterData(b.editor->GetId()); }},
    {"DestroyCefView", [](Bench& b) { b.manager.DestroyCefView(b.editor->GetId(), true); }},
    {"DestroyCefView of all", [](Bench& b) { b.manager.DestroyCefView(-1); }},
    {"GetViewByUrl", [](Bench& b) { b.manager.GetViewByUrl(kDocument); }},
    {"GetViewByRecentId", [](Bench& b) { b.manager.GetViewByRecentId(0); }, RecentTextFile},
    {"GetViewsId", [](Bench& b) { b.manager.GetViewsId(); }},
    {"SetEventToAllMainWindows", [](Bench& b) { b.manager.SetEventToAllMainWindows(b.event); },
     [](Bench& b) { b.event = KeyboardEvent(); }},
    {"Apply of a layout", [](Bench& b) { b.manager.Apply(b.event); },
     [](Bench& b) { b.event = KeyboardEvent(); }},
    {"Apply of a message", [](Bench& b) { b.manager.Apply(b.event); },
     [](Bench& b) { b.event = UiMessage(b.plain->GetId()); }},
    {"CancelDownload", [](Bench& b) { b.manager.CancelDownload(7); }},
    {"EndSaveDialog", [](Bench& b) { b.manager.EndSaveDialog(kLocal, 7); }},
    {"SetApplication", [](Bench& b) { b.manager.SetApplication(nullptr); }},
    {"GetKeychainEngine",
     [](Bench& b) { std::unique_ptr<NSKelCrypto::CKelKeychain>(b.manager.GetKeychainEngine()); }},
    {"SetCryptoMode", [](Bench& b) { b.manager.SetCryptoMode(kPassword, 1); }},
    {"Logout", [](Bench& b) { b.manager.Logout(std::move(b.text)); },
     [](Bench& b) { b.text = kPortal; }},
    {"SendKeyboardAttack", [](Bench& b) { b.manager.SendKeyboardAttack(); }},
    {"CheckKeyboard", [](Bench& b) { b.manager.CheckKeyboard(); }},
    {"GetForceScale", [](Bench& b) { b.manager.GetForceScale(); }},
    {"GetMonitorScaleByIndex",
     [](Bench& b) { b.manager.GetMonitorScaleByIndex(0, nullptr, nullptr); }},
    {"CheckFonts", [](Bench& b) { b.manager.CheckFonts(false); },
     [](Bench& b) { b.manager.m_oSettings.useSystemFonts = false; }},
    {"StartKeyboardChecker", [](Bench& b) { b.manager.StartKeyboardChecker(); }},
    {"StartSpellChecker", [](Bench& b) { b.manager.StartSpellChecker(); }},
    {"SpellCheck", [](Bench& b) { b.manager.SpellCheck(b.editor->GetId(), kPassword, 3); }},
    {"GetMonitorScaleByWindow",
     [](Bench& b) { b.manager.GetMonitorScaleByWindow(nullptr, nullptr, nullptr); }},
    {"Core_GetMonitorRawDpi",
     [](Bench&) {
       unsigned int x = 0, y = 0;
       Core_GetMonitorRawDpi(nullptr, &x, &y);
     }},
    {"Core_GetMonitorRawDpiByIndex",
     [](Bench&) {
       unsigned int x = 0, y = 0;
       Core_GetMonitorRawDpiByIndex(0, &x, &y);
     }},
    {"settings SetUserDataPath",
     [](Bench& b) { b.manager.m_oSettings.SetUserDataPath(std::move(b.text)); },
     [](Bench& b) { b.text = (b.root / "elsewhere").wstring(); }},
    {"OnDestroyWindow", [](Bench& b) { b.manager.OnDestroyWindow(); }},
    {"CloseApplication", [](Bench& b) { b.manager.CloseApplication(); }},
    {"view load", [](Bench& b) { b.plain->load(kDocument); }},
    {"view reload", [](Bench& b) { b.plain->reload(); }},
    {"view resizeEvent", [](Bench& b) { b.plain->resizeEvent(); }},
    {"view Apply", [](Bench& b) { b.plain->Apply(b.event); },
     [](Bench& b) { b.event = KeyboardEvent(); }},
    {"view CreateCefEvent",
     [](Bench& b) { CKelRef<CKelCefMenuEvent>::Adopt(b.plain->CreateCefEvent(1001)); }},
    {"view GetUrl", [](Bench& b) { b.plain->GetUrl(); }},
    {"view GetOriginalUrl", [](Bench& b) { b.plain->GetOriginalUrl(); }},
    {"view GetUrlAsLocal", [](Bench& b) { b.plain->GetUrlAsLocal(); },
     [](Bench& b) {
       b.plain->load(L"https://portal.example/doc.docx<openaslocal>doc.docx</openaslocal>");
     }},
    {"view GetDeviceScale", [](Bench& b) { b.plain->GetDeviceScale(); }},
    {"view GetPrintPageOrientation", [](Bench& b) { b.plain->GetPrintPageOrientation(0); }},
    {"view SetExternalCloud", [](Bench& b) { b.editor->SetExternalCloud(kProvider); }},
    {"view LoadReporter", [](Bench& b) { b.made->LoadReporter(b.reporter); },
     [](Bench& b) {
       b.made.reset(b.manager.CreateCefEditor(&b.madeWidget));
       b.keptReporter.reset(ReporterData(b.editor->GetId()));
       b.reporter = b.keptReporter.get();
     }},
    {"view StartDownload", [](Bench& b) { b.plain->StartDownload(kDocument); }},
    {"editor IsBuilding", [](Bench& b) { b.editor->IsBuilding(); }},
    {"editor CheckCloudCryptoNeedBuild", [](Bench& b) { b.editor->CheckCloudCryptoNeedBuild(); }},
    {"editor OpenRecentFile", [](Bench& b) { b.editor->OpenRecentFile(0); }, RecentTextFile},
    {"editor OpenLocalFile", [](Bench& b) { b.editor->OpenLocalFile(b.text, 69); }, RecentTextFile},
    {"editor CreateLocalFile", [](Bench& b) { b.editor->CreateLocalFile(2, kProvider); }},
    {"editor OpenReporter", [](Bench& b) { b.editor->OpenReporter(b.text); },
     [](Bench& b) { b.text = (b.root / "x").wstring(); }},
    {"editor OpenRecoverFile", [](Bench& b) { b.editor->OpenRecoverFile(0); }, RecoveredDocument},
    {"editor OpenCopyAsRecoverFile",
     [](Bench& b) { b.editor->OpenCopyAsRecoverFile(b.plain->GetId()); }},
    {"editor GetLocalFilePath", [](Bench& b) { b.editor->GetLocalFilePath(); }, OpenedTextFile},
    {"editor GetRecoveryDir", [](Bench& b) { b.editor->GetRecoveryDir(); }, OpenedTextFile},
    {"editor GetFileFormat", [](Bench&) { CCefViewEditor::GetFileFormat(kLocal); }},
};

}  // namespace

// Each call of the table on a fresh manager with its views, while the Nth allocation of the
// process fails, for N swept over the call.
TEST(DeskhubAllocationFailure, NoExceptionLeavesAViewOrManagerCallWhateverAllocationFails) {
  const kel_test::TempFolder scratch("deskhub-allocation-calls");
  std::unique_ptr<Bench> bench;
  for (const Row& row : kRows) {
    const auto fresh = [&] {
      bench.reset();
      bench = std::make_unique<Bench>(scratch.Path());
      if (row.make) row.make(*bench);
    };
    const std::vector<uint64_t> escapes =
        kel_test::EscapesWhileAllocationsFail(fresh, [&] { row.call(*bench); });
    EXPECT_TRUE(escapes.empty()) << row.name << ": std::bad_alloc left at allocation "
                                 << escapes.front() << " and " << escapes.size() - 1 << " more";
  }
  bench.reset();
}
