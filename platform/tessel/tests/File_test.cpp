/*
 * Covers CFileBinary in its two uses, as an object holding one open file and as static calls that
 * read, save, copy or move a whole file, together with the helpers that split paths and find the
 * folders of the program and its modules. Calls answer false on failure and hand back counts,
 * buffers or text through output arguments, which the tests often fill beforehand to see that a
 * failure resets them. Scratch folders hold the ordinary files; Linux devices, FIFOs and links
 * supply the cases that do not fit in one. The temporary path and TMPDIR are process-wide, so the
 * test that changes them puts them back.
 */
#include <tessel/File.h>
#include <tessel/ModuleFolder.h>

#include <gtest/gtest.h>
#include <kel_test/HostileStrings.h>
#include <kel_test/TempFolder.h>
#include <kel_test/WriteFaults.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include "ScratchFolder.h"

namespace {

using NSFile::CFileBinary;

TEST(File, ReadAnswersBytesReallyReadAndReportsShortReads) {
  ScratchFolder folder;
  folder.Write("ten.bin", "0123456789");
  CFileBinary file;
  ASSERT_TRUE(file.OpenFile(folder.wide("ten.bin")));
  EXPECT_EQ(file.GetFileSize(), 10);

  unsigned char buffer[16] = {};
  unsigned int read = 0;
  EXPECT_TRUE(file.ReadFile(buffer, 4u, read));
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(file.TellFile(), 4);
  // Sixteen bytes are asked for at offset 4 of 10: the answer is false because the request was not
  // filled, yet the six bytes and their count are delivered. A caller must look at the count
  // before dropping the data.
  EXPECT_FALSE(file.ReadFile(buffer, 16u, read));  // only six bytes remain
  EXPECT_EQ(read, 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "456789");

  // Origin 0 counts from the start, so the next three bytes are "234".
  ASSERT_TRUE(file.SeekFile(2, 0));
  unsigned long readLong = 0;
  EXPECT_TRUE(file.ReadFile(buffer, 3ul, readLong));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), readLong), "234");
  file.CloseFile();
  EXPECT_FALSE(file.ReadFile(buffer, 1u, read));
  // The count still held 6 from the short read, so 0 shows that a read on a closed file resets it.
  EXPECT_EQ(read, 0u);
}

TEST(File, FailedWritesAreReported) {
  // /dev/full accepts an open for writing and then fails each write as if the disk were full.
  ASSERT_EQ(::access("/dev/full", W_OK), 0);
  EXPECT_FALSE(CFileBinary::SaveToFile(L"/dev/full", L"text that cannot land"));
  CFileBinary file;
  ASSERT_TRUE(file.OpenFileNative(L"/dev/full", L"wb"));
  // A megabyte is more than a stdio buffer usually holds, so the error has to surface in WriteFile
  // itself; a few bytes could sit in the buffer and fail only on close.
  const std::string big(1 << 20, 'x');
  EXPECT_FALSE(file.WriteFile(big.data(), big.size()));
  CFileBinary unopened;
  EXPECT_FALSE(unopened.WriteFile("x", 1));
  EXPECT_FALSE(CFileBinary::SaveToFile(L"/nonexistent/folder/f.txt", L"x"));
}

TEST(File, SaveToFileWritesUtf8WithOptionalByteOrderMark) {
  ScratchFolder folder;
  // One character of two UTF-8 bytes and one outside the basic plane of four bytes, which is a
  // single wchar_t on Linux.
  const std::wstring text = L"<a>\u00E9\U0001F600</a>";
  ASSERT_TRUE(CFileBinary::SaveToFile(folder.wide("bom.xml"), text, true));
  ASSERT_TRUE(CFileBinary::SaveToFile(folder.wide("plain.xml"), text, false));
  EXPECT_EQ(folder.Read("bom.xml"), "\xEF\xBB\xBF<a>\xC3\xA9\xF0\x9F\x98\x80</a>");
  EXPECT_EQ(folder.Read("plain.xml"), "<a>\xC3\xA9\xF0\x9F\x98\x80</a>");

  std::string utf8;
  ASSERT_TRUE(CFileBinary::ReadAllTextUtf8A(folder.wide("bom.xml"), utf8));
  EXPECT_EQ(utf8, "<a>\xC3\xA9\xF0\x9F\x98\x80</a>");  // mark dropped
  std::wstring wide;
  ASSERT_TRUE(CFileBinary::ReadAllTextUtf8(folder.wide("plain.xml"), wide));
  EXPECT_EQ(wide, text);
}

