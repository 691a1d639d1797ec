/*
 * Keeps a package as a zip archive and serves its parts by package path. Reading, writing, moving
 * and listing go through EntryName, which refuses a path that leaves the package before the
 * archive is asked. A change to a file on disk takes the lock first, then edits entries, and ends
 * in Finish, which closes the archive. BeginFinish may start that save early, and CancelFinish
 * drops it. Without an output file, Finish hands the archive over as bytes.
 */
#include "Folder_p.h"

#include "PackageLock_p.h"
#include "PackagePath_p.h"

#include <tessel/File.h>
#include <tessel/SystemPath.h>
#include <tessel/ZipBuffer.h>

CZipFolderMemory::CZipFolderMemory(std::unique_ptr<CZipBuffer> archive)
    : m_archive(std::move(archive)) {}

CZipFolderMemory::CZipFolderMemory(std::unique_ptr<CZipBuffer> archive,
                                   const std::wstring& outputFile)
    : m_archive(std::move(archive)), m_outputFile(outputFile) {}

CZipFolderMemory::CZipFolderMemory(const std::wstring& sourceFile, const std::wstring& outputFile)
    : m_archive(CZipBuffer::overFile(sourceFile)),
      m_sourceFile(sourceFile),
      m_outputFile(outputFile) {}

CZipFolderMemory::~CZipFolderMemory() = default;

// Call this before the first change: signing in place opens the archive anew from the locked file,
// and entries edited in the old one would be lost. The lock outlasts Finish and is held until
// UnlockChange or the destructor.
bool CZipFolderMemory::LockForChange() {
  // A new file has no content that a change could be made over, nor a holder to wait for.
  if (m_outputFile.empty() || !NSFile::CFileBinary::Exists(m_outputFile)) return true;
  m_lock =
      std::make_unique<sealkit::CPackageLock>(m_outputFile, sealkit::CPackageLock::EKind::File);
  // A lock that was not gained is dropped at once, so that a set m_lock means a held file.
  if (!m_lock->Held()) {
    m_lock.reset();
    return false;
  }
  // Signed in place: the package is what the locked file holds now, not what it held when
  // the archive was opened.
  if (!m_finished && !m_sourceFile.empty() && m_lock->Holds(m_sourceFile))
    m_archive = CZipBuffer::overFile(m_sourceFile);
  return true;
}

void CZipFolderMemory::UnlockChange() {
  m_lock.reset();
}

// ToPackageName only decides whether the path is allowed; the entry name is built from the path
// itself. A refused path leaves the name empty. The package root is allowed and has no entry name,
// which is why Write tests for an empty name as well.
bool CZipFolderMemory::EntryName(const std::wstring& path, std::string& name) {
  name.clear();
  std::wstring checked;
  if (!NSPackagePath::ToPackageName(path, checked)) return false;
  std::string utf8 = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(path);
  if (!utf8.empty() && utf8[0] == '/') utf8.erase(0, 1);
  name = NSSystemPath::NormalizePath(utf8);
  return true;
}

bool CZipFolderMemory::IsReadable() {
  return m_archive && m_archive->isOpen() && !m_finished;
}

std::wstring CZipFolderMemory::GetRelativePath(const std::wstring& path) {
  if (!path.empty() && path[0] == L'/') return path.substr(1);
  return path;
}

// An entry of length 0 counts as unread, so a caller that must tell an empty part from a missing
// one has to ask Exists. The caller deletes the buffer object, but not the bytes: they stay with
// the archive and must not be used once it is closed or replaced.
bool CZipFolderMemory::Read(const std::wstring& path, CBuffer*& buffer) {
  buffer = nullptr;
  std::string name;
  if (!EntryName(path, name)) return false;
  unsigned char* data = nullptr;
  unsigned int length = 0;
  if (!m_archive->getFile(name, data, length) || length == 0) return false;
  buffer = new CBuffer(data, length, false);
  return true;
}

bool CZipFolderMemory::Write(const std::wstring& path, const unsigned char* data,
                             unsigned int length) {
  std::string name;
  if (!EntryName(path, name) || name.empty()) return false;
  m_archive->addFile(name, data, length);
  return true;
}

