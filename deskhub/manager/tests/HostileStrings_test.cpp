// The shared hostile strings through the user's settings and the recent list: each written
// as a value (and as a key, where the file allows one) is read back by a fresh reader
// unchanged, or was refused and is absent; the files stay readable.
#include <deskhub/ApplicationManager.h>

#include "manager/ApplicationCEF_p.h"
#include "manager/ApplicationManager_p.h"
#include "manager/UserSettings_p.h"

#include <gtest/gtest.h>
#include <kel_test/HostileStrings.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <tessel/File.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class HostileStringsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(scratch_.Path() / "data" / "recover");
    manager_.m_oSettings.SetUserDataPath(scratch_.Path().wstring());
  }
  // What a fresh manager over the same folder reads.
  std::unique_ptr<CKelApplicationManager> Fresh() const {
    auto next = std::make_unique<CKelApplicationManager>();
    next->m_oSettings.SetUserDataPath(scratch_.Path().wstring());
    return next;
  }

  kel_test::TempFolder scratch_{"kel-hostile"};
  CKelApplicationManager manager_;
};

// Read back: the text (a lone surrogate as U+FFFD), or nothing when it was refused.
void ExpectWholeOrAbsent(const std::wstring& read, const std::wstring& written) {
  if (!read.empty()) {
    EXPECT_EQ(read, kel_test::WithSurrogatesReplaced(written));
  }
}

std::wstring Wide(const std::string& utf8) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(utf8);
}

TEST_F(HostileStringsFiles, SettingsValuesAndKeysReadBackAsSetOrAbsent) {
  const auto& rows = kel_test::HostileStrings();
  std::unique_ptr<CUserSettings> settings(manager_.GetUserSettings());
  for (size_t i = 0; i < rows.size(); ++i) {
    settings->Set(L"value" + std::to_wstring(i), rows[i].text);
    settings->Set(rows[i].text, L"v");
    // The core's settings come in as "--name=value" arguments.
    manager_.m_pInternal->SetCommandLineParameter(
        "--core" + std::to_string(i),
        NSFile::CUtf8Converter::GetUtf8StringFromUnicode(rows[i].text));
  }
  manager_.m_pInternal->SaveUserSettings();
  const auto next = Fresh();
  std::unique_ptr<CUserSettings> read(next->GetUserSettings());
  next->m_pInternal->LoadUserSettings();
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    ExpectWholeOrAbsent(read->Get(L"value" + std::to_wstring(i)), rows[i].text);
    const std::wstring key = read->Get(rows[i].text);
    if (!key.empty()) {
      EXPECT_EQ(key, L"v");
    }
    ExpectWholeOrAbsent(Wide(next->m_pInternal->m_mapSettings["core" + std::to_string(i)]),
                        rows[i].text);
  }
}

TEST_F(HostileStringsFiles, RecentEntriesReadBackAsListedOrAbsent) {
  const auto& rows = kel_test::HostileStrings();
  for (size_t i = 0; i < rows.size(); ++i) {
    CRecentFileRecord r;
    r.path = L"/doc" + std::to_wstring(i) + L"/" + rows[i].text;
    r.date = rows[i].text;
    r.url = rows[i].text;
    r.externalCloud = rows[i].text;
    r.parent = rows[i].text;
    manager_.m_pInternal->m_arRecents.push_back(r);
  }
  manager_.m_pInternal->SaveRecents(false);
  const auto next = Fresh();
  next->m_pInternal->LoadRecents();
  std::map<std::wstring, CRecentFileRecord> read;
  for (const CRecentFileRecord& r : next->m_pInternal->m_arRecents) read[r.path] = r;
  size_t found = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    const std::wstring path = L"/doc" + std::to_wstring(i) + L"/" + rows[i].text;
    const auto at = read.find(kel_test::WithSurrogatesReplaced(path));
    if (at == read.end()) continue;  // refused: kept in the session only
    ++found;
    for (const std::wstring* field :
         {&at->second.date, &at->second.url, &at->second.externalCloud, &at->second.parent})
      EXPECT_EQ(*field, kel_test::WithSurrogatesReplaced(rows[i].text));
  }
  // Every entry that was read back is one of those written.
  EXPECT_EQ(found, read.size());
  EXPECT_GE(found, rows.size() - 2);
}

// The variables the core sets for the converter and the other programs it starts (the
// product's names, the settings' variables): a child process reads each value as set, or
// the variable is refused and left unset; a lone surrogate arrives as U+FFFD.
TEST(HostileStringsEnvironment, AChildReadsEachVariableAsSetOrRefused) {
  const char* const name = "KEL_HOSTILE_VARIABLE";
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    unsetenv(name);
    SetEnvironmentVariableUtf8(name, row.text);
    const kel_test::CommandResult read = kel_test::RunCommand(
        "/usr/bin/python3 -c 'import os; v = os.environb.get(b\"KEL_HOSTILE_VARIABLE\"); "
        "print(\"unset\" if v is None else \"\".join(\"%x \" % ord(c) for c in "
        "v.decode(\"utf-8\", \"surrogateescape\")))'");
    ASSERT_EQ(read.exitCode, 0) << read.output;
    if (read.output != "unset\n")
      EXPECT_EQ(read.output,
                kel_test::HexCodePoints(kel_test::WithSurrogatesReplaced(row.text)) + "\n");
  }
  unsetenv(name);
  // A name holding a NUL would set another variable.
  unsetenv("KEL_HOSTILE");
  SetEnvironmentVariableUtf8(std::string("KEL_HOSTILE\0B", 13), std::wstring(L"x"));
  EXPECT_EQ(getenv("KEL_HOSTILE"), nullptr);
}

}  // namespace