TEST(File, WholeFileReadsAnswerFalseForFoldersAndMissingFiles) {
  ScratchFolder folder;
  std::string bytes(70000, '\0');
  // Multiplying by 7 runs through all 256 byte values, zeros included, so a read that treats the
  // data as text or stops at a zero would differ.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  folder.Write("data.bin", bytes);

  unsigned char* block = nullptr;
  unsigned int length = 0;
  ASSERT_TRUE(CFileBinary::ReadAllBytes(folder.wide("data.bin"), &block, length));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), length), bytes);
  delete[] block;

  std::vector<uint8_t> out;
  for (const std::wstring& bad : {folder.wide(), folder.wide("missing.bin"), std::wstring()}) {
    EXPECT_FALSE(CFileBinary::ReadAllBytes(bad, out));
    EXPECT_FALSE(CFileBinary::ReadAllBytes(bad, &block, length));
    // block still holds the address freed above, so the failing call has to set it to null;
    // otherwise a caller who deletes it afterwards would free it twice.
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(length, 0u);
  }
  // The path exists, but Exists answers only for files.
  EXPECT_FALSE(CFileBinary::Exists(folder.wide()));  // a folder is not a file
  EXPECT_TRUE(CFileBinary::Exists(folder.wide("data.bin")));
  EXPECT_EQ(CFileBinary::GetFileSize(folder.wide("data.bin")), 70000);
}

// A bounded read takes a regular file up to the bound and nothing else: devices (which never
// end), pipes (which may never open), folders and longer files are refused unread.
TEST(File, BoundedReadsTakeOnlyRegularFilesUpToTheBound) {
  ScratchFolder folder;
  folder.Write("data.bin", std::string(1000, 'd'));
  ASSERT_EQ(::mkfifo(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(folder.wide("pipe")).c_str(),
                     0600), 0);
  std::vector<uint8_t> out;
  // The bound is inclusive: 1000 bytes pass with a bound of 1000.
  ASSERT_TRUE(CFileBinary::ReadAllBytes(folder.wide("data.bin"), out, 1000));
  EXPECT_EQ(out.size(), 1000u);
  for (const std::wstring& refused : {folder.wide("data.bin"), std::wstring(L"/dev/zero"),
                                      std::wstring(L"/dev/urandom"), folder.wide("pipe"),
                                      folder.wide(), folder.wide("missing.bin")}) {
    // With 999 the same data.bin is one byte too long. It is refused as a whole rather than cut to
    // the bound.
    EXPECT_FALSE(CFileBinary::ReadAllBytes(refused, out, 999));
    // out still holds the 1000 bytes of the successful read on the first pass, so a refusal must
    // also empty it.
    EXPECT_TRUE(out.empty());
  }
}

// Opening a name in any mode never waits on what it names: a FIFO (which would block the
// open until a writer or reader comes) or a folder is refused at once.
TEST(File, OpensOfAFifoOrAFolderAreRefusedWithoutWaiting) {
  ScratchFolder folder;
  const std::string pipe = folder.path() + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::wstring path;
    bool forWrite, create;
  } cases[] = {
      {folder.wide("pipe"), false, false}, {folder.wide("pipe"), true, false},
      {folder.wide("pipe"), false, true},  {folder.wide(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NSStringExt::WideToUtf8(c.path) + (c.create ? " create" : c.forWrite ? " write" : ""));
    // The open runs on another thread, because one that blocks would otherwise hang the whole test
    // program.
    auto opened = std::async(std::launch::async, [&c] {
      CFileBinary file;
      return c.create ? file.CreateFileW(c.path) : file.OpenFile(c.path, c.forWrite);
    });
    // A healthy open returns at once, so the minute is only a deadline. After it passes, opening
    // the FIFO for both reading and writing supplies the missing side; without that, get() below
    // and the future's destructor would wait forever.
    if (opened.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the open waits";
      // An end at the other side frees it.
      const int other = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
      if (other >= 0) ::close(other);
    }
    EXPECT_FALSE(opened.get());
  }
}

