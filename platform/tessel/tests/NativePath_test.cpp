// A path holding a NUL names no file on Linux: the kernel would stop at the NUL and act on
// the file named by what comes before it. A path holding a value that is no character (a
// surrogate, a value past U+10FFFF) has no UTF-8 form: its stand-in U+FFFD would name another
// file. Every file and folder call refuses such a path and leaves every file and folder as it
// was.
#include <tessel/Directory.h>
#include <tessel/DovoviUtils.h>
#include <tessel/File.h>
#include <tessel/FileAside.h>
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

// The values a path may hold that are no character, with a NUL first.
const wchar_t kNotCharacters[] = {L'\0',
                                  static_cast<wchar_t>(0xD800),
                                  static_cast<wchar_t>(0xDBFF),
                                  static_cast<wchar_t>(0xDC00),
                                  static_cast<wchar_t>(0xDFFF),
                                  static_cast<wchar_t>(0x110000),
                                  static_cast<wchar_t>(0x7FFFFFFF)};

// The stand-in a converter gives for a value that is no character, in UTF-8.
const char kReplacement[] = "\xEF\xBF\xBD";

TEST(NativePath, APathHoldingANulOrAValueThatIsNoCharacterHasNoNativeForm) {
  std::string native = "stale";
  EXPECT_FALSE(NSFile::ToNativePath(WithNul(L"/tmp/victim.pdf", L".tmp"), native));
  EXPECT_TRUE(native.empty());
  for (const wchar_t value : kNotCharacters) {
    SCOPED_TRACE(static_cast<unsigned long>(value));
    native = "stale";
    EXPECT_FALSE(NSFile::ToNativePath(L"/tmp/" + std::wstring(1, value) + L".txt", native));
    EXPECT_TRUE(native.empty());
    EXPECT_FALSE(NSFile::IsWholeNativePath(L"/tmp/" + std::wstring(1, value) + L".txt"));
  }
  // A character past the basic plane is one value here, not a pair.
  EXPECT_TRUE(NSFile::ToNativePath(L"/tmp/\U0001F600\uFFFD\U0010FFFF.txt", native));
  EXPECT_EQ(native, "/tmp/\xF0\x9F\x98\x80\xEF\xBF\xBD\xF4\x8F\xBF\xBF.txt");
  EXPECT_TRUE(NSFile::ToNativePath(L"/tmp/\u00e9t\u00e9.pdf", native));
  EXPECT_EQ(native, "/tmp/\xC3\xA9t\xC3\xA9.pdf");
  EXPECT_FALSE(NSFile::IsWholeNativePath(std::string("victim.pdf\0.tmp", 15)));
  EXPECT_TRUE(NSFile::IsWholeNativePath("victim.pdf"));
}

// The files every row of the table below starts from, and the hostile path of each row: with a
// NUL, `base` + NUL + `tail`, which the kernel would take for `base`; with a value that is no
// character, `base` + that value, whose stand-in U+FFFD names the victims kept under
// `base` + U+FFFD.
struct SVictims {
  ScratchFolder folder;
  std::wstring victim, victimDir, other, copyOut;
  wchar_t value;
  explicit SVictims(wchar_t notCharacter) : value(notCharacter) {
    folder.Write("victim.pdf", "the victim's bytes");
    folder.Write("other.bin", "another file");
    folder.Write("victimdir/inside.txt", "inside");
    folder.Write(std::string("victim.pdf") + kReplacement, "the other victim's bytes");
    folder.Write(std::string("victimdir") + kReplacement + "/inside.txt", "inside too");
    CZipBuffer zip;
    zip.create();
    zip.addFile("inside.txt", reinterpret_cast<const unsigned char*>("zipped"), 6);
    unsigned char* bytes = nullptr;
    unsigned int length = 0;
    if (zip.save(bytes, length)) folder.Write("archive.zip", std::string(bytes, bytes + length));
    delete[] bytes;
    victim = folder.wide("victim.pdf");
    victimDir = folder.wide("victimdir");
    other = folder.wide("other.bin");
    copyOut = folder.wide("copied");
  }
  std::wstring Hostile(const std::wstring& base, const wchar_t* tail) const {
    return value == L'\0' ? WithNul(base, tail) : base + std::wstring(1, value);
  }
};

