// A path holding a NUL names no file on Linux: the kernel would stop at the NUL and act on
// the file named by what comes before it. Every file and folder call refuses such a path and
// leaves that file or folder as it was.
#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/FileLock.h>
#include <tessel/FileReplace.h>
#include <tessel/NativePath.h>
#include <tessel/ZipBuffer.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>

#include "ScratchFolder.h"

namespace {

using NSFile::CFileBinary;

// The folder's names, with the victim file's and the victim folder's bytes.
std::set<std::string> Snapshot(const ScratchFolder& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
    std::string name = entry.path().lexically_relative(folder.path()).string();
    if (entry.is_regular_file()) name += "=" + folder.Read(name);
    names.insert(name);
  }
  return names;
}

// `base` followed by a NUL and `tail`.
std::wstring WithNul(const std::wstring& base, const wchar_t* tail) {
  std::wstring path = base;
  path.push_back(L'\0');
  return path + tail;
}

TEST(NativePath, APathHoldingANulHasNoNativeForm) {
  std::string native = "stale";
  EXPECT_FALSE(NSFile::ToNativePath(WithNul(L"/tmp/victim.pdf", L".tmp"), native));
  EXPECT_TRUE(native.empty());
  EXPECT_TRUE(NSFile::ToNativePath(L"/tmp/\u00e9t\u00e9.pdf", native));
  EXPECT_EQ(native, "/tmp/\xC3\xA9t\xC3\xA9.pdf");
  EXPECT_FALSE(NSFile::IsWholeNativePath(std::string("victim.pdf\0.tmp", 15)));
  EXPECT_TRUE(NSFile::IsWholeNativePath("victim.pdf"));
}

// The files every row of the table below starts from.
struct SVictims {
  ScratchFolder folder;
  std::wstring victim, victimDir, other, copyOut;
  SVictims() {
    folder.Write("victim.pdf", "the victim's bytes");
    folder.Write("other.bin", "another file");
    folder.Write("victimdir/inside.txt", "inside");
    victim = folder.wide("victim.pdf");
    victimDir = folder.wide("victimdir");
    other = folder.wide("other.bin");
    copyOut = folder.wide("copied");
  }
};

TEST(NativePath, EveryFileCallRefusesAPathHoldingANul) {
  const struct {
    const char* name;
    std::function<bool(const SVictims&)> call;  // true when the call refused
  } cases[] = {
      {"Remove",
       [](const SVictims& v) { return !CFileBinary::Remove(WithNul(v.victim, L".tmp")); }},
      {"Remove of a folder",
       [](const SVictims& v) { return !CFileBinary::Remove(WithNul(v.victimDir, L"x")); }},
      {"CreateFileW",
       [](const SVictims& v) { return !CFileBinary().CreateFileW(WithNul(v.victim, L".txt")); }},
      {"OpenFile for writing",
       [](const SVictims& v) { return !CFileBinary().OpenFile(WithNul(v.victim, L".x"), true); }},
      {"OpenFileNative append",
       [](const SVictims& v) {
         return !CFileBinary().OpenFileNative(WithNul(v.victim, L".x"), L"ab");
       }},
      {"Exists", [](const SVictims& v) { return !CFileBinary::Exists(WithNul(v.victim, L".x")); }},
      {"GetFileSize",
       [](const SVictims& v) { return CFileBinary::GetFileSize(WithNul(v.victim, L".x")) == -1; }},
      {"Copy onto",
       [](const SVictims& v) { return !CFileBinary::Copy(v.other, WithNul(v.victim, L".x")); }},
      {"Copy from",
       [](const SVictims& v) { return !CFileBinary::Copy(WithNul(v.victim, L".x"), v.copyOut); }},
      {"Move onto",
       [](const SVictims& v) { return !CFileBinary::Move(v.other, WithNul(v.victim, L".x")); }},
      {"Move from",
       [](const SVictims& v) { return !CFileBinary::Move(WithNul(v.victim, L".x"), v.copyOut); }},
      {"ReadAllBytes",
       [](const SVictims& v) {
         std::vector<uint8_t> bytes;
         return !CFileBinary::ReadAllBytes(WithNul(v.victim, L".x"), bytes) && bytes.empty();
       }},
      {"bounded ReadAllBytes",
       [](const SVictims& v) {
         std::vector<uint8_t> bytes;
         return !CFileBinary::ReadAllBytes(WithNul(v.victim, L".x"), bytes, 1000);
       }},
      {"SaveToFile",
       [](const SVictims& v) {
         return !CFileBinary::SaveToFile(WithNul(v.victim, L".txt"), L"new");
       }},
      {"ReplaceFileContent",
       [](const SVictims& v) {
         return NSFile::ReplaceFileContent(WithNul(v.victim, L".txt"), "new", 3) ==
                NSFile::EFileReplace::BadTarget;
       }},
      {"CFileLock",
       [](const SVictims& v) { return !NSFile::CFileLock(WithNul(v.victim, L".lock"), 0).Held(); }},
      {"CreateTempFileWithUniqueName",
       [](const SVictims& v) {
         return CFileBinary::CreateTempFileWithUniqueName(WithNul(v.victimDir, L"x"), L"t").empty();
       }},
      {"Directory Exists",
       [](const SVictims& v) { return !NSDirectory::Exists(WithNul(v.victimDir, L"x")); }},
      {"DeleteDirectory",
       [](const SVictims& v) { return !NSDirectory::DeleteDirectory(WithNul(v.victimDir, L"x")); }},
      {"DeleteDirectory keeping the root",
       [](const SVictims& v) {
         return !NSDirectory::DeleteDirectory(WithNul(v.victimDir, L"x"), false);
       }},
      {"CreateDirectory",
       [](const SVictims& v) {
         return !NSDirectory::CreateDirectory(WithNul(v.folder.wide("new"), L"x"));
       }},
      {"CreateNewDirectory",
       [](const SVictims& v) {
         return !NSDirectory::CreateNewDirectory(WithNul(v.folder.wide("new"), L"x"));
       }},
      {"CreateDirectories",
       [](const SVictims& v) {
         return !NSDirectory::CreateDirectories(WithNul(v.folder.wide("new"), L"/a/b"));
       }},
      {"CreateDirectoryWithUniqueName",
       [](const SVictims& v) {
         return NSDirectory::CreateDirectoryWithUniqueName(WithNul(v.victimDir, L"x")).empty();
       }},
      {"CopyDirectory onto",
       [](const SVictims& v) {
         return !NSDirectory::CopyDirectory(v.victimDir, WithNul(v.folder.wide("new"), L"x"));
       }},
      {"GetFiles",
       [](const SVictims& v) { return NSDirectory::GetFiles(WithNul(v.victimDir, L"x")).empty(); }},
      {"zip overFile",
       [](const SVictims& v) {
         return !CZipBuffer::overFile(WithNul(v.victim, L".zip"))->isOpen();
       }},
      {"zip saveToFile",
       [](const SVictims& v) {
         CZipBuffer zip;
         zip.create();
         zip.addFile("a.txt", reinterpret_cast<const unsigned char*>("a"), 1);
         return !zip.saveToFile(WithNul(v.victim, L".zip"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SVictims victims;
    const std::set<std::string> before = Snapshot(victims.folder);
    EXPECT_TRUE(c.call(victims)) << "a path holding a NUL was taken";
    EXPECT_EQ(Snapshot(victims.folder), before);
  }
}

}  // namespace