TEST(File, CopyMoveAndRemove) {
  ScratchFolder folder;
  folder.Write("a.txt", "alpha");
  // Longer than "alpha", so a copy that did not shorten the old file would leave a tail.
  folder.Write("b.txt", "old content that is longer");
  EXPECT_TRUE(CFileBinary::Copy(folder.wide("a.txt"), folder.wide("b.txt")));
  EXPECT_EQ(folder.Read("b.txt"), "alpha");
  EXPECT_TRUE(CFileBinary::Move(folder.wide("b.txt"), folder.wide("c.txt")));
  EXPECT_FALSE(CFileBinary::Exists(folder.wide("b.txt")));
  EXPECT_TRUE(CFileBinary::Remove(folder.wide("c.txt")));
  // Removing a file that is already gone answers false, so callers cannot take false to mean the
  // file is still there.
  EXPECT_FALSE(CFileBinary::Remove(folder.wide("c.txt")));
  EXPECT_FALSE(CFileBinary::Copy(folder.wide("missing"), folder.wide("d.txt")));
}

// A copy over an existing file is a write of the user's file: on a full disk (and the other
// faults) it answers false and leaves the old file whole, or answers true with the whole copy.
TEST(File, CopyOverAFileIsWholeOrLeavesTheOldFile) {
  kel_test::TempFolder sources("tessel-copy-source");
  const std::string source = (sources / "new.bin").string();
  std::string bytes;
  // Without the i / 251 term the pattern would repeat every 256 bytes, and a lost or doubled block
  // could go unnoticed. With it, byte 0 is 0 and byte 256 is (1792 + 1) & 0xFF = 1.
  for (int i = 0; i < 67 * 1024; ++i) bytes += static_cast<char>((i * 7 + i / 251) & 0xFF);
  std::ofstream(source, std::ios::binary) << bytes;
  kel_test::SWriteCase copy;
  copy.name = "document.bin";
  copy.write = [&](const std::string& target) {
    return CFileBinary::Copy(NSStringExt::Utf8ToWide(source), NSStringExt::Utf8ToWide(target));
  };
  // Compares all 68608 bytes, so a copy cut at any point does not count as new.
  copy.isNew = [&](const std::string& found) { return found == bytes; };
  // Adds a limit that stops the copy early, far from the end of the source.
  copy.moreDiskFullLimits = {4096};
  kel_test::ExpectWholeOrNothing(copy);
}

// One file under two names: a copy or move onto itself must not truncate it (the open
// thread copies a document into its recover folder, which may already be where it lies).
TEST(File, CopyOrMoveOfAFileOntoItselfUnderAnotherNameKeepsItsContent) {
  ScratchFolder folder;
  folder.Write("doc.txt", "the only copy");
  std::filesystem::create_directory(folder.path() + "/sub");
  std::filesystem::create_symlink(folder.path() + "/doc.txt", folder.path() + "/link.txt");
  std::filesystem::create_hard_link(folder.path() + "/doc.txt", folder.path() + "/hard.txt");
  // The five names reach the same file by its own path, by detours, by a symbolic link and by a
  // second hard link. Comparing path strings would catch only the first, and the hard link can be
  // recognised only by the identity of the file.
  for (const char* alias : {"doc.txt", "sub/../doc.txt", "./doc.txt", "link.txt", "hard.txt"}) {
    SCOPED_TRACE(alias);
    // The answer is left unchecked on purpose of the loop: true and false are both accepted as
    // long as the text survives. A copy that opened its target with truncation would empty its own
    // source.
    CFileBinary::Copy(folder.wide("doc.txt"), folder.wide(alias));
    EXPECT_EQ(folder.Read("doc.txt"), "the only copy");
    CFileBinary::Copy(folder.wide(alias), folder.wide("doc.txt"));
    EXPECT_EQ(folder.Read("doc.txt"), "the only copy");
    CFileBinary::Move(folder.wide(alias), folder.wide(alias));
    EXPECT_EQ(folder.Read("doc.txt"), "the only copy");
  }
}

