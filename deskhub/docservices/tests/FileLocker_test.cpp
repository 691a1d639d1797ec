/*
 * Exercises CFileLocker on documents in throwaway folders: taking and giving up the lock, what
 * other openers may do meanwhile, and replacing the document through CopyFrom. OthersCanOpen
 * stands in for the other program by trying to open the path with a chosen access. The save tests
 * compare the document's bytes and the folder's listing afterwards, so a half-written document or
 * a leftover file shows. Faults are brought in through child processes and kel_test's table of
 * write cases.
 */
#include "ConverterTestSupport.h"

#include <docservices/FileLocker.h>

#include <HeldFile.h>
#include <kel_test/WriteFaults.h>
#include <tessel/StringExt.h>
#include <win/fileapi.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace NSConverterTest;

// The probe shares both reading and writing, so a refusal comes from a handle that is already
// open. A path that names nothing also answers false, because OPEN_EXISTING does not create it.
bool OthersCanOpen(const fs::path& path, DWORD access) {
  HANDLE other = CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  CloseHandle(other);
  return true;
}

TEST(FileLocker, OthersMayReadButNotWriteWhileLocked) {
  CTempFolder folder;
  WriteFileBytes(folder / "doc.docx", "document");
  CFileLocker locker((folder / "doc.docx").wstring());
  ASSERT_TRUE(locker.Lock());
  EXPECT_TRUE(OthersCanOpen(folder / "doc.docx", GENERIC_READ));
  EXPECT_FALSE(OthersCanOpen(folder / "doc.docx", GENERIC_WRITE));
  EXPECT_TRUE(locker.Lock()) << "locking again replaces the handle";
  // One Unlock undoes two Lock calls: the lock is not counted.
  EXPECT_TRUE(locker.Unlock());
  EXPECT_FALSE(locker.IsLocked());
  EXPECT_TRUE(OthersCanOpen(folder / "doc.docx", GENERIC_WRITE));
}

