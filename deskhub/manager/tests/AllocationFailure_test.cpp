// The application manager's interface when memory runs out: a manager over a scratch data
// folder has its settings set, read, saved and read back, its file kinds, templates, start-up
// properties and local-file list asked, while the Nth allocation of the process fails, for N
// swept over the whole run. No exception may leave the library; each call answers as it may.
#include <deskhub/ApplicationManager.h>

#include <gtest/gtest.h>
#include <kel_test/FailingAllocations.h>
#include <kel_test/TempFolder.h>

#include <filesystem>
#include <memory>
#include <string>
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
