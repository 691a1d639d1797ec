/*
 * Changes files and folders so that a run of changes can be taken back. Write and Move put
 * whatever holds the target name aside through KeepAside before replacing it, and Remove is that
 * putting aside alone. A Step is pushed only once its change has succeeded, so m_steps lists the
 * changes made, oldest first. Keep and Undo work from that list alone and both empty it. The
 * destructor runs Undo, so changes last only if Keep came first.
 */
#include "FolderChanges_p.h"

#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/NativePath.h>

#include <system_error>

namespace sealkit {
namespace {

namespace fs = std::filesystem;

// Kept files are named beside what they keep; a thousand of them for one name means
// something else is wrong.
constexpr int kAsideNames = 1000;

// Looks at the name itself and not through a link, so a link whose target is gone still counts as
// something to keep.
bool Names(const fs::path& path) {
  std::error_code error;
  return !path.empty() && fs::exists(fs::symlink_status(path, error));
}

}  // namespace

fs::path NativeFsPath(const std::wstring& path) {
  std::string native;
  return NSFile::ToNativePath(path, native) ? fs::path(native) : fs::path();
}

CFolderChanges::~CFolderChanges() {
  Undo();
}

fs::path CFolderChanges::KeepAside(const fs::path& target, bool rename) {
  std::error_code error;
  for (int n = 0; n < kAsideNames; ++n) {
    const fs::path aside = target.string() + ".kel-undo-" + std::to_string(n);
    if (Names(aside)) continue;
    if (rename) {
      // A rename would silently replace a file already at the aside name, so the test for a free
      // name has to come first.
      fs::rename(target, aside, error);
      return error ? fs::path() : aside;
    }
    fs::create_hard_link(target, aside, error);
    if (!error) return aside;
    if (error == std::errc::file_exists) continue;
    // A file system without hard links: a copy keeps the bytes just as well.
    if (fs::copy_file(target, aside, fs::copy_options::none, error)) return aside;
    // A copy that broke off may have left part of the bytes under the aside name.
    fs::remove(aside, error);
    return fs::path();
  }
  return fs::path();
}

bool CFolderChanges::Write(const std::wstring& target, const unsigned char* data, size_t length) {
  // A link in the part's place is replaced, never written through.
  NSFile::CFileReplacement replacement(target, NSFile::SFileReplaceRules{-1, false, false});
  if (replacement.Status() != NSFile::EFileReplace::Done) return false;
  if (length && !replacement.Write(data, length)) return false;
  const fs::path native = NativeFsPath(target);
  if (native.empty()) return false;
  fs::path backup;
  if (Names(native)) {
    // Done after the new bytes are written, so a failed write leaves no aside name. The hard link
    // leaves the target name in place until Commit.
    backup = KeepAside(native, false);
    if (backup.empty()) return false;
  }
  if (replacement.Commit() != NSFile::EFileReplace::Done) {
    std::error_code error;
    if (!backup.empty()) fs::remove(backup, error);
    return false;
  }
  m_steps.push_back({backup.empty() ? Kind::Created : Kind::Replaced, native, {}, backup});
  return true;
}

bool CFolderChanges::Remove(const std::wstring& target) {
  const fs::path native = NativeFsPath(target);
  if (native.empty()) return false;
  if (!Names(native)) return true;
  const fs::path backup = KeepAside(native, true);
  if (backup.empty()) return false;
  m_steps.push_back({Kind::Removed, native, {}, backup});
  return true;
}

bool CFolderChanges::Move(const std::wstring& from, const std::wstring& to) {
  const fs::path source = NativeFsPath(from), target = NativeFsPath(to);
  if (!Names(source) || target.empty()) return false;
  fs::path backup;
  if (Names(target)) {
    backup = KeepAside(target, true);
    if (backup.empty()) return false;
  }
  std::error_code error;
  fs::rename(source, target, error);
  if (error) {
    // The target was moved away above, so a failed move has to give it its old file back.
    if (!backup.empty()) fs::rename(backup, target, error);
    return false;
  }
  m_steps.push_back({Kind::Moved, target, source, backup});
  return true;
}

bool CFolderChanges::MakeFolder(const std::wstring& folder) {
  const fs::path native = NativeFsPath(folder);
  if (native.empty()) return false;
  std::error_code error;
  if (fs::is_directory(native, error)) return true;
  // Makes one level only: the parent has to exist, and a file already holding the name leads to
  // false.
  if (!fs::create_directory(native, error) || error) return false;
  m_steps.push_back({Kind::MadeFolder, native, {}, {}});
  return true;
}

void CFolderChanges::Keep() {
  std::error_code error;
  for (const Step& step : m_steps)
    if (!step.backup.empty()) fs::remove(step.backup, error);
  // With no steps left, the destructor's Undo does nothing.
  m_steps.clear();
}

void CFolderChanges::Undo() {
  std::error_code error;
  // Order matters when one name changed twice: two writes of a.xml keep the original as undo-0 and
  // the first write as undo-1. Newest first restores undo-1, then undo-0; the other way round
  // would end with the first write's bytes.
  for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step) {
    switch (step->kind) {
      case Kind::Created:
      case Kind::MadeFolder:  // empty again once the steps made in it are taken back
        fs::remove(step->target, error);
        break;
      case Kind::Replaced:
      case Kind::Removed:
        fs::rename(step->backup, step->target, error);
        break;
      case Kind::Moved:
        // The moved file has to leave the target name first, or the old file would be renamed over
        // it and the moved one lost.
        fs::rename(step->target, step->from, error);
        if (!step->backup.empty()) fs::rename(step->backup, step->target, error);
        break;
    }
  }
  m_steps.clear();
}

}  // namespace sealkit