TEST(NativePath, EveryFileCallRefusesAPathHoldingANulOrAValueThatIsNoCharacter) {
  const struct {
    const char* name;
    std::function<bool(const SVictims&)> call;  // true when the call refused
  } cases[] = {
      {"Remove",
       [](const SVictims& v) { return !CFileBinary::Remove(v.Hostile(v.victim, L".tmp")); }},
      {"Remove of a folder",
       [](const SVictims& v) { return !CFileBinary::Remove(v.Hostile(v.victimDir, L"x")); }},
      {"CreateFileW",
       [](const SVictims& v) { return !CFileBinary().CreateFileW(v.Hostile(v.victim, L".txt")); }},
      {"OpenFile for writing",
       [](const SVictims& v) { return !CFileBinary().OpenFile(v.Hostile(v.victim, L".x"), true); }},
      {"OpenFileNative append",
       [](const SVictims& v) {
         return !CFileBinary().OpenFileNative(v.Hostile(v.victim, L".x"), L"ab");
       }},
      {"Exists",
       [](const SVictims& v) { return !CFileBinary::Exists(v.Hostile(v.victim, L".x")); }},
      {"GetFileSize",
       [](const SVictims& v) {
         return CFileBinary::GetFileSize(v.Hostile(v.victim, L".x")) == -1;
       }},
      {"Copy onto",
       [](const SVictims& v) { return !CFileBinary::Copy(v.other, v.Hostile(v.victim, L".x")); }},
      {"Copy from",
       [](const SVictims& v) { return !CFileBinary::Copy(v.Hostile(v.victim, L".x"), v.copyOut); }},
      {"Move onto",
       [](const SVictims& v) { return !CFileBinary::Move(v.other, v.Hostile(v.victim, L".x")); }},
      {"Move from",
       [](const SVictims& v) { return !CFileBinary::Move(v.Hostile(v.victim, L".x"), v.copyOut); }},
      {"ReadAllBytes",
       [](const SVictims& v) {
         std::vector<uint8_t> bytes;
         return !CFileBinary::ReadAllBytes(v.Hostile(v.victim, L".x"), bytes) && bytes.empty();
       }},
      {"bounded ReadAllBytes",
       [](const SVictims& v) {
         std::vector<uint8_t> bytes;
         return !CFileBinary::ReadAllBytes(v.Hostile(v.victim, L".x"), bytes, 1000);
       }},
      {"SaveToFile",
       [](const SVictims& v) {
         return !CFileBinary::SaveToFile(v.Hostile(v.victim, L".txt"), L"new");
       }},
      {"ReplaceFileContent",
       [](const SVictims& v) {
         return NSFile::ReplaceFileContent(v.Hostile(v.victim, L".txt"), "new", 3) ==
                NSFile::EFileReplace::BadTarget;
       }},
      {"SetAsideUnreadable",
       [](const SVictims& v) { return !NSFile::SetAsideUnreadable(v.Hostile(v.victim, L".x")); }},
      {"CFileLock",
       [](const SVictims& v) {
         return !NSFile::CFileLock(v.Hostile(v.victim, L".lock"), 0).Held();
       }},
      {"CreateTempFileWithUniqueName",
       [](const SVictims& v) {
         return CFileBinary::CreateTempFileWithUniqueName(v.Hostile(v.victimDir, L"x"), L"t")
             .empty();
       }},
      {"Directory Exists",
       [](const SVictims& v) { return !NSDirectory::Exists(v.Hostile(v.victimDir, L"x")); }},
      {"DeleteDirectory",
       [](const SVictims& v) {
         return !NSDirectory::DeleteDirectory(v.Hostile(v.victimDir, L"x"));
       }},
      {"DeleteDirectory keeping the root",
       [](const SVictims& v) {
         return !NSDirectory::DeleteDirectory(v.Hostile(v.victimDir, L"x"), false);
       }},
      {"CreateDirectory",
       [](const SVictims& v) {
         return !NSDirectory::CreateDirectory(v.Hostile(v.folder.wide("new"), L"x"));
       }},
      {"CreateNewDirectory",
       [](const SVictims& v) {
         return !NSDirectory::CreateNewDirectory(v.Hostile(v.folder.wide("new"), L"x"));
       }},
      {"CreateDirectories",
       [](const SVictims& v) {
         return !NSDirectory::CreateDirectories(v.Hostile(v.folder.wide("new"), L"/a/b"));
       }},
      {"CreateDirectoryWithUniqueName",
       [](const SVictims& v) {
         return NSDirectory::CreateDirectoryWithUniqueName(v.Hostile(v.victimDir, L"x")).empty();
       }},
      {"CopyDirectory onto",
       [](const SVictims& v) {
         return !NSDirectory::CopyDirectory(v.victimDir, v.Hostile(v.folder.wide("new"), L"x"));
       }},
      {"GetFiles",
       [](const SVictims& v) {
         return NSDirectory::GetFiles(v.Hostile(v.victimDir, L"x")).empty();
       }},
      {"zip overFile",
       [](const SVictims& v) {
         return !CZipBuffer::overFile(v.Hostile(v.victim, L".zip"))->isOpen();
       }},
      {"zip ExtractToDirectory into",
       [](const SVictims& v) {
         return CDovoviUtils().ExtractToDirectory(v.folder.wide("archive.zip"),
                                                  v.Hostile(v.victimDir, L"x")) != 0;
       }},
      {"zip CompressFileOrDirectory from",
       [](const SVictims& v) {
         return CDovoviUtils().CompressFileOrDirectory(v.Hostile(v.victimDir, L"x"),
                                                       v.folder.wide("out.zip")) != 0;
       }},
      {"zip saveToFile",
       [](const SVictims& v) {
         CZipBuffer zip;
         zip.create();
         zip.addFile("a.txt", reinterpret_cast<const unsigned char*>("a"), 1);
         return !zip.saveToFile(v.Hostile(v.victim, L".zip"));
       }},
  };
  for (const wchar_t value : kNotCharacters) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(value));
      SVictims victims(value);
      const std::set<std::string> before = Snapshot(victims.folder);
      EXPECT_TRUE(c.call(victims)) << "a path holding a value that names no file was taken";
      EXPECT_EQ(Snapshot(victims.folder), before);
    }
  }
}

}  // namespace
