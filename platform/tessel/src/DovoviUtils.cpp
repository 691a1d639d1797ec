/*
 * Packs files or folders into zip archives, extracts them and looks up single entries. Reading
 * methods open the archive anew on each call through a handle that closes itself, then locate one
 * entry or walk them all. Packing first lists the sources, writes them to a temporary archive and
 * commits it in place of the target last. Results are kOk, which is 0, or kFailed, so even the
 * yes-or-no questions answer 0 for yes.
 */
#include "tessel/DovoviUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>

#include "NativePath_p.h"
#include "SafeExtract_p.h"
#include "ZipIo_p.h"
#include "tessel/FileReplace.h"
#include "tessel/RegularFile.h"
#include "tessel/StringExt.h"

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;

// One value for the whole process, shared by every CDovoviUtils object; atomic so that threads may
// set and read it at once.
std::atomic<int> gAddonFlag{0};

std::string Utf8(const std::wstring& text) {
  return NSStringExt::WideToUtf8(text);
}

// A file path's native form; empty, which opens nothing, when the path has none.
std::string NativeOrNothing(const std::wstring& path) {
  return tessel_detail::ToNative(path).value_or(std::string());
}

// Writes one entry of the archive below the folder; false when it is refused or fails.
bool ExtractEntry(unzFile file, const NSZip::EntryInfo& info, NSZip::SafeFolder& folder,
                  bool withoutPaths, uint64_t maxSize) {
  std::vector<std::string> components;
  if (info.symlink || !NSZip::SafeEntryComponents(info.name, components)) return false;
  const char last = info.name.back();
  // A name ending in a separator is a folder entry. When paths are dropped there is nothing to
  // create for it, and it counts as extracted.
  if (last == '/' || last == '\\') return withoutPaths || folder.CreateFolders(components);
  // Keeps the file name alone: "a/b/c.txt" becomes "c.txt". Entries of the same name from
  // different folders thus share one target.
  if (withoutPaths) components.erase(components.begin(), components.end() - 1);
  return folder.WriteFile(components, [&](const NSZip::SafeFolder::Writer& write) {
    return NSZip::ReadCurrentEntry(file, maxSize, write);
  });
}

struct SourceFile {
  std::filesystem::path path;
  std::string entryName;
  bool folder = false;
};

// Files and empty folders below `root` in folder order; symbolic links are left out.
bool ListFolder(const std::filesystem::path& root, std::vector<SourceFile>& out) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(root, error), end;
  for (; !error && it != end; it.increment(error)) {
    // The status of the link itself is taken, so a link is neither a regular file nor a folder
    // here and falls through both branches.
    const auto status = it->symlink_status(error);
    if (error) return false;
    const std::string name = it->path().lexically_relative(root).generic_string();
    if (std::filesystem::is_regular_file(status)) {
      // Only empty folders get an entry of their own, marked by the trailing slash; the others are
      // implied by the names of the files in them.
      out.push_back({it->path(), name, false});
    } else if (std::filesystem::is_directory(status) &&
               std::filesystem::is_empty(it->path(), error)) {
      out.push_back({it->path(), name + "/", true});
    }
  }
  return !error;
}

bool AddSourceFile(zipFile zip, const SourceFile& source, int method, int level, bool fileTimes) {
  NSZip::NewEntry entry;
  entry.name = source.entryName;
  entry.method = method;
  entry.level = level;
  struct stat info {};
  // If the time isn't wanted or can't be read, the entry keeps its default date and is still
  // packed.
  if (fileTimes && stat(source.path.c_str(), &info) == 0)
    entry.dosDate = NSZip::DosDateOf(static_cast<long long>(info.st_mtime));
  if (source.folder) return NSZip::AddEntry(zip, entry, nullptr, 0);
  // A FIFO or a device in the folder is no file to pack: refused, never waited on.
  NSFile::CRegularFileStream in(source.path.string());
  if (!in || !NSZip::BeginEntry(zip, entry)) return false;
  std::vector<char> chunk(64 * 1024);
  bool ok = true;
  // The last read comes up short and puts the stream in a failed state, but gcount still gives its
  // bytes. A file of 100000 bytes is written as 65536 and then 34464, after which the loop ends.
  while (ok && in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<size_t>(in.gcount());
    ok = NSZip::WriteEntryData(zip, reinterpret_cast<const uint8_t*>(chunk.data()), got);
  }
  // Reaching the end of the file tells a complete read from one that broke off with an error.
  ok = ok && in.eof();
  // EndEntry stands first so that the entry is closed even when the data failed.
  return NSZip::EndEntry(zip) && ok;
}

}  // namespace

CDovoviUtils::CDovoviUtils() : m_maxEntrySize(NSZip::kDefaultMaxEntrySize) {}

