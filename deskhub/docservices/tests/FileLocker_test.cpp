#include "ConverterTestSupport.h"

#include <docservices/FileLocker.h>

#include <HeldFile.h>
#include <win/fileapi.h>

namespace {

using namespace NSConverterTest;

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
  EXPECT_TRUE(locker.Unlock());
  EXPECT_FALSE(locker.IsLocked());
  EXPECT_TRUE(OthersCanOpen(folder / "doc.docx", GENERIC_WRITE));
}

TEST(FileLocker, CannotLockWhatAnotherProgramWrites) {
  CTempFolder folder;
  WriteFileBytes(folder / "doc.docx", "document");
  KelFileHeldByOtherProcess held((folder / "doc.docx").wstring(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(held.held());
  CFileLocker locker((folder / "doc.docx").wstring());
  EXPECT_FALSE(locker.Lock());
  EXPECT_FALSE(CFileLocker((folder / "missing").wstring()).Lock());
}

TEST(FileLocker, CopyFromReplacesTheBytesThroughTheLock) {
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
  EXPECT_TRUE(locker.CopyFrom((folder / "new.bin").wstring()));
  EXPECT_EQ(ReadText(folder / "doc.docx"), "new");
  EXPECT_TRUE(locker.IsLocked());
}

}  // namespace
