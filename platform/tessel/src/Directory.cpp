/*
 * Creates, lists, copies and deletes folders named by wide paths. Each path is converted to a
 * native one before the file system is asked, and a path without a native form counts as a failure
 * or an empty list. Errors come back as false or as an empty result through error codes rather
 * than file system exceptions, and creation is mostly judged by asking Exists afterwards.
 */
#include <tessel/Directory.h>

#include <tessel/File.h>
#include <tessel/NoMemory.h>
#include <tessel/SystemPath.h>

#include "NativePath_p.h"

#include <tessel/NativePath.h>

#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <system_error>

namespace NSDirectory {
namespace fs = std::filesystem;
using tessel_detail::FromFsPath;
using tessel_detail::ToFsPath;

namespace {

// Appends the full paths of the entries that keep accepts. A folder that can't be opened adds
// nothing, and an error midway leaves what was found so far.
template <typename Keep>
void ListInto(const std::wstring& folder, bool recursive, Keep keep,
              std::vector<std::wstring>& out) {
  std::error_code ec;
  const std::optional<fs::path> native = ToFsPath(folder);
  if (!native) return;
  fs::directory_iterator it(*native, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::wstring full = NSSystemPath::Combine(folder, FromFsPath(entry.path().filename()));
    std::error_code typeEc;
    const bool isDir = entry.is_directory(typeEc);
    if (keep(isDir)) out.push_back(full);
    // A link to a folder counts as a folder for keep but isn't entered, so a link pointing back up
    // the tree can't cause endless recursion.
    if (recursive && isDir && !entry.is_symlink(typeEc)) ListInto(full, true, keep, out);
  }
}

// Copies the folder's entries into `to` as a recursive copy does, links copied as links, each
// file through CFileBinary::Copy, so that a file copied over another replaces it whole or not
// at all. The first entry that cannot be copied (a link or a folder over an existing name, a
// special file, a name with no faithful wide form) ends the copy with false.
bool CopyFolderInto(const fs::path& native, const std::wstring& from, const std::wstring& to,
                    bool overwrite) {
  std::error_code ec;
  fs::directory_iterator it(native, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path leaf = it->path().filename();
    const std::wstring name = FromFsPath(leaf);
    std::string back;
    // The copy below goes by the wide name, so that name must convert back to exactly the same
    // native bytes; otherwise it would address a different file.
    if (!NSFile::ToNativePath(name, back) || back != leaf.native()) return false;
    const std::wstring source = NSSystemPath::Combine(from, name);
    const std::wstring target = NSSystemPath::Combine(to, name);
    const std::optional<fs::path> targetPath = ToFsPath(target);
    if (!targetPath) return false;
    std::error_code typeEc;
    const fs::file_status kind = it->symlink_status(typeEc);
    // Neither status follows links, so a dangling link at the target still counts as an existing
    // name.
    const fs::file_status there = fs::symlink_status(*targetPath, typeEc);
    if (fs::is_symlink(kind)) {
      if (fs::exists(there)) return false;
      fs::copy_symlink(it->path(), *targetPath, typeEc);
      if (typeEc) return false;
    } else if (fs::is_directory(kind)) {
      // An existing real folder is merged into. A new one takes its attributes from the source
      // folder, which is passed as the second path.
      if (!fs::is_directory(there) && !fs::create_directory(*targetPath, it->path(), typeEc))
        return false;
      if (!CopyFolderInto(it->path(), source, target, overwrite)) return false;
    } else if (!fs::is_regular_file(kind) || fs::is_directory(fs::status(*targetPath, typeEc))) {
      // With overwrite off, a file whose name is already taken is skipped, and the copy still
      // counts as successful.
      return false;
    } else if (overwrite || !fs::exists(there)) {
      if (!NSFile::CFileBinary::Copy(source, target)) return false;
    }
  }
  return !ec;
}

// Directory iteration has no defined order, so the lists are sorted to give the same result each
// time.
std::vector<std::wstring> Sorted(std::vector<std::wstring> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

bool Exists(const std::wstring& path) {
  std::error_code ec;
  const std::optional<fs::path> native = ToFsPath(path);
  return native && !path.empty() && fs::is_directory(*native, ec);
}

// Succeeds when the folder is there afterwards, whether or not this call made it.
bool CreateDirectory(const std::wstring& path) {
  std::error_code ec;
  const std::optional<fs::path> native = ToFsPath(path);
  if (!native || path.empty()) return false;
  fs::create_directory(*native, ec);
  return Exists(path);
}

// True only if this call made the folder; create_directory answers false without an error for one
// that already exists.
bool CreateNewDirectory(const std::wstring& path) {
  std::error_code ec;
  const std::optional<fs::path> native = ToFsPath(path);
  return native && !path.empty() && fs::create_directory(*native, ec) && !ec;
}

bool CreateDirectories(const std::wstring& path) {
  std::error_code ec;
  const std::optional<fs::path> native = ToFsPath(tessel_detail::WithoutTrailingSeparators(path));
  if (!native || path.empty()) return false;
  fs::create_directories(*native, ec);
  return Exists(path);
}

std::wstring CreateDirectoryWithUniqueName(const std::wstring& parent) {
  const std::wstring base = parent.empty() ? GetTempPath() : parent;
  // mkdtemp replaces the six X characters in place and creates the folder in the same step, so the
  // string must be writable and holds the final name afterwards.
  std::optional<std::string> name = tessel_detail::ToNative(NSSystemPath::Combine(base, L"XXXXXX"));
  if (!name || !::mkdtemp(name->data())) return std::wstring();
  return NSStringExt::Utf8ToWide(*name);
}

// Owners delete their folders in destructors: memory running out answers false, never throws.
bool DeleteDirectory(const std::wstring& path, bool deleteRoot) {
  return NSNoMemory::OrFailed(false, [&] {
    std::error_code ec;
    if (path.empty() || !Exists(path)) return false;
    const fs::path root = *ToFsPath(path);  // Exists refused a path without a native form
    // remove_all reports failure as the largest uintmax_t value, not as zero.
    if (deleteRoot) return fs::remove_all(root, ec) != static_cast<std::uintmax_t>(-1) && !ec;
    bool ok = true;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      // A separate error code keeps one failed removal from ending the loop: the remaining entries
      // are still deleted, and the result is false.
      std::error_code removeEc;
      fs::remove_all(it->path(), removeEc);
      ok = ok && !removeEc;
    }
    return ok && !ec;
  });
}

bool CopyDirectory(const std::wstring& from, const std::wstring& to, bool overwrite) {
  if (!Exists(from) || to.empty() || !CreateDirectories(to)) return false;
  return CopyFolderInto(*ToFsPath(from), from, to, overwrite);  // both checked by Exists
}

// Everything that isn't a folder is listed, including links to files.
std::vector<std::wstring> GetFiles(const std::wstring& path, bool recursive) {
  std::vector<std::wstring> out;
  if (!path.empty())
    ListInto(
        path, recursive, [](bool isDir) { return !isDir; }, out);
  return Sorted(std::move(out));
}

std::vector<std::wstring> GetDirectories(const std::wstring& path) {
  std::vector<std::wstring> out;
  if (!path.empty())
    ListInto(
        path, false, [](bool isDir) { return isDir; }, out);
  return Sorted(std::move(out));
}

std::wstring GetTempPath() {
  return NSFile::CFileBinary::GetTempPath();
}

}  // namespace NSDirectory
