/*
 * Checks the folder functions on real folders: listing, creating, copying and deleting, with
 * symbolic links, backslashes in names, missing parents and competing threads. Each test builds
 * its tree in a scratch folder and compares the answers with what the file system then holds. The
 * last two tests make the calls in a child process under write limits, so that the limits do not
 * bind the test itself, and inspect the folder from the parent afterwards.
 */
#include <tessel/Directory.h>

#include <tessel/File.h>
#include <tessel/TemporaryFile.h>

#include <gtest/gtest.h>
#include <kel_test/WriteFaults.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ScratchFolder.h"

namespace {

TEST(Directory, ListingsAreSortedFullPathsWhateverTheCreationOrder) {
  ScratchFolder folder;
  for (const char* name :
       {"zeta.txt", "Alpha.txt", "beta.txt", "sub2/z.txt", "sub1/a.txt", "sub1/deep/b.txt"})
    folder.Write(name, "x");
  std::filesystem::create_directory(folder.path() + "/empty");

  // The order is by character code, so the capital of "Alpha.txt" comes first; files in subfolders
  // stay out of a listing that is not recursive.
  EXPECT_EQ(NSDirectory::GetFiles(folder.wide()),
            (std::vector<std::wstring>{folder.wide("Alpha.txt"), folder.wide("beta.txt"),
                                       folder.wide("zeta.txt")}));
  EXPECT_EQ(
      NSDirectory::GetDirectories(folder.wide()),
      (std::vector<std::wstring>{folder.wide("empty"), folder.wide("sub1"), folder.wide("sub2")}));
  // The trailing slash must not turn up doubled in the results. Files of all levels are sorted
  // together by full path, so those under sub1 and sub2 come before "zeta.txt".
  EXPECT_EQ(NSDirectory::GetFiles(folder.wide() + L"/", true),
            (std::vector<std::wstring>{folder.wide("Alpha.txt"), folder.wide("beta.txt"),
                                       folder.wide("sub1/a.txt"), folder.wide("sub1/deep/b.txt"),
                                       folder.wide("sub2/z.txt"), folder.wide("zeta.txt")}));
}

TEST(Directory, RecursiveListingDoesNotFollowFolderLinks) {
  ScratchFolder folder;
  folder.Write("real/f.txt", "x");
  // The link points back at the scratch folder, so following it would list real/f.txt again as
  // real/loop/real/f.txt, and so on down.
  std::filesystem::create_directory_symlink(folder.path(), folder.path() + "/real/loop");
  EXPECT_EQ(NSDirectory::GetFiles(folder.wide(), true),
            std::vector<std::wstring>{folder.wide("real/f.txt")});
}

// A backslash is a character of a Linux name: a listing names each file itself, never
// one its name would spell with '\\' taken for '/'.
TEST(Directory, ListingsKeepBackslashesOfNames) {
  ScratchFolder folder;
  folder.Write("\\x.txt", "x");
  folder.Write("b\\/\\c.txt", "x");
  // The decoy is what "\x.txt" would lead to if its backslash were read as a separator; with it
  // there, such a mistake would name an existing file.
  folder.Write("x.txt", "decoy");
  EXPECT_EQ(NSDirectory::GetFiles(folder.wide(), true),
            (std::vector<std::wstring>{folder.wide("\\x.txt"), folder.wide("b\\/\\c.txt"),
                                       folder.wide("x.txt")}));
}

TEST(Directory, AFolderNameEndingInABackslashIsMadeAsNamed) {
  ScratchFolder folder;
  EXPECT_TRUE(NSDirectory::CreateDirectories(folder.wide("a\\")));
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() + "/a\\"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/a"));
}

TEST(Directory, MissingFolderListsNothing) {
  EXPECT_TRUE(NSDirectory::GetFiles(L"/nonexistent/tessel/folder", true).empty());
  // An empty path lists nothing, rather than standing for the current folder.
  EXPECT_TRUE(NSDirectory::GetDirectories(L"").empty());
}

TEST(Directory, CreatesCopiesAndDeletesWithContents) {
  ScratchFolder folder;
  EXPECT_FALSE(NSDirectory::CreateDirectory(folder.wide("a/b")));  // one level only
  EXPECT_TRUE(NSDirectory::CreateDirectories(folder.wide("a/b/c")));
  // A folder that is already there counts as success here, unlike with CreateNewDirectory.
  EXPECT_TRUE(NSDirectory::CreateDirectory(folder.wide("a/b/c")));  // already there
  folder.Write("a/b/c/file.txt", "content");
  folder.Write("a/top.txt", "top");

  // The target exists beforehand with an older top.txt, so the copy has to merge into the folder
  // and replace the file.
  folder.Write("copy/top.txt", "old");
  EXPECT_TRUE(NSDirectory::CopyDirectory(folder.wide("a"), folder.wide("copy")));
  EXPECT_EQ(folder.Read("copy/b/c/file.txt"), "content");
  EXPECT_EQ(folder.Read("copy/top.txt"), "top");

  // With false the folder is emptied but stays; the default, used for "copy" below, removes the
  // folder as well.
  EXPECT_TRUE(NSDirectory::DeleteDirectory(folder.wide("a"), false));
  EXPECT_TRUE(NSDirectory::Exists(folder.wide("a")));
  EXPECT_TRUE(NSDirectory::GetFiles(folder.wide("a"), true).empty());
  EXPECT_TRUE(NSDirectory::DeleteDirectory(folder.wide("copy")));
  EXPECT_FALSE(NSDirectory::Exists(folder.wide("copy")));
}

// Creating must be one atomic step: if a caller first looked and then created, several of the
// eight threads could believe they had made the folder.
TEST(Directory, NewFolderIsMadeByExactlyOneOfManyCallers) {
  ScratchFolder folder;
  std::atomic<int> made{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i)
    callers.emplace_back([&] { made += NSDirectory::CreateNewDirectory(folder.wide("x")) ? 1 : 0; });
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(made.load(), 1);
  EXPECT_FALSE(NSDirectory::CreateNewDirectory(folder.wide("missing/x")));
  std::filesystem::create_directory_symlink(folder.path() + "/x", folder.path() + "/link");
  // A link to an existing folder occupies the name, so nothing new is made and the answer is
  // false.
  EXPECT_FALSE(NSDirectory::CreateNewDirectory(folder.wide("link")));
}

TEST(Directory, DeletingDoesNotFollowLinksOutOfTheFolder) {
  ScratchFolder folder;
  folder.Write("keep/precious.txt", "keep");
  folder.Write("gone/x.txt", "x");
  std::filesystem::create_directory_symlink(folder.path() + "/keep", folder.path() + "/gone/link");
  // The link itself goes with the folder, while the folder it points to keeps its file.
  EXPECT_TRUE(NSDirectory::DeleteDirectory(folder.wide("gone")));
  EXPECT_EQ(folder.Read("keep/precious.txt"), "keep");
}

TEST(Directory, UniqueFoldersAreDistinctAndInsideTheParent) {
  ScratchFolder folder;
  std::set<std::wstring> made;
  for (int i = 0; i < 20; ++i) {
    const std::wstring path = NSDirectory::CreateDirectoryWithUniqueName(folder.wide());
    ASSERT_FALSE(path.empty());
    // rfind with position 0 tests for a prefix: the new path must begin with the parent and a
    // slash.
    EXPECT_EQ(path.rfind(folder.wide() + L"/", 0), 0u);
    EXPECT_TRUE(NSDirectory::Exists(path));
    made.insert(path);
  }
  EXPECT_EQ(made.size(), 20u);
  EXPECT_TRUE(NSDirectory::CreateDirectoryWithUniqueName(L"/nonexistent/parent").empty());
}

// The folder functions and temporary files under the write faults: in a folder the process
// cannot write, or with a file-size limit a copy cannot stay under, each answers failure (false,
// or an empty name) and leaves the read-only folder's content as it was; a deletion removes
// what it may below it and answers false.
TEST(Directory, MakingCopyingAndDeletingAnswerFailureUnderTheWriteFaults) {
  struct Row {
    const char* name;
    long long fileSizeLimit;  // -1: none, the folder "locked" is read-only instead
    // Returns true when the call reported failure, so each row turns its function's own answer
    // (false, or an empty name) into the same sign.
    std::function<bool(const ScratchFolder&)> fails;
  };
  const Row rows[] = {
      {"CreateDirectory", -1,
       [](const ScratchFolder& f) { return !NSDirectory::CreateDirectory(f.wide("locked/new")); }},
      {"CreateNewDirectory", -1,
       [](const ScratchFolder& f) {
         return !NSDirectory::CreateNewDirectory(f.wide("locked/new"));
       }},
      {"CreateDirectories", -1,
       [](const ScratchFolder& f) {
         return !NSDirectory::CreateDirectories(f.wide("locked/a/b"));
       }},
      {"CreateDirectoryWithUniqueName", -1,
       [](const ScratchFolder& f) {
         return NSDirectory::CreateDirectoryWithUniqueName(f.wide("locked")).empty();
       }},
      {"DeleteDirectory", -1,
       [](const ScratchFolder& f) {
         // The file in inner can be removed, but inner's own entry belongs to the read-only
         // folder, so the deletion cannot complete.
         return !NSDirectory::DeleteDirectory(f.wide("locked/inner"));
       }},
      {"CopyDirectory into a read-only folder", -1,
       [](const ScratchFolder& f) {
         return !NSDirectory::CopyDirectory(f.wide("source"), f.wide("locked/copy"));
       }},
      {"CopyDirectory on a full disk", 4096,
       [](const ScratchFolder& f) {
         return !NSDirectory::CopyDirectory(f.wide("source"), f.wide("copy"));
       }},
      {"CreateTempFileWithUniqueName", -1,
       [](const ScratchFolder& f) {
         return NSFile::CFileBinary::CreateTempFileWithUniqueName(f.wide("locked"), L"T").empty();
       }},
      {"OpenTempFile", -1,
       [](const ScratchFolder& f) {
         std::wstring path;
         FILE* file = nullptr;
         const std::wstring folder = f.wide("locked");
         const bool opened =
             NSFile::CFileBinary::OpenTempFile(&path, &file, L"wb", L".tmp", folder.c_str());
         // Closes a file that was opened against expectation, before the row reports it.
         if (file) std::fclose(file);
         return !opened;
       }},
      {"CTemporaryFile", -1,
       [](const ScratchFolder& f) {
         return NSFile::CTemporaryFile(L"T", f.wide("locked")).Path().empty();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const bool deletes = std::string(row.name) == "DeleteDirectory";
    ScratchFolder folder;
    // 20000 bytes are well over the 4096-byte limit of the full-disk row, so that copy cannot be
    // completed.
    folder.Write("source/big.bin", std::string(20000, 'b'));
    folder.Write("locked/inner/kept.txt", "kept");
    // Read and execute let the folder be listed and entered; without write, no entry in it can be
    // made or removed.
    std::filesystem::permissions(folder.path() + "/locked", std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::owner_exec);
    const auto before = kel_test::FolderSnapshot(folder.path() + "/locked");
    kel_test::SChildLimits limits;
    limits.fileSizeLimit = row.fileSizeLimit;
    // Asked for just in the rows that rest on the read-only folder; the row with a size limit
    // fails by that limit alone.
    limits.obeyFolderPermissions = row.fileSizeLimit < 0;
    // The child answers 0 when the function reported its failure, and 1 when it claimed success.
    EXPECT_EQ(kel_test::RunCallInChild([&] { return row.fails(folder) ? 0 : 1; }, limits), 0)
        << "answered success";
    // Deleting may take kept.txt out of inner, so that row is excused from the comparison; the
    // inner folder itself must survive in all rows.
    if (!deletes) EXPECT_EQ(kel_test::FolderSnapshot(folder.path() + "/locked"), before);
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/locked/inner"));
    // Write permission comes back before the scratch folder goes out of scope, so that what lies
    // in "locked" can be removed.
    std::filesystem::permissions(folder.path() + "/locked", std::filesystem::perms::owner_all);
  }
}

// Copying a folder over another on a full disk: each file of the target holds its old bytes or
// the whole new ones, never a cut copy; the answer is false when not every file was copied.
TEST(Directory, CopyOverAFolderLeavesNoFileCut) {
  std::string large;
  // The i / 509 term shifts the pattern as it goes, so the 68608 bytes do not simply repeat every
  // 256 and a misplaced piece would show.
  for (int i = 0; i < 67 * 1024; ++i) large += static_cast<char>((i * 13 + i / 509) & 0xFF);
  const std::map<std::string, std::string> source = {
      {"large.bin", large}, {"sub/small.txt", "small and new"}, {"top.txt", "top, new"}};
  // top.txt is missing from the old folder on purpose: two files test replacement, and one tests a
  // name that is new to the target.
  const std::map<std::string, std::string> old = {{"large.bin", "the old large file"},
                                                  {"sub/small.txt", "small and old"}};
  // At 0 no file can receive a byte; 4096 and 20000 leave room for the two small files but not for
  // the large one; -1 sets no limit.
  for (const long long limit : {0LL, 4096LL, 20000LL, -1LL}) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    ScratchFolder folder;
    for (const auto& [name, bytes] : source) folder.Write("from/" + name, bytes);
    for (const auto& [name, bytes] : old) folder.Write("to/" + name, bytes);
    kel_test::SChildLimits limits;
    limits.fileSizeLimit = limit;
    const int answer = kel_test::RunCallInChild(
        [&] { return NSDirectory::CopyDirectory(folder.wide("from"), folder.wide("to")) ? 1 : 0; },
        limits);
    // The lambda returns 0 or 1, so another value means that the call did not come to its end in
    // the child.
    ASSERT_TRUE(answer == 0 || answer == 1) << answer;
    bool allNew = true;
    for (const auto& [name, bytes] : source) {
      const std::string found = folder.Read("to/" + name);
      const auto before = old.find(name);
      const bool isOld = before != old.end() && found == before->second;
      // A file absent from both the old folder and the result is acceptable: its copy failed
      // without leaving a part behind.
      const bool missing =
          before == old.end() && !std::filesystem::exists(folder.path() + "/to/" + name);
      EXPECT_TRUE(found == bytes || isOld || missing)
          << name << " holds " << found.size() << " bytes";
      allNew = allNew && found == bytes;
    }
    // Success must mean that all files hold the new bytes, and failure that at least one does not,
    // so a partial copy cannot pass as done.
    EXPECT_EQ(answer == 1, allNew);
    // Without a limit the copy has to succeed; otherwise a function that fails each time would
    // satisfy the checks above.
    if (limit < 0) {
      EXPECT_EQ(answer, 1);
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path() + "/to")) {
      const std::string name = entry.path().lexically_relative(folder.path() + "/to").string();
      // Regular files in the target must bear names from the source, so a working file left over
      // from an interrupted copy is caught; folders are passed over.
      EXPECT_TRUE(!entry.is_regular_file() || source.count(name)) << "a stray file " << name;
    }
  }
}

}  // namespace