TEST(File, CreateTruncatesAndOpenForWriteKeepsContent) {
  ScratchFolder folder;
  folder.Write("f.bin", "abcdef");
  CFileBinary file;
  ASSERT_TRUE(file.OpenFile(folder.wide("f.bin"), true));
  // Without an origin the offset counts from the start, so "XY" replaces "cd" and the bytes around
  // it stay.
  ASSERT_TRUE(file.SeekFile(2));
  ASSERT_TRUE(file.WriteFile("XY", 2));
  // Closing comes before the file is read back, since written bytes may still sit in the stream's
  // buffer; its answer is checked because the final flush can fail.
  ASSERT_TRUE(file.CloseFile());
  EXPECT_EQ(folder.Read("f.bin"), "abXYef");
  // The same object is used again after the close. Creating empties the existing file, where
  // opening for write kept it.
  ASSERT_TRUE(file.CreateFileW(folder.wide("f.bin")));
  ASSERT_NE(file.GetFileNative(), nullptr);
  EXPECT_EQ(file.GetFileSize(), 0);
  ASSERT_TRUE(file.WriteStringUTF8(L"\u00E9"));
  file.CloseFile();
  EXPECT_EQ(folder.Read("f.bin"), "\xC3\xA9");
  EXPECT_FALSE(file.OpenFile(folder.wide("missing.bin")));
  EXPECT_FALSE(file.OpenFile(folder.wide()));  // a folder is not a file
  // Neither failed open leaves the object holding a file.
  EXPECT_FALSE(file.IsOpen());
}

TEST(File, TempPathHonoursSetTempPathThenTmpdirThenTmp) {
  const char* saved = std::getenv("TMPDIR");
  // Copied into a string because the pointer from getenv may stop being valid once setenv changes
  // the variable; afterwards saved serves only to tell set from unset.
  const std::string savedValue = saved ? saved : "";
  ::setenv("TMPDIR", "/var/tmp/", 1);
  // The trailing slash is dropped, here and for a path set by hand, so callers join names with a
  // slash of their own.
  EXPECT_EQ(CFileBinary::GetTempPath(), L"/var/tmp");
  // The path set here wins over TMPDIR and is not checked for existence. It is static state, so it
  // is cleared again before the /tmp case.
  CFileBinary::SetTempPath(L"/work/folder/");
  EXPECT_EQ(CFileBinary::GetTempPath(), L"/work/folder");
  CFileBinary::SetTempPath(L"");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(CFileBinary::GetTempPath(), L"/tmp");
  // If TMPDIR was not set at the start, it simply stays unset.
  if (saved) ::setenv("TMPDIR", savedValue.c_str(), 1);
}

TEST(File, TemporaryFilesHaveUniqueNamesInTheFolder) {
  ScratchFolder folder;
  std::set<std::wstring> names;
  for (int i = 0; i < 50; ++i) {
    // The call creates the empty file as well as choosing the name, and since the files stay in
    // place, each later name has to avoid the ones before it.
    const std::wstring path = CFileBinary::CreateTempFileWithUniqueName(folder.wide(), L"IMG");
    ASSERT_FALSE(path.empty());
    // rfind with position 0 tests only the start of the string, so this reads as "begins with".
    EXPECT_EQ(path.rfind(folder.wide() + L"/IMG", 0), 0u);
    EXPECT_TRUE(CFileBinary::Exists(path));
    EXPECT_EQ(CFileBinary::GetFileSize(path), 0);
    names.insert(path);
  }
  EXPECT_EQ(names.size(), 50u);

  std::wstring path;
  FILE* stream = nullptr;
  // Yields both the path and an open stream; the stream is the caller's to close.
  ASSERT_TRUE(CFileBinary::OpenTempFile(&path, &stream, L"wb", L".cid_non", folder.wide().c_str()));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::fputs("font", stream) >= 0, true);
  // Closed before the size is read, as the four bytes of "font" may still be in the buffer.
  std::fclose(stream);
  EXPECT_EQ(path.rfind(folder.wide() + L"/", 0), 0u);
  // ".cid_non" is eight characters long, so the suffix is kept whole at the end of the unique
  // name.
  EXPECT_EQ(path.substr(path.size() - 8), L".cid_non");
  EXPECT_EQ(CFileBinary::GetFileSize(path), 4);
  EXPECT_TRUE(CFileBinary::CreateTempFileWithUniqueName(L"/nonexistent/x", L"P").empty());
}