bool CZipFolderMemory::Move(const std::wstring& from, const std::wstring& to) {
  std::string source, target;
  // Both names are checked before the archive is touched, so a refused target leaves the source
  // where it was.
  return EntryName(from, source) && EntryName(to, target) && m_archive->move(source, target);
}

bool CZipFolderMemory::Exists(const std::wstring& path) {
  std::string name;
  return EntryName(path, name) && m_archive->hasFile(name);
}

bool CZipFolderMemory::Remove(const std::wstring& path) {
  std::string name;
  if (!EntryName(path, name)) return false;
  m_archive->removeFile(name);  // a missing entry is removed already
  return true;
}

// The names returned are full entry names, not names relative to the path, so they can be passed
// back to Read or Remove. A refused path lists nothing.
std::vector<std::wstring> CZipFolderMemory::GetFiles(const std::wstring& path, bool recursive) {
  std::string prefix;
  if (!EntryName(path, prefix)) return {};
  if (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  std::vector<std::wstring> files;
  for (const std::string& entry : m_archive->getPathsUnder(prefix)) {
    // The folder's own name must end where a separator follows: "_xmlsignaturesX/a" is
    // not in "_xmlsignatures".
    size_t rest = 0;
    if (!prefix.empty()) {
      if (entry.compare(0, prefix.size(), prefix) != 0 || entry.size() <= prefix.size() + 1 ||
          (entry[prefix.size()] != '/' && entry[prefix.size()] != '\\'))
        continue;
      rest = prefix.size() + 1;
    }
    // With prefix "a" the search starts at 2: "a/b.xml" has no further separator and is kept,
    // "a/_rels/c" has one and lies deeper.
    if (!recursive && entry.find_first_of("/\\", rest) != std::string::npos) continue;
    files.push_back(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(entry));
  }
  return files;
}

void CZipFolderMemory::BeginFinish() {
  if (m_outputFile.empty()) return;
  // A failed begin is remembered by the archive: Finish then fails.
  m_archive->beginSaveToFile(m_outputFile);
  m_begun = true;
}

void CZipFolderMemory::CancelFinish() {
  if (m_begun) m_archive->cancelSaveToFile();
  m_begun = false;
}

// Null means failure. With an output file, success is a non-null buffer of length 0, as the
// content is on disk; otherwise the buffer owns the bytes. The flag is set first, so after a
// failure too IsReadable is false and LockForChange opens no archive again.
IFolder::CBuffer* CZipFolderMemory::Finish() {
  m_finished = true;
  if (!m_outputFile.empty()) {
    const bool written =
        m_begun ? m_archive->finishSaveToFile() : m_archive->saveToFile(m_outputFile);
    m_begun = false;
    m_archive->close();
    return written ? new CBuffer(nullptr, 0, true) : nullptr;
  }
  unsigned char* data = nullptr;
  unsigned int length = 0;
  const bool saved = m_archive->save(data, length);
  m_archive->close();
  if (!saved) {
    delete[] data;
    return nullptr;
  }
  return new CBuffer(data, length, true);
}

XmlUtils::CXmlNode CZipFolderMemory::ReadXml(const std::wstring& path) {
  XmlUtils::CXmlNode node;
  CBuffer* buffer = nullptr;
  if (!Read(path, buffer)) return node;
  std::unique_ptr<CBuffer> owner(buffer);
  node.FromXmlStringA(reinterpret_cast<const char*>(buffer->data), buffer->length);
  return node;
}

std::unique_ptr<XmlUtils::CXmlLiteReader> CZipFolderMemory::ReadXmlReader(
    const std::wstring& path) {
  auto reader = std::make_unique<XmlUtils::CXmlLiteReader>();
  CBuffer* buffer = nullptr;
  // A part that cannot be read gives a reader without content, not a null pointer.
  if (!Read(path, buffer)) return reader;
  std::unique_ptr<CBuffer> owner(buffer);
  reader->FromStringA(reinterpret_cast<const char*>(buffer->data), buffer->length);
  return reader;
}

bool CZipFolderMemory::ReadChunks(const std::wstring& path, const ChunkSink& sink) {
  std::string name;
  return EntryName(path, name) && m_archive->readFile(name, sink);
}