TEST(FileLocker, CannotLockWhatAnotherProgramWrites) {
  CTempFolder folder;
  WriteFileBytes(folder / "doc.docx", "document");
  // The holder shares reading and writing, so what Lock must refuse is the write access the holder
  // already has.
  KelFileHeldByOtherProcess held((folder / "doc.docx").wstring(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(held.held());
  CFileLocker locker((folder / "doc.docx").wstring());
  EXPECT_FALSE(locker.Lock());
  EXPECT_FALSE(CFileLocker((folder / "missing").wstring()).Lock());
}

// Two instances lock one document again and again at once: never both at the same time.
// Whoever holds the lock marks it with a file only one can make; a second holder finds the
// mark there.
TEST(FileLocker, TwoProcessesNeverHoldTheLockTogether) {
  CTempFolder folder;
  WriteFileBytes(folder / "doc.docx", "document");
  const std::string mark = (folder / "held-by").string();
  const auto locker = [&] {
    int together = 0;
    for (int round = 0; round < 2000; ++round) {
      CFileLocker lock((folder / "doc.docx").wstring());
      // Losing a round to the other process is expected and is not counted; only two holders at
      // once are.
      if (!lock.Lock()) continue;
      // O_CREAT with O_EXCL tests for the file and makes it in one step, so two holders cannot
      // both succeed.
      const int made = ::open(mark.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
      if (made < 0) {
        ++together;
      } else {
        ::close(made);
        ::unlink(mark.c_str());
      }
      // The mark is removed before the lock is given up. In the other order the next holder could
      // find a stale mark and count an overlap that never was.
      lock.Unlock();
    }
    return together > 0 ? 1 : 0;
  };
  EXPECT_EQ(kel_test::RunCallsInChildrenAtOnce({locker, locker}), (std::vector<int>{0, 0}))
      << "1: both held the lock at once";
}

TEST(FileLocker, CopyFromReplacesTheBytesThroughTheLock) {
  // Going from 5000 bytes to 10 shows whether an old tail stays behind. The last size is 2 *
  // 10485760 + 17 = 20971537 bytes, so it is no multiple of 0xA00000.
  const struct {
    const char* name;
    size_t oldSize, newSize;
  } cases[] = {
      {"shorter", 5000, 10},
      {"longer", 10, 5000},
      {"empty", 100, 0},
      {"several chunks", 100, 0xA00000 * 2 + 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    WriteFileBytes(folder / "doc.docx", Bytes(c.oldSize, 1));
    WriteFileBytes(folder / "new.bin", Bytes(c.newSize, 2));
    CFileLocker locker((folder / "doc.docx").wstring());
    ASSERT_TRUE(locker.Lock());
    EXPECT_TRUE(locker.CopyFrom((folder / "new.bin").wstring()));
    EXPECT_TRUE(locker.IsLocked());
    EXPECT_FALSE(OthersCanOpen(folder / "doc.docx", GENERIC_WRITE));
    EXPECT_TRUE(ReadText(folder / "doc.docx") == Bytes(c.newSize, 2));
  }
}

TEST(FileLocker, CopyFromAMissingFileLeavesTheDocument) {
  CTempFolder folder;
  WriteFileBytes(folder / "doc.docx", "document");
  CFileLocker locker((folder / "doc.docx").wstring());
  ASSERT_TRUE(locker.Lock());
  EXPECT_FALSE(locker.CopyFrom((folder / "missing.bin").wstring()));
  EXPECT_TRUE(locker.IsLocked());
  EXPECT_EQ(ReadText(folder / "doc.docx"), "document");
}

TEST(FileLocker, WithoutAHandleCopyFromFallsBackToACopyAndLocks) {
  CTempFolder folder;
  WriteFileBytes(folder / "doc.docx", "document");
  WriteFileBytes(folder / "new.bin", "new");
  CFileLocker locker((folder / "doc.docx").wstring());
  // No Lock came before: CopyFrom copies the file and takes the lock itself, so the locker is
  // locked afterwards.
  EXPECT_TRUE(locker.CopyFrom((folder / "new.bin").wstring()));
  EXPECT_EQ(ReadText(folder / "doc.docx"), "new");
  EXPECT_TRUE(locker.IsLocked());
}

// The sharing rules bind only programs that ask: another program may still rename a file over
// the locked document or delete it. The save must not then answer true while the path holds
// the other program's bytes or nothing.
TEST(FileLocker, ASaveAnswersFalseWhenThePathNoLongerNamesTheLockedFile) {
  for (bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "replaced");
    CTempFolder folder;
    WriteFileBytes(folder / "doc.docx", "document");
    WriteFileBytes(folder / "theirs.docx", "another program's bytes");
    WriteFileBytes(folder / "new.bin", "the user's new content");
    CFileLocker locker((folder / "doc.docx").wstring());
    ASSERT_TRUE(locker.Lock());
    if (deleted)
      fs::remove(folder / "doc.docx");
    else
      fs::rename(folder / "theirs.docx", folder / "doc.docx");
    // The lock's handle still refers to the old file, which no longer has this path, so bytes
    // written there would reach nobody.
    EXPECT_FALSE(locker.CopyFrom((folder / "new.bin").wstring()));
    EXPECT_EQ(ReadText(folder / "doc.docx"), deleted ? "<missing>" : "another program's bytes");
    // The rename used up theirs.docx, so it is listed only in the deleted case; a temporary file
    // left by the save would show here too.
    EXPECT_EQ(Listing(folder.Path()), deleted ? "new.bin\ntheirs.docx\n" : "doc.docx\nnew.bin\n");
  }
}

// A save that fails part way, or that is given something that is no file, leaves the document
// as it was; a successful one leaves the lock on the new file.
TEST(FileLocker, AFailedSaveLeavesTheDocumentWhole) {
  CTempFolder folder;
  const std::string original = Bytes(100 * 1024, 1);
  WriteFileBytes(folder / "doc.docx", original);
  WriteFileBytes(folder / "new.bin", Bytes(200 * 1024, 2));
  fs::create_directory(folder / "a folder");
  CFileLocker locker((folder / "doc.docx").wstring());
  ASSERT_TRUE(locker.Lock());
  EXPECT_FALSE(locker.CopyFrom((folder / "a folder").wstring()));
  EXPECT_TRUE(ReadText(folder / "doc.docx") == original) << "a folder as the source";
  kel_test::SChildLimits full;
  // 64 KB is less than the 200 KB to be written, so the write breaks off part way. The limit
  // applies in the child, and the same save succeeds below in the parent.
  full.fileSizeLimit = 64 * 1024;
  EXPECT_EQ(kel_test::RunWriteInChild(
                [&] { return locker.CopyFrom((folder / "new.bin").wstring()); }, full),
            kel_test::EWriteAnswer::Failure);
  EXPECT_TRUE(ReadText(folder / "doc.docx") == original) << "the disk filled";
  EXPECT_EQ(Listing(folder.Path()), "a folder\ndoc.docx\nnew.bin\n");
  EXPECT_TRUE(locker.CopyFrom((folder / "new.bin").wstring()));
  EXPECT_TRUE(ReadText(folder / "doc.docx") == Bytes(200 * 1024, 2));
  EXPECT_FALSE(OthersCanOpen(folder / "doc.docx", GENERIC_WRITE)) << "the new file is not locked";
  EXPECT_TRUE(locker.Unlock());
  EXPECT_TRUE(OthersCanOpen(folder / "doc.docx", GENERIC_WRITE));
}

// The saves through the lock, driven through every fault of the write table.
TEST(FileLocker, SavesThroughTheLockAreWholeOrNothing) {
  CTempFolder sources;
  const fs::path source = sources / "new.bin";
  WriteFileBytes(source, Bytes(300 * 1024, 7));
  const auto wide = [](const std::string& path) { return NSStringExt::Utf8ToWide(path); };
  kel_test::SWriteCase c;
  c.name = "doc.docx";
  c.original = Bytes(90 * 1024, 3);
  c.write = [&](const std::string& target) {
    CFileLocker locker(wide(target));
    // The answer is not looked at because CopyFrom without a handle copies and then locks, so its
    // own answer decides the case.
    locker.Lock();
    return locker.CopyFrom(source.wstring());
  };
  c.writeWithSeam = [&](const std::string& target, const std::function<void()>& meddle) {
    CFileLocker locker(wide(target));
    if (!locker.Lock()) return false;
    // Meddling comes after Lock and before CopyFrom, the gap in which another program can replace
    // or delete the path under the lock.
    meddle();
    return locker.CopyFrom(source.wstring());
  };
  kel_test::ExpectWholeOrNothing(c);
}

}  // namespace
