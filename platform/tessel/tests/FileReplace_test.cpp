/*
 * Exercises replacing a file through a temporary that is made in the target's folder and takes the
 * target's name on commit. The one-call forms take either the bytes or a writer callback that
 * fills the temporary, while CFileReplacement exposes the steps: construction resolves links and
 * creates the temporary, Write fills it and Commit puts it in place. Outcomes are EFileReplace
 * values, so a test can tell a bad target from a failed write. After most failures the tests also
 * list the folder, since the old file must stand and no temporary may remain.
 */
#include <tessel/FileReplace.h>

#include <tessel/File.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <kel_test/SaverChecks.h>

#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using NSFile::EFileReplace;

// Folds each outcome other than Done into false, for tests that need only success or failure.
bool SaveBytes(const std::string& target, const std::string& bytes) {
  return NSFile::ReplaceFileContent(NSStringExt::Utf8ToWide(target), bytes.data(), bytes.size()) ==
         EFileReplace::Done;
}

// Lists the direct children of whatever kind, hidden names included, so a forgotten temporary
// shows up in the comparison.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// Follows links, so it reports the mode of the file behind one. perms::all covers only the nine
// read, write and execute bits, so set-id and sticky bits are masked away.
fs::perms Mode(const fs::path& path) {
  return fs::status(path).permissions() & fs::perms::all;
}

TEST(FileReplace, ReplacesTheFileALinkPointsToAndKeepsItsPermissions) {
  kel_test::ExpectSaveFollowsLink("doc.txt", [](const std::string& target) {
    return SaveBytes(target, "new content");
  }, [](const std::string& saved) { EXPECT_EQ(saved, "new content"); });
}

TEST(FileReplace, ReadOnlyFolderRefusesAndLeavesTheFile) {
  kel_test::ExpectSaveRefusedInReadOnlyFolder("doc.txt", [](const std::string& target) {
    // The object is used directly here to see the reason for the refusal: the constructor already
    // tries to create the temporary, so Status() and SystemError() are set before anything is
    // written.
    NSFile::CFileReplacement replacement(NSStringExt::Utf8ToWide(target));
    EXPECT_EQ(replacement.Status(), EFileReplace::CannotCreate);
    EXPECT_EQ(replacement.SystemError(), EACCES);
    // Committing after a failed start must not answer Done; the helper receives false and treats
    // the save as refused.
    return replacement.Commit() == EFileReplace::Done;
  });
}

TEST(FileReplace, FollowsChainsAndDanglingLinks) {
  ScratchFolder folder;
  folder.Write("a/file", "old");
  fs::create_symlink(folder.path() + "/a/file", folder.path() + "/absolute");
  // A relative link is resolved from the folder that holds it, so the chain runs from relative to
  // absolute to a/file.
  fs::create_symlink("absolute", folder.path() + "/relative");
  ASSERT_TRUE(SaveBytes(folder.path() + "/relative", "through two links"));
  EXPECT_EQ(folder.Read("a/file"), "through two links");
  // The link must survive: a rename onto the link's own name would turn it into a regular file and
  // leave a/file with the old text.
  EXPECT_TRUE(fs::is_symlink(folder.path() + "/relative"));

  // A link to a file not made yet: the file appears where the link points.
  fs::create_symlink("a/later", folder.path() + "/dangling");
  ASSERT_TRUE(SaveBytes(folder.path() + "/dangling", "made"));
  EXPECT_EQ(folder.Read("a/later"), "made");
  EXPECT_TRUE(fs::is_symlink(folder.path() + "/dangling"));
  // Besides the two files nothing is left in a, which is where the temporaries belong, since that
  // is the folder of the resolved target.
  EXPECT_EQ(Names(folder.path() + "/a"), (std::set<std::string>{"file", "later"}));
}

TEST(FileReplace, RefusesTargetsItCannotReplace) {
  ScratchFolder folder;
  fs::create_directory(folder.path() + "/folder");
  // The two links name each other, so following them never ends; TooManyLinks shows that the walk
  // is bounded.
  fs::create_symlink("loop-b", folder.path() + "/loop-a");
  fs::create_symlink("loop-a", folder.path() + "/loop-b");
  ::mkfifo((folder.path() + "/pipe").c_str(), 0600);
  const struct {
    std::string target;
    EFileReplace expected;
  } cases[] = {
      {"", EFileReplace::BadTarget},
      {folder.path() + "/folder", EFileReplace::BadTarget},
      {folder.path() + "/pipe", EFileReplace::BadTarget},
      {folder.path() + "/loop-a", EFileReplace::TooManyLinks},
      {folder.path() + "/missing/doc.txt", EFileReplace::CannotCreate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // The missing parent folder is not created on the way, hence CannotCreate. For the pipe the
    // kind must be known before a plain open for writing, which would wait for a reader.
    EXPECT_EQ(NSFile::ReplaceFileContent(NSStringExt::Utf8ToWide(c.target), "x", 1), c.expected);
  }
  // Each refused target is still there, and none of the five attempts added a name.
  EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"folder", "loop-a", "loop-b", "pipe"}));
}

