#include <deskhub/ApplicationManager.h>
#include <deskhub/CefView.h>

#include "docservices/NameInfo.h"
#include "manager/ApplicationManager_p.h"
#include "views/tests/NullWidget.h"

#include <gtest/gtest.h>
#include <kel_test/CostGrowth.h>
#include <kel_test/FileBytes.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>

#include <HeldFile.h>
#include <tessel/File.h>
#include <win/fileapi.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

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
  // The recent list a new manager over the same folder reads.
  std::vector<CRecentFileRecord> RecentsOfTheNextStart() const {
    CKelApplicationManager next;
    next.m_oSettings.SetUserDataPath(root_.wstring());
    next.m_pInternal->LoadRecents();
    return next.m_pInternal->m_arRecents;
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

// White space in a path comes back as it was after a restart, and names the same entry; a
// path XML cannot hold is not written at all rather than written as another file's.
TEST_F(RecentsTest, PathsWithWhiteSpaceComeBackUnchangedAfterARestart) {
  const std::wstring folder = root_.wstring();
  const std::wstring kept[] = {folder + L"/tab\there.docx", folder + L"/line\nbreak.docx",
                               folder + L"/return\rhere.docx", folder + L"/both\r\n\t.docx"};
  const std::wstring control = folder + L"/control\x01.docx";
  CKelApplicationManager_Private& p = *manager_.m_pInternal;
  p.AddRecent(control, 65, L"", L"", L"", 0);
  for (const std::wstring& path : kept) p.AddRecent(path, 65, L"", L"", L"", 0);

  CKelApplicationManager restarted;
  restarted.m_oSettings.SetUserDataPath(root_.wstring());
  CKelApplicationManager_Private& q = *restarted.m_pInternal;
  q.LoadRecents();
  std::vector<std::wstring> read;
  for (const CRecentFileRecord& r : q.m_arRecents) read.push_back(r.path);
  EXPECT_EQ(read, std::vector<std::wstring>(std::rbegin(kept), std::rend(kept)));
  for (const std::wstring& path : kept) q.AddRecent(path, 65, L"", L"", L"", 0);
  EXPECT_EQ(q.m_arRecents.size(), std::size(kept)) << "reopening added a duplicate";
}

// An address, folder or date XML cannot hold is never written altered: the entry stays
// whole in this session's list and is not stored, so no restart opens another document.
TEST_F(RecentsTest, EntriesWhoseTextsXmlCannotHoldAreKeptWholeButNotStored) {
  const std::wstring folder = root_.wstring();
  const struct {
    const wchar_t* name;
    std::wstring url, externalCloud, parent;
  } cases[] = {{L"/url.docx", L"https://p/doc\x01?id=1", L"", L""},
               {L"/parent.docx", L"", L"", L"/shown\x02" L"folder"},
               {L"/cloud.docx", L"https://p/", L"Cl\x1Foud", L""},
               {L"/surrogate.docx", L"https://p/\xD800x", L"", L""}};
  CKelApplicationManager_Private& p = *manager_.m_pInternal;
  p.AddRecent(folder + L"/plain.docx", 65, L"https://p/plain", L"", L"/shown", 0);
  for (const auto& c : cases) p.AddRecent(folder + c.name, 65, c.url, c.externalCloud, c.parent, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.name));
    const auto found = std::find_if(p.m_arRecents.begin(), p.m_arRecents.end(),
                                    [&](const CRecentFileRecord& r) { return r.path == folder + c.name; });
    ASSERT_NE(found, p.m_arRecents.end());
    EXPECT_EQ(found->url, c.url);
    EXPECT_EQ(found->externalCloud, c.externalCloud);
    EXPECT_EQ(found->parent, c.parent);
  }
  const std::vector<CRecentFileRecord> stored = RecentsOfTheNextStart();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].path, folder + L"/plain.docx");
  EXPECT_EQ(stored[0].url, L"https://p/plain");
  EXPECT_EQ(stored[0].parent, L"/shown");
}

