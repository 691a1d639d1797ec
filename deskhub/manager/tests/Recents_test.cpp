#include <deskhub/ApplicationManager.h>

#include "manager/ApplicationManager_p.h"

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include <HeldFile.h>
#include <win/fileapi.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class RecentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.Path();
    fs::create_directories(root_ / "data" / "recover");
    manager_.m_oSettings.SetUserDataPath(root_.wstring());
  }

  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path Recover(const std::string& name) { return root_ / "data" / "recover" / name; }
  void MakeRecovery(const std::string& name, const std::string& editorBin) {
    fs::create_directories(Recover(name) / "changes");
    std::ofstream(Recover(name) / "changes" / "changes0.json") << "[]";
    std::ofstream(Recover(name) / "Editor.bin") << editorBin;
    std::ofstream(Recover(name) / "kel_name.info")
        << "<info name=\"doc " << name << ".pptx\" type=\"129\"/>";
  }

  kel_test::TempFolder scratch_{"kel-recents"};
  fs::path root_;
  CKelApplicationManager manager_;
};

TEST_F(RecentsTest, DuplicatePathsAreDroppedAndTheFileIsRewritten) {
  fs::path doc = root_ / "a&b.docx";
  std::ofstream(doc) << "x";
  std::ofstream(root_ / "data" / "recents.xml")
      << "<?xml version=\"1.0\"?><recents><file path=\"" << root_.string()
      << "/a&amp;b.docx\" type=\"65\" date=\"01.02.2026 10:00\"/><file path=\"" << root_.string()
      << "/a&amp;b.docx\" type=\"1\"/><file path=\"/x/y.xlsx\" type=\"257\" url=\"https://p/\" "
         "externalcloud=\"Cloud\" crypted=\"1\"/></recents>";
  CKelApplicationManager_Private& p = *manager_.m_pInternal;
  p.LoadRecents();
  ASSERT_EQ(p.m_arRecents.size(), 2u);
  EXPECT_EQ(p.m_arRecents[0].id, 0);
  EXPECT_EQ(p.m_arRecents[1].id, 2);
  EXPECT_TRUE(p.m_arRecents[1].crypted);

  std::string text = Read(root_ / "data" / "recents.xml");
  std::string folder = root_.string();
  EXPECT_EQ(text, "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"utf-8\"?><recents><file path=\"" +
                      folder +
                      "/a&amp;b.docx\" type=\"65\" date=\"01.02.2026 10:00\" url=\"\" parent=\"" +
                      folder +
                      "\" /><file path=\"/x/y.xlsx\" type=\"257\" date=\"\" url=\"https://p/\" "
                      "externalcloud=\"Cloud\" parent=\"\" crypted=\"1\" /></recents>");
  EXPECT_EQ(p.GetRecentsJson(),
            L"[{\"id\":0,\"type\":65,\"crypted\":0,\"path\":\"" + root_.wstring() +
                L"/a&b.docx\",\"modifyed\":\"01.02.2026 10:00\",\"parent\":\"" +
                root_.wstring() +
                L"\"},{\"id\":2,\"type\":257,\"crypted\":1,\"path\":\"/x/y.xlsx\","
                L"\"modifyed\":\"\",\"parent\":\"\"}]");
}

TEST_F(RecentsTest, UnreadableRecentsLeaveTheListEmptyAndTheFileAlone) {
  std::ofstream(root_ / "data" / "recents.xml") << "<recents><file path=";
  manager_.m_pInternal->LoadRecents();
  EXPECT_TRUE(manager_.m_pInternal->m_arRecents.empty());
  EXPECT_EQ(Read(root_ / "data" / "recents.xml"), "<recents><file path=");
}

TEST_F(RecentsTest, RecoveryFoldersAreListedKeptOrDeleted) {
  MakeRecovery("a", "PPTY;v10;...");
  MakeRecovery("b", "XXXX;other");
  fs::create_directories(Recover("c"));  // no changes: deleted
  fs::create_directories(Recover("d"));  // no changes but held by another process: kept
  std::ofstream(Recover("d") / "rec.lock") << "";
  MakeRecovery("e", "PPTY");  // "Editor.bin" of only 4 bytes: neither listed nor deleted

  {
    KelFileHeldByOtherProcess held((Recover("d") / "rec.lock").wstring(),
                                   GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_TRUE(held.held());
    manager_.m_pInternal->LoadRecovers();
  }

  const auto& list = manager_.m_pInternal->m_arRecovers;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].path, Recover("a").wstring() + L"/doc a.pptx");
  EXPECT_EQ(list[0].type, 129);
  EXPECT_EQ(list[0].viewOnly, 0);
  EXPECT_EQ(list[1].id, 1);
  EXPECT_EQ(list[1].viewOnly, 1);
  EXPECT_FALSE(fs::exists(Recover("c")));
  EXPECT_TRUE(fs::exists(Recover("d")));
  EXPECT_TRUE(fs::exists(Recover("e")));
}

}  // namespace
