/*
 * Serves the parts of a package from a folder on disk. Each operation that takes a part path first
 * passes it through GetFullPath, which answers an empty string for a path that is refused, and
 * stops there if it is empty. Reads then go straight to the file, while Write, Move, Remove and
 * CreateDirectory go through Change, which runs them in the open change set m_changes or in one of
 * their own. BeginChanges opens that set, and KeepChanges or UndoChanges closes it. The lock in
 * m_lock is separate: the changing methods do not take it themselves, so a caller calls
 * LockForChange first.
 */
#include "Folder_p.h"

#include "FolderChanges_p.h"
#include "PackageLock_p.h"
#include "PackagePath_p.h"

#include "../base/FileChunks_p.h"

#include <tessel/Directory.h>
#include <tessel/File.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Whether `full`, with every link that exists on the way resolved, still lies inside `root`:
// a part name that reaches a link to somewhere else must not read, write or delete there.
bool StaysInside(const std::wstring& root, const std::wstring& full) {
  const std::filesystem::path rootPath = sealkit::NativeFsPath(root);
  const std::filesystem::path fullPath = sealkit::NativeFsPath(full);
  if (rootPath.empty() || fullPath.empty()) return false;
  std::error_code error;
  // Resolves the part of the path that exists and keeps the rest as text, so a part not yet
  // written can be checked too. The root is resolved as well, since it may itself be reached
  // through a link.
  const std::filesystem::path base = std::filesystem::weakly_canonical(rootPath, error);
  if (error) return false;
  const std::filesystem::path target = std::filesystem::weakly_canonical(fullPath, error);
  if (error) return false;
  auto part = target.begin();
  // Compares whole components: with base /tmp/pkg, the target /tmp/pkg2/a.xml fails at "pkg2",
  // which a plain prefix test would let pass.
  for (auto it = base.begin(); it != base.end(); ++it, ++part) {
    if (it->empty() && std::next(it) == base.end()) break;  // a trailing separator
    if (part == target.end() || *part != *it) return false;
  }
  return true;
}

}  // namespace

// The root is a Linux path: a '\\' in it is a character of a name, never a separator.
CFolderSystem::CFolderSystem(const std::wstring& root) : m_root(root) {
  // IsInFolder expects a '/' right after the root. With "/tmp/pkg/" kept as it is, it would find
  // the 'a' of "/tmp/pkg/a.xml" there and not recognise the path.
  if (!m_root.empty() && m_root.back() == L'/') m_root.pop_back();
}

// Defined here because the header only declares CFolderChanges and CPackageLock, and unique_ptr
// needs the complete types to delete them.
CFolderSystem::~CFolderSystem() = default;

bool CFolderSystem::Change(const std::function<bool(sealkit::CFolderChanges&)>& change) {
  if (m_changes) return change(*m_changes);
  sealkit::CFolderChanges once;
  const bool changed = change(once);
  // Without this the destructor of `once` would take the change back. A failed change recorded no
  // step, so there is nothing to keep then.
  once.Keep();
  return changed;
}

bool CFolderSystem::LockForChange() {
  m_lock = std::make_unique<sealkit::CPackageLock>(m_root, sealkit::CPackageLock::EKind::Folder);
  // A lock object that is not held is dropped, so a non-null m_lock means the lock is held.
  if (!m_lock->Held()) m_lock.reset();
  return m_lock != nullptr;
}

void CFolderSystem::UnlockChange() {
  m_lock.reset();
}

void CFolderSystem::BeginChanges() {
  // Changes still open become final here; replacing the set without Keep would undo them in its
  // destructor.
  if (m_changes) m_changes->Keep();
  m_changes = std::make_unique<sealkit::CFolderChanges>();
}

void CFolderSystem::KeepChanges() {
  if (m_changes) m_changes->Keep();
  m_changes.reset();
}

void CFolderSystem::UndoChanges() {
  if (m_changes) m_changes->Undo();
  m_changes.reset();
}