TEST(FileReplace, FailedWriterLeavesTheOldFileAndNoTemporary) {
  ScratchFolder folder;
  folder.Write("doc.txt", "old");
  const EFileReplace result =
      NSFile::ReplaceFileWith(folder.wide("doc.txt"), [](const std::wstring& temporary) {
        // The stream is a temporary object and closes at the end of this statement, so "half" is
        // already on disk when the writer reports failure.
        std::ofstream(NSStringExt::WideToUtf8(temporary), std::ios::binary) << "half";
        return false;
      });
  // The writer's false alone decides this: the bytes it wrote are discarded with the temporary.
  EXPECT_EQ(result, EFileReplace::WriteFailed);
  EXPECT_EQ(folder.Read("doc.txt"), "old");
  EXPECT_EQ(Names(folder.path()), std::set<std::string>{"doc.txt"});
}

TEST(FileReplace, WriterOpeningThePathReplacesTheTarget) {
  ScratchFolder folder;
  // The old text has 14 characters against three in the new, so a write in place without
  // truncation would leave a tail.
  folder.Write("doc.txt", "old and longer");
  std::wstring seen;
  const EFileReplace result =
      NSFile::ReplaceFileWith(folder.wide("doc.txt"), [&](const std::wstring& temporary) {
        seen = temporary;
        std::ofstream(NSStringExt::WideToUtf8(temporary), std::ios::binary) << "new";
        return true;
      });
  EXPECT_EQ(result, EFileReplace::Done);
  EXPECT_EQ(folder.Read("doc.txt"), "new");
  // The temporary has to share the target's folder, because a rename works only within one file
  // system.
  EXPECT_EQ(NSFile::GetDirectoryName(seen), folder.wide());
  EXPECT_EQ(Names(folder.path()), std::set<std::string>{"doc.txt"});
}

TEST(FileReplace, TemporarySwappedForAnotherFileIsNotRenamed) {
  ScratchFolder folder;
  folder.Write("doc.txt", "old");
  NSFile::CFileReplacement replacement(folder.wide("doc.txt"));
  ASSERT_EQ(replacement.Status(), EFileReplace::Done);
  const std::string temporary = NSStringExt::WideToUtf8(replacement.TemporaryPath());
  // Puts a different file under the temporary's name between creation and commit. Commit has to
  // compare the file at that path with the one it made; going by the name alone would move
  // "planted" over doc.txt.
  fs::remove(temporary);
  folder.Write(fs::path(temporary).filename().string(), "planted");
  EXPECT_EQ(replacement.Commit(), EFileReplace::WriteFailed);
  EXPECT_EQ(folder.Read("doc.txt"), "old");
}