TEST(File, PathPiecesByTable) {
  struct Case {
    std::wstring path, name, folder, extension;
  } cases[] = {
      {L"/a/b/c.txt", L"c.txt", L"/a/b", L"txt"},
      // A Linux name: '\\' is one of its characters, not a separator.
      {L"/home/u/C:\\docs\\Report.DOCX", L"C:\\docs\\Report.DOCX", L"/home/u", L"DOCX"},
      {L"a.b\\c", L"a.b\\c", L"", L"b\\c"},
      {L"archive.tar.gz", L"archive.tar.gz", L"", L"gz"},
      {L"/a/noext", L"noext", L"/a", L""},
      {L"/a.d/noext", L"noext", L"/a.d", L""},
      {L"/top", L"top", L"/", L""},
      {L"_xmlsignatures/origin.sigs", L"origin.sigs", L"_xmlsignatures", L"sigs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NSStringExt::WideToUtf8(c.path));
    // The extension is what follows the last dot of the name, so archive.tar.gz gives "gz" and the
    // dot in /a.d/noext does not count. A path without a slash has an empty folder, while /top
    // keeps "/" so that the root is not mistaken for none.
    EXPECT_EQ(NSFile::GetFileName(c.path), c.name);
    EXPECT_EQ(NSFile::GetDirectoryName(c.path), c.folder);
    EXPECT_EQ(NSFile::GetFileExtention(c.path), c.extension);
  }
  EXPECT_EQ(CorrectPathW(L"/some/long/path"), L"/some/long/path");
}

// Each hostile name in a folder: its whole text is the file name, the folder is the
// folder; a '/' in a name separates, as it does on Linux.
TEST(File, PathPiecesKeepHostileNamesWhole) {
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    const std::wstring path = L"/home/u/" + row.text + L".docx";
    // The hostile text may contain a '/' itself, so the expected split is computed from the last
    // slash of the finished path and not from the fixed prefix.
    const size_t slash = path.rfind(L'/');
    EXPECT_EQ(NSFile::GetFileName(path), path.substr(slash + 1));
    EXPECT_EQ(NSFile::GetDirectoryName(path), path.substr(0, slash));
    // The appended ".docx" holds the last dot, so dots inside the hostile text cannot change the
    // extension.
    EXPECT_EQ(NSFile::GetFileExtention(path), L"docx");
  }
}

TEST(File, ProcessDirectoryHoldsTheRunningProgram) {
  const std::wstring folder = NSFile::GetProcessDirectory();
  ASSERT_FALSE(folder.empty());
  // No trailing slash, which is why the next line adds one before the program's name.
  EXPECT_NE(folder.back(), L'/');
  EXPECT_TRUE(CFileBinary::Exists(folder + L"/" + NSFile::GetFileName(NSFile::GetProcessPath())));
}

// Code of the program is in the program's folder, the C library's in its own; an address
// no file holds has none.
TEST(File, ModuleDirectoryHoldsTheFileOfTheCode) {
  // Static, so that its address lies in the program's own image; a local variable would be on the
  // stack, which belongs to no file.
  static const int inProgram = 0;
  EXPECT_EQ(NSFile::GetModuleDirectory(&inProgram), NSFile::GetProcessDirectory());
  // The address of a C library function stands for code loaded from another file than the test
  // program.
  const std::wstring libc = NSFile::GetModuleDirectory(reinterpret_cast<const void*>(&std::fopen));
  ASSERT_FALSE(libc.empty());
  EXPECT_NE(libc, NSFile::GetProcessDirectory());
  EXPECT_TRUE(std::filesystem::is_directory(NSStringExt::WideToUtf8(libc)));
  EXPECT_EQ(NSFile::GetModuleDirectory(nullptr), L"");
  // Address 16 is not null, so a null check alone does not cover it, but it lies in the lowest
  // page, where no file is mapped; the lookup must come back empty.
  EXPECT_EQ(NSFile::GetModuleDirectory(reinterpret_cast<const void*>(uintptr_t(16))), L"");
}

}  // namespace