int CDovoviUtils::LoadFileHeadFromArchive(const std::wstring& zipFile,
                                          const std::wstring& entryName, size_t count,
                                          std::string& head) {
  head.clear();
  NSZip::UnzipHandle unzip = NSZip::OpenArchiveFile(NativeOrNothing(zipFile));
  // The final 1 asks for a case-sensitive match of the entry name.
  if (!unzip || unzLocateFile(unzip.get(), Utf8(entryName).c_str(), 1) != UNZ_OK ||
      !NSZip::ReadCurrentEntryHead(unzip.get(), count, head))
    return kFailed;
  return kOk;
}

void CDovoviUtils::SetMaxEntrySize(uint64_t bytes) {
  m_maxEntrySize = bytes;
}
void CDovoviUtils::SetAddonFlag(int flag) {
  gAddonFlag = flag;
}
int CDovoviUtils::GetAddonFlag() {
  return gAddonFlag;
}

int CDovoviUtils::ExtractToDirectory(const std::wstring& zipFile, const std::wstring& directory,
                                     const wchar_t* password, short withoutPaths) {
  // Encrypted extraction isn't offered: a non-empty password fails before anything is opened,
  // while null or empty passes.
  if (password && *password) return kFailed;
  NSZip::UnzipHandle unzip = NSZip::OpenArchiveFile(NativeOrNothing(zipFile));
  if (!unzip) return kFailed;
  NSZip::SafeFolder folder(NativeOrNothing(directory));
  if (!folder.IsOpen()) return kFailed;
  bool allExtracted = true;
  const bool listed = NSZip::ForEachEntry(unzip.get(), [&](const NSZip::EntryInfo& info) {
    // A refused or failed entry doesn't stop the walk. The others are still extracted, and the
    // call reports kFailed at the end.
    if (!ExtractEntry(unzip.get(), info, folder, withoutPaths != 0, m_maxEntrySize))
      allExtracted = false;
  });
  return listed && allExtracted ? kOk : kFailed;
}

int CDovoviUtils::CompressFileOrDirectory(const std::wstring& source, const std::wstring& zipFile,
                                          bool sorted, int method, short level, bool fileTimes) {
  const std::optional<std::filesystem::path> native = tessel_detail::ToFsPath(source);
  if (!native) return kFailed;
  const std::filesystem::path& root = *native;
  std::error_code error;
  std::vector<SourceFile> files;
  // A source that is itself a symbolic link is refused, since its own status is neither file nor
  // folder.
  const auto status = std::filesystem::symlink_status(root, error);
  if (std::filesystem::is_regular_file(status)) {
    files.push_back({root, root.filename().string(), false});
  } else if (!std::filesystem::is_directory(status) || !ListFolder(root, files)) {
    return kFailed;
  }
  if (sorted)
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.entryName < b.entryName; });

  // Created after the listing, so a temporary file that lands inside the source folder can't be
  // packed into itself.
  NSFile::CFileReplacement replacement(zipFile);
  NSZip::ZipHandle zip = replacement.Status() == NSFile::EFileReplace::Done
                             ? NSZip::CreateZipFile(Utf8(replacement.TemporaryPath()))
                             : nullptr;
  bool ok = zip != nullptr;
  for (const SourceFile& file : files) {
    if (!ok) break;
    ok = AddSourceFile(zip.get(), file, method, level, fileTimes);
  }
  // The archive has to be closed before the commit, because closing writes the zip's central
  // directory. CloseZip stands first so it also runs after a failure, and a failed close spoils
  // the result too.
  ok = NSZip::CloseZip(zip) && ok;
  if (!ok) replacement.Fail();
  return replacement.Commit() == NSFile::EFileReplace::Done ? kOk : kFailed;
}

int CDovoviUtils::IsArchive(const std::wstring& path) {
  return NSZip::OpenArchiveFile(NativeOrNothing(path)) ? kOk : kFailed;
}

int CDovoviUtils::IsFileExistInArchive(const std::wstring& zipFile, const std::wstring& entryName) {
  NSZip::UnzipHandle unzip = NSZip::OpenArchiveFile(NativeOrNothing(zipFile));
  return unzip && unzLocateFile(unzip.get(), Utf8(entryName).c_str(), 1) == UNZ_OK ? kOk : kFailed;
}

// On success the caller owns a new[] block of at least one byte, so an empty entry still gives a
// non-null pointer with length 0. On failure *data is null and length is 0. Entries are read under
// the limit set by SetMaxEntrySize.
int CDovoviUtils::LoadFileFromArchive(const std::wstring& zipFile, const std::wstring& entryName,
                                      unsigned char** data, unsigned long& length) {
  if (data) *data = nullptr;
  length = 0;
  NSZip::UnzipHandle unzip = NSZip::OpenArchiveFile(NativeOrNothing(zipFile));
  std::vector<uint8_t> bytes;
  if (!data || !unzip || unzLocateFile(unzip.get(), Utf8(entryName).c_str(), 1) != UNZ_OK ||
      !NSZip::ReadCurrentEntry(unzip.get(), m_maxEntrySize, bytes))
    return kFailed;
  *data = new unsigned char[bytes.empty() ? 1 : bytes.size()];
  std::copy(bytes.begin(), bytes.end(), *data);
  length = static_cast<unsigned long>(bytes.size());
  return kOk;
}
