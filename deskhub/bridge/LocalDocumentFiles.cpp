/*
 * Builds paths and addresses for a local document's folder, numbers its media and users, and keeps
 * its changes file. AppendChanges writes each text in the form made by ChangesFileItem, and
 * CutChangesAfter counts on that form to find item borders by quotes alone.
 */
#include "LocalDocumentFiles.h"

#include "ScriptText.h"
#include "docservices/ChangesFile.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/NativePath.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

namespace kel_client_renderer {
namespace {

// Empty (which names no file) for a path holding a NUL.
std::filesystem::path NativePath(const std::wstring& path) {
  std::string native;
  return NSFile::ToNativePath(path, native) ? std::filesystem::path(native)
                                            : std::filesystem::path();
}

}  // namespace

std::wstring LocalPathAddress(const std::wstring& path) {
  return (!path.empty() && path[0] == L'/' ? L"file://" : L"file:///") + path;
}

std::wstring ChangesFilePath(const std::wstring& folder) {
  return NSChangesFile::Path(folder);
}

void EnsureChangesFolder(const std::wstring& folder) {
  const std::wstring changes = NSChangesFile::FolderPath(folder);
  if (!NSDirectory::Exists(changes)) NSDirectory::CreateDirectory(changes);
}

// Goes by the file count alone, so three files give 4 even if that name exists; FreeMediaNumber is
// the one that looks at names.
int NextMediaNumber(const std::wstring& folder) {
  const size_t files = NSDirectory::GetFiles(folder + L"/media", false).size();
  return files >= static_cast<size_t>(std::numeric_limits<int>::max())
             ? std::numeric_limits<int>::max()
             : static_cast<int>(files) + 1;
}

// A number is taken if any of the extensions exists with it. The parts are joined without a
// separator, so media or prefix must bring it. The largest int ends the search and is returned
// untested.
int FreeMediaNumber(const std::wstring& media, int from, const std::wstring& prefix,
                    const std::vector<std::wstring>& extensions) {
  const auto taken = [&](int number) {
    for (const std::wstring& extension : extensions)
      if (NSFile::CFileBinary::Exists(media + prefix + std::to_wstring(number) + extension))
        return true;
    return false;
  };
  int number = from;
  while (number < std::numeric_limits<int>::max() && taken(number)) ++number;
  return number;
}

bool CopyFileWhole(const std::wstring& from, const std::wstring& to) {
  // The helper takes the target first, the reverse of this function.
  return NSFile::ReplaceFileWithCopy(to, from) == NSFile::EFileReplace::Done;
}

std::string ChangesFileItem(const std::string& utf8) {
  std::string item = "\"";
  item.reserve(utf8.size() + 3);
  for (char ch : utf8) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\' || c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      item += c == '\\' ? "\\\\" : escaped;
    } else {
      item += ch;
    }
  }
  item += "\",";
  return item;
}

bool AppendChanges(const std::wstring& file, const std::vector<std::string>& texts) {
  NSFile::CFileBinary out;
  if (!out.OpenFileNative(file, L"a+")) return false;
  // The size before the first write is the point to return to on failure.
  const long before = out.GetFileSize();
  bool written = before >= 0;
  for (const std::string& text : texts) {
    const std::string item = ChangesFileItem(text);
    written = written && out.WriteFile(item.data(), static_cast<unsigned long>(item.size()));
  }
  // Closing comes first in the condition so that it also happens after a failed write, and before
  // the file is resized.
  if (out.CloseFile() && written) return true;
  // A cut item would spoil every later one: the file goes back to its whole items.
  std::error_code error;
  if (before >= 0)
    std::filesystem::resize_file(NativePath(file), static_cast<uintmax_t>(before), error);
  return false;
}

// With items 1, the file "a","b", is cut at its third quote, offset 4, leaving "a", behind. A
// negative count keeps everything, and a file that is unreadable or has no more items counts as
// success.
bool CutChangesAfter(const std::wstring& file, int64_t items) {
  if (items < 0) return true;
  std::vector<uint8_t> bytes;
  if (!NSFile::CFileBinary::ReadAllBytes(file, bytes)) return true;
  const uint64_t quotesBefore = 2 * static_cast<uint64_t>(items);
  uint64_t quotes = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '"') continue;
    if (quotes == quotesBefore) {
      std::error_code error;
      std::filesystem::resize_file(NativePath(file), i, error);
      return !error;
    }
    ++quotes;
  }
  return true;
}

int64_t AdvanceUserNumber(const std::wstring& folder) {
  const std::wstring file = folder + L"/user_name.log";
  int64_t number = 1;
  std::string text;
  if (NSFile::CFileBinary::ReadAllTextUtf8A(file, text)) {
    int64_t stored = 0;
    // Text without a leading number counts as 0, so numbering restarts at 1, as with a missing
    // file; a stored 7 gives 8, and the largest value stays put instead of overflowing.
    if (!ParseLeadingInt64(text, &stored)) stored = 0;
    number = stored == std::numeric_limits<int64_t>::max() ? stored : stored + 1;
  }
  // Replaced whole, so that a failed write keeps the old number.
  const std::string decimal = std::to_string(number);
  NSFile::ReplaceFileContent(file, decimal.data(), decimal.size());
  return number;
}

}  // namespace kel_client_renderer