TEST(FileReplace, NewFileTakesTheGivenModeOrTheUmask) {
  ScratchFolder folder;
  // The umask belongs to the whole process, so it is fixed for the two creations and put back
  // straight after. With 022 the default 0666 becomes 0644, whatever the caller's shell had set.
  const mode_t mask = ::umask(022);
  EXPECT_EQ(NSFile::ReplaceFileContent(folder.wide("plain"), "a", 1), EFileReplace::Done);
  EXPECT_EQ(NSFile::ReplaceFileContent(folder.wide("private"), "b", 1, 0600), EFileReplace::Done);
  ::umask(mask);
  EXPECT_EQ(Mode(folder.path() + "/plain"),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(Mode(folder.path() + "/private"), fs::perms::owner_read | fs::perms::owner_write);
  // An existing file keeps its mode whatever is asked for a new one.
  fs::permissions(folder.path() + "/plain", fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::group_write);
  // The file was just set to 0664 and 0600 is asked for; 0664 must come out, because a plain mode
  // argument counts only for a file that does not exist yet.
  EXPECT_EQ(NSFile::ReplaceFileContent(folder.wide("plain"), "c", 1, 0600), EFileReplace::Done);
  EXPECT_EQ(Mode(folder.path() + "/plain"), fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::group_write);
}

// A file a program keeps in its own folder: whatever non-folder holds the name, the name ends
// as a new regular file of the fixed mode, and nothing else changes: a link's file, another
// hard link's text and mode. A FIFO or a folder is refused without being opened.
TEST(FileReplace, AnOwnFileIsANewFileOfItsModeWhateverHeldTheName) {
  enum class Held { Nothing, File, Link, HardLink, Fifo, Folder };
  const struct {
    Held held;
    EFileReplace expected;
  } cases[] = {
      {Held::Nothing, EFileReplace::Done},   {Held::File, EFileReplace::Done},
      {Held::Link, EFileReplace::Done},      {Held::HardLink, EFileReplace::Done},
      {Held::Fifo, EFileReplace::BadTarget}, {Held::Folder, EFileReplace::BadTarget},
  };
  for (const auto& c : cases) {
    // The trace prints the enum's number, from 0 for Nothing to 5 for Folder.
    SCOPED_TRACE(static_cast<int>(c.held));
    ScratchFolder folder;
    folder.Write("outside", "keep");
    // Given 0644 explicitly so that it differs from the 0600 requested below: a mode change or
    // write that reached this file through the link or the hard link would be visible.
    fs::permissions(folder.path() + "/outside", fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read);
    const std::string name = folder.path() + "/own";
    if (c.held == Held::File) folder.Write("own", "old");
    if (c.held == Held::Link) fs::create_symlink(folder.path() + "/outside", name);
    if (c.held == Held::HardLink) fs::create_hard_link(folder.path() + "/outside", name);
    if (c.held == Held::Fifo) {
      ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
    }
    if (c.held == Held::Folder) fs::create_directory(name);
    // OwnFile makes the mode hold for an existing file too, unlike the bare 0600 in the previous
    // test, and replaces a link itself where the bare form follows it.
    EXPECT_EQ(NSFile::ReplaceFileContent(folder.wide("own"), "new", 3, NSFile::OwnFile(0600)),
              c.expected);
    EXPECT_EQ(folder.Read("outside"), "keep");
    EXPECT_EQ(Mode(folder.path() + "/outside"), fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read);
    if (c.expected == EFileReplace::Done) {
      // symlink_status looks at the name itself; fs::status would follow a link that was left in
      // place and also report a regular file.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
      EXPECT_EQ(Mode(name), fs::perms::owner_read | fs::perms::owner_write);
      EXPECT_EQ(folder.Read("own"), "new");
    }
    // The same two names are right in all six cases: where the call is refused, "own" is still the
    // FIFO or the folder.
    EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"outside", "own"}));
  }
}

TEST(FileReplace, SaveToFileReplacesThroughTheSameHelper) {
  const auto save = [](const std::string& target) {
    // The last argument asks for the byte order mark, the EF BB BF at the start of the expected
    // bytes.
    return NSFile::CFileBinary::SaveToFile(NSStringExt::Utf8ToWide(target), L"\u00e9t\u00e9", true);
  };
  kel_test::ExpectSaveFollowsLink("settings.xml", save, [](const std::string& saved) {
    EXPECT_EQ(saved, "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9");
  });
  kel_test::ExpectSaveRefusedInReadOnlyFolder("settings.xml", save);
}

TEST(FileReplace, InASharedStickyFolderFollowsOnlyOwnLinks) {
  ScratchFolder folder;
  folder.Write("victim", "keep");
  const std::string shared = folder.path() + "/shared";
  fs::create_directory(shared);
  // The sticky bit on a folder open to everyone is the setup of /tmp, where any user can place a
  // link for others to write through.
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  fs::create_symlink(folder.path() + "/victim", shared + "/mine");
  EXPECT_TRUE(SaveBytes(shared + "/mine", "own link"));
  EXPECT_EQ(folder.Read("victim"), "own link");

  fs::create_symlink(folder.path() + "/victim", shared + "/planted");
  // lchown changes the owner of the link and leaves victim alone. It takes privileges, so an
  // ordinary user's run skips the rest after having checked the own-link half.
  if (::lchown((shared + "/planted").c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << "cannot give a link to another user without privileges";
  EXPECT_EQ(NSFile::ReplaceFileContent(NSStringExt::Utf8ToWide(shared + "/planted"), "x", 1),
            EFileReplace::BadTarget);
  // Still the text saved through the own link, so the refusal came before anything was written.
  EXPECT_EQ(folder.Read("victim"), "own link");
}

TEST(FileReplace, CommitsOnce) {
  ScratchFolder folder;
  NSFile::CFileReplacement replacement(folder.wide("doc.txt"));
  EXPECT_TRUE(replacement.Write("one", 3));
  // With no link involved, the resolved target is the given path unchanged, and it is known before
  // the commit.
  EXPECT_EQ(replacement.ResolvedTarget(), folder.wide("doc.txt"));
  EXPECT_EQ(replacement.Commit(), EFileReplace::Done);
  EXPECT_EQ(replacement.Commit(), EFileReplace::AlreadyCommitted);
  // Once committed, the object refuses further bytes, so the saved file stays "one".
  EXPECT_FALSE(replacement.Write("two", 3));
  EXPECT_EQ(folder.Read("doc.txt"), "one");
  EXPECT_STREQ(NSFile::FileReplaceName(EFileReplace::CannotCreate), "cannot create");
}

}  // namespace