// The next change of the list sets the damaged file aside before it writes, whether the
// damage was there at start-up or came after it.
TEST_F(RecentsTest, UnreadableRecentsLeaveTheListEmptyAndAreSetAsideBeforeTheNextWrite) {
  std::ofstream(root_ / "data" / "recents.xml") << "<recents><file path=";
  manager_.m_pInternal->LoadRecents();
  EXPECT_TRUE(manager_.m_pInternal->m_arRecents.empty());
  EXPECT_EQ(Read(root_ / "data" / "recents.xml"), "<recents><file path=");
  manager_.m_pInternal->AddRecent(L"/docs/a.docx", 65, L"", L"", L"", 0);
  EXPECT_EQ(Read(root_ / "data" / "recents.xml.unreadable"), "<recents><file path=");
  std::ofstream(root_ / "data" / "recents.xml") << "<recents><file path=\"/docs/b";
  manager_.m_pInternal->AddRecent(L"/docs/c.docx", 65, L"", L"", L"", 0);
  EXPECT_EQ(Read(root_ / "data" / "recents.xml.unreadable.1"), "<recents><file path=\"/docs/b");
  EXPECT_NE(Read(root_ / "data" / "recents.xml").find("c.docx"), std::string::npos);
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

namespace {

// The name in "kel_name.info" is the file's to give: it may only name a file of its
// own folder, and removing the entry never deletes anything outside the recovery area.
TEST_F(RecentsTest, RecoveryNamesStayInTheirFolder) {
  const struct {
    const char* folder;
    const char* name;
    const wchar_t* listed;  // the file name the entry's path ends in
  } cases[] = {
      {"up", "../../outside.docx", L"/outside.docx"},
      {"deep", "sub/dir/inner.docx", L"/inner.docx"},
      {"dots", "..", L"/"},
  };
  for (const auto& c : cases) {
    fs::create_directories(Recover(c.folder) / "changes");
    std::ofstream(Recover(c.folder) / "changes" / "changes0.json") << "[]";
    std::ofstream(Recover(c.folder) / "Editor.bin") << "DOCY;v10;";
    std::ofstream(Recover(c.folder) / "kel_name.info")
        << "<info name=\"" << c.name << "\" type=\"65\"/>";
  }
  std::ofstream(root_ / "data" / "keep.txt") << "kept";
  CKelApplicationManager_Private& p = *manager_.m_pInternal;
  p.LoadRecovers();
  ASSERT_EQ(p.m_arRecovers.size(), 3u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const auto found = std::find_if(p.m_arRecovers.begin(), p.m_arRecovers.end(),
                                    [&](const CRecentFileRecord& r) {
                                      return r.path == Recover(c.folder).wstring() + c.listed;
                                    });
    EXPECT_NE(found, p.m_arRecovers.end());
  }
  p.RemoveAllRecovers();
  EXPECT_TRUE(p.m_arRecovers.empty());
  EXPECT_TRUE(fs::exists(root_ / "data" / "keep.txt"));
  EXPECT_TRUE(fs::exists(root_ / "data" / "recover"));
  for (const auto& c : cases) EXPECT_FALSE(fs::exists(Recover(c.folder))) << c.folder;
}

// A folder whose "rec.lock" an editor of another running instance holds is in use,
// whichever way the page asks to remove it.
TEST_F(RecentsTest, RemovingRecoveredEntriesSparesFoldersInUse) {
  MakeRecovery("mine", "DOCY;v10;");
  MakeRecovery("theirs", "DOCY;v10;");
  CKelApplicationManager_Private& p = *manager_.m_pInternal;
  p.LoadRecovers();
  ASSERT_EQ(p.m_arRecovers.size(), 2u);
  std::ofstream(Recover("theirs") / "rec.lock") << "lock";
  KelFileHeldByOtherProcess held((Recover("theirs") / "rec.lock").wstring(),
                                 GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
  ASSERT_TRUE(held.held());
  EXPECT_TRUE(IsRecoveryFolderInUse(Recover("theirs").wstring()));
  EXPECT_FALSE(IsRecoveryFolderInUse(Recover("mine").wstring()));

  const int theirs = p.m_arRecovers[0].path.find(L"theirs") != std::wstring::npos ? 0 : 1;
  p.RemoveRecover(theirs, true);
  EXPECT_TRUE(fs::exists(Recover("theirs") / "Editor.bin"));
  ASSERT_EQ(p.m_arRecovers.size(), 1u);
  EXPECT_EQ(p.m_arRecovers[0].id, 0);
  p.m_arRecovers[0].path = Recover("theirs").wstring() + L"/doc.docx";
  p.RemoveAllRecovers();
  EXPECT_TRUE(fs::exists(Recover("theirs") / "Editor.bin"));
}

TEST_F(RecentsTest, AddingMovesToTheFrontAndRenumbers) {
  CKelApplicationManager_Private& p = *manager_.m_pInternal;
  EXPECT_EQ(p.GetRecentsJson(), L"[]");
  const struct {
    const wchar_t* path;
    const wchar_t* url;
    std::vector<std::wstring> after;  // paths in list order
  } steps[] = {
      {L"/d/a.docx", L"", {L"/d/a.docx"}},
      {L"/d/b.docx", L"", {L"/d/b.docx", L"/d/a.docx"}},
      {L"https://p/c.docx", L"https://p/c", {L"https://p/c.docx", L"/d/b.docx", L"/d/a.docx"}},
      {L"/d/a.docx", L"", {L"/d/a.docx", L"https://p/c.docx", L"/d/b.docx"}},
      // The same cloud document under another path replaces its entry.
      {L"https://p/renamed.docx", L"https://p/c",
       {L"https://p/renamed.docx", L"/d/a.docx", L"/d/b.docx"}},
  };
  for (const auto& step : steps) {
    p.AddRecent(step.path, 65, step.url, L"", L"", 0);
    std::vector<std::wstring> paths;
    for (size_t i = 0; i < p.m_arRecents.size(); ++i) {
      paths.push_back(p.m_arRecents[i].path);
      EXPECT_EQ(p.m_arRecents[i].id, static_cast<int>(i));
    }
    EXPECT_EQ(paths, step.after);
  }
  EXPECT_EQ(p.m_arRecents[0].date.size(), 16u);  // "dd.mm.yyyy hh:mm"
  p.RemoveAllRecents();
  EXPECT_EQ(p.GetRecentsJson(), L"[]");
}

// Two instances over one user folder add recent files at once: after every change the file is
// a whole list (one instance's, as it stood at its last write), never a mixture, and the last
// writer's list is what the next start reads.
TEST_F(RecentsTest, TwoInstancesAddingAtOnceLeaveOneWholeList) {
  const auto adder = [&](char letter) {
    return [&, letter] {
      CKelApplicationManager manager;
      manager.m_oSettings.SetUserDataPath(root_.wstring());
      CKelApplicationManager_Private& p = *manager.m_pInternal;
      p.LoadRecents();
      for (int i = 0; i < 60; ++i)
        p.AddRecent(std::wstring(L"/") + wchar_t(letter) + L"/doc" + std::to_wstring(i) + L".docx",
                    65, L"", L"", L"", 0);
      std::ofstream list(root_ / (std::string("list-") + letter));
      for (const CRecentFileRecord& r : p.m_arRecents)
        list << NSFile::CUtf8Converter::GetUtf8StringFromUnicode(r.path) << "\n";
      return 0;
    };
  };
  ASSERT_EQ(kel_test::RunCallsInChildrenAtOnce({adder('a'), adder('b')}), (std::vector<int>{0, 0}));
  const std::string recents = (root_ / "data" / "recents.xml").string();
  EXPECT_EQ(std::system((std::string(XMLLINT) + " --noout " + recents).c_str()), 0);
  std::string next;
  for (const CRecentFileRecord& r : RecentsOfTheNextStart())
    next += NSFile::CUtf8Converter::GetUtf8StringFromUnicode(r.path) + "\n";
  const std::string a = Read(root_ / "list-a"), b = Read(root_ / "list-b");
  EXPECT_TRUE(next == a || next == b) << next;
}

TEST_F(RecentsTest, ALocalRecentKeepsThePlatformsPathAndOpensAgain) {
  fs::create_directories(root_ / "x");
  const fs::path doc = root_ / "x" / "hello.txt";  // a format found without a converter
  std::ofstream(doc) << "hello";
  CKelApplicationManager_Private& p = *manager_.m_pInternal;
  p.AddRecent(doc.wstring(), 69, L"", L"", L"", 0);
  ASSERT_EQ(p.m_arRecents.size(), 1u);
  EXPECT_EQ(p.m_arRecents[0].path, doc.wstring());
  const std::wstring json = p.GetRecentsJson();
  EXPECT_NE(json.find(L"\"parent\":\"" + (root_ / "x").wstring() + L"\""), std::wstring::npos);
  kel_test::NullWidget widget;
  std::unique_ptr<CCefViewEditor> editor(manager_.CreateCefEditor(&widget));
  manager_.m_oSettings.converterPath = (root_ / "converter").wstring();
  EXPECT_TRUE(editor->OpenRecentFile(0));
  EXPECT_EQ(manager_.GetViewByRecentId(0), editor.get());
}

TEST_F(RecentsTest, AViewIsFoundByTheRecentEntryItShows) {
  fs::path doc = root_ / "shown.docx";
  std::ofstream(doc) << "x";
  CKelApplicationManager_Private& p = *manager_.m_pInternal;
  p.AddRecent(doc.wstring(), 65, L"", L"", L"", 0);
  kel_test::NullWidget widget;
  std::unique_ptr<CCefViewEditor> other(manager_.CreateCefEditor(&widget));
  std::unique_ptr<CCefViewEditor> editor(manager_.CreateCefEditor(&widget));
  manager_.m_oSettings.converterPath = (root_ / "converter").wstring();
  editor->OpenLocalFile(doc.wstring(), 65);
  EXPECT_EQ(manager_.GetViewByRecentId(0), editor.get());
  EXPECT_EQ(manager_.GetViewByRecentId(5), nullptr);
}

}  // namespace

namespace {

// A document whose name holds white space, quotes or markup is listed for recovery under
// its own file's name: "kel_name.info" keeps the name as an XML reader reads it back.
TEST_F(RecentsTest, RecoveryNamesWithWhiteSpaceAndMarkupNameTheirOwnFile) {
  const std::wstring names[] = {L"line\nbreak.docx", L"return\rhere.docx", L"tab\there.docx",
                                L"both\r\n\t.docx", L"\"quoted\" & <marked>.docx"};
  int n = 0;
  for (const std::wstring& name : names) {
    const fs::path folder = Recover("n" + std::to_string(n++));
    fs::create_directories(folder / "changes");
    std::ofstream(folder / "changes" / "changes0.json") << "[]";
    std::ofstream(folder / "Editor.bin") << "DOCY;v10;";
    ASSERT_TRUE(NSNameInfo::Write(folder.wstring(), 65, name));
  }
  CKelApplicationManager_Private& p = *manager_.m_pInternal;
  p.LoadRecovers();
  std::vector<std::wstring> listed, expected;
  for (const CRecentFileRecord& r : p.m_arRecovers) listed.push_back(r.path);
  for (int i = 0; i < n; ++i)
    expected.push_back(Recover("n" + std::to_string(i)).wstring() + L"/" + names[i]);
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

// The list file is outside text: many tiny entries, and an entry whose texts are long runs of
// what escaping or the shown folder changes, are read, written and listed in linear time.
TEST_F(RecentsTest, ReadingWritingAndListingCostLinearTimeAndMemory) {
  const fs::path file = root_ / "data" / "recents.xml";
  const auto writeList = [&](const std::string& entries) {
    std::ofstream(file, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?><recents>" << entries << "</recents>";
  };
  const auto manyEntries = [&](size_t n) {
    std::string entries;
    for (size_t i = 0; i < n; ++i) entries += "<file path=\"/p" + std::to_string(i) + "\" type=\"1\"/>";
    writeList(entries);
  };
  const auto longEntry = [&](size_t n) {
    const std::string text = kel_test::Repeated(std::string("/a/..//&amp;&lt;&#10;"), n);
    writeList("<file path=\"" + text + "\" url=\"" + text + "\" parent=\"" + text + "\"/>");
  };
  CKelApplicationManager_Private& core = *manager_.m_pInternal;
  const std::pair<std::string, std::function<void(size_t)>> shapes[] = {
      {"many entries", manyEntries}, {"long texts", longEntry}};
  std::vector<std::string> names;  // the rows keep pointers to them
  names.reserve(4);
  std::vector<kel_test::CostRow> rows;
  for (const auto& shape : shapes) {
    names.push_back("read, " + shape.first);
    rows.push_back({names.back().c_str(), [&](size_t n) {
                      shape.second(n);
                      return [&] { core.LoadRecents(); };
                    }, 1 << 8, 1 << 18, true});
    names.push_back("list, " + shape.first);
    rows.push_back({names.back().c_str(), [&](size_t n) {
                      shape.second(n);
                      core.LoadRecents();
                      return [&] { core.GetRecentsJson(); };
                    }, 1 << 8, 1 << 18, true});
  }
  kel_test::ExpectLinearGrowth(rows);
}

// The write table's row of "data/recents.xml". Adding a recent answers nothing: the row judges
// it by what the file holds, which must be the whole new list or the old file.
TEST(RecentsWrites, RecentsAreWholeOrNothing) {
  std::string old = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><recents>";
  for (int i = 0; i < 300; ++i)
    old += "<file path=\"/docs/old" + std::to_string(i) +
           ".docx\" type=\"65\" date=\"2026-01-01\" url=\"\" parent=\"/docs\" />";
  old += "</recents>";
  kel_test::SWriteCase c;
  c.name = "recents.xml";
  c.folderName = "data";
  c.original = old;
  // A file that cannot be read (a FIFO) is set aside before the next write, by design.
  c.mayLeave = {"recents.xml.unreadable"};
  c.isNew = [](const std::string& bytes) {
    return bytes.find("path=\"/docs/new.docx\"") != std::string::npos && bytes.size() > 10 &&
           bytes.compare(bytes.size() - 10, 10, "</recents>") == 0;
  };
  c.write = [&](const std::string& target) {
    CKelApplicationManager manager;
    manager.m_oSettings.SetUserDataPath(fs::path(target).parent_path().parent_path().wstring());
    manager.m_pInternal->LoadRecents();
    manager.m_pInternal->AddRecent(L"/docs/new.docx", 65, L"", L"", L"", 0);
    return fs::is_regular_file(target) && c.isNew(kel_test::ReadBytes(target));
  };
  kel_test::ExpectWholeOrNothing(c, kel_test::FixedNameWriteFaults());
}

}  // namespace