std::wstring CFolderSystem::GetFullPath(const std::wstring& path) {
  std::wstring name;
  if (!NSPackagePath::ToPackageName(GetRelativePath(path), name)) return std::wstring();
  // An empty name is the package root itself, not a refusal.
  if (name.empty()) return m_root;
  const std::wstring full = m_root + L"/" + name;
  return StaysInside(m_root, full) ? full : std::wstring();
}

// With root /tmp/pkg, "/tmp/pkg/word/a.xml" and "\word\a.xml" both give "word/a.xml". Segments
// such as ".." are left in; GetFullPath has ToPackageName settle them.
std::wstring CFolderSystem::GetRelativePath(const std::wstring& path) {
  // A full path of the package, as the listing gives it, is compared as it stands.
  if (!m_root.empty() && NSPackagePath::IsInFolder(path, m_root))
    return path.size() == m_root.size() ? std::wstring() : path.substr(m_root.size() + 1);
  // Otherwise a package path, whose '\' separate as in an archive's names.
  std::wstring text = path;
  for (wchar_t& c : text)
    if (c == L'\\') c = L'/';
  if (!text.empty() && text[0] == L'/') text.erase(0, 1);
  return text;
}

bool CFolderSystem::Read(const std::wstring& path, CBuffer*& buffer) {
  buffer = nullptr;
  const std::wstring full = GetFullPath(path);
  if (full.empty() || !NSFile::CFileBinary::Exists(full)) return false;
  unsigned char* data = nullptr;
  unsigned int length = 0;
  if (!NSFile::CFileBinary::ReadAllBytes(full, &data, length)) {
    // `data` starts as null, so this is harmless when nothing was allocated.
    delete[] data;
    return false;
  }
  buffer = new CBuffer(data, length, true);
  return true;
}

bool CFolderSystem::Write(const std::wstring& path, const unsigned char* data,
                          unsigned int length) {
  const std::wstring full = GetFullPath(path);
  return !full.empty() &&
         Change([&](sealkit::CFolderChanges& changes) { return changes.Write(full, data, length); });
}

bool CFolderSystem::Move(const std::wstring& from, const std::wstring& to) {
  const std::wstring source = GetFullPath(from);
  const std::wstring target = GetFullPath(to);
  // Both paths have to resolve before anything on disk is touched.
  return !source.empty() && !target.empty() &&
         Change([&](sealkit::CFolderChanges& changes) { return changes.Move(source, target); });
}

bool CFolderSystem::Exists(const std::wstring& path) {
  const std::wstring full = GetFullPath(path);
  return !full.empty() && NSFile::CFileBinary::Exists(full);
}

bool CFolderSystem::Remove(const std::wstring& path) {
  const std::wstring full = GetFullPath(path);
  return !full.empty() &&
         Change([&](sealkit::CFolderChanges& changes) { return changes.Remove(full); });
}

bool CFolderSystem::CreateDirectory(const std::wstring& path) {
  const std::wstring full = GetFullPath(path);
  return !full.empty() &&
         Change([&](sealkit::CFolderChanges& changes) { return changes.MakeFolder(full); });
}

std::vector<std::wstring> CFolderSystem::GetFiles(const std::wstring& path, bool recursive) {
  std::wstring full = GetFullPath(path);
  if (full.empty()) return {};
  if (full.size() > 1 && full.back() == L'/') full.pop_back();
  return NSDirectory::GetFiles(full, recursive);
}

XmlUtils::CXmlNode CFolderSystem::ReadXml(const std::wstring& path) {
  XmlUtils::CXmlNode node;
  const std::wstring full = GetFullPath(path);
  if (!full.empty()) node.FromXmlFile(full, false);
  return node;
}

std::unique_ptr<XmlUtils::CXmlLiteReader> CFolderSystem::ReadXmlReader(const std::wstring& path) {
  // The reader is returned for a refused path too, so a caller has to test its state and not the
  // pointer.
  auto reader = std::make_unique<XmlUtils::CXmlLiteReader>();
  const std::wstring full = GetFullPath(path);
  if (!full.empty()) reader->FromFile(full);
  return reader;
}

bool CFolderSystem::ReadChunks(const std::wstring& path, const ChunkSink& sink) {
  const std::wstring full = GetFullPath(path);
  return !full.empty() && sealkit::ReadFileChunks(full, sink);
}
