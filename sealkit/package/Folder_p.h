// Package folders: the parts of an OOXML package, unpacked on disk or zipped in memory;
// not part of the interface.
//
// Paths name parts with '/' separators, with or without a leading '/'. A path that climbs
// above the package root or names a drive is refused: reading it fails, writing, moving
// and removing do nothing, so no path taken from package content or from a caller reaches
// outside the package. A folder belongs to one thread at a time; nothing throws.
#pragma once

#include <tessel/Xml.h>
#include <tessel/XmlLiteReader.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CZipBuffer;
namespace sealkit {
class CFolderChanges;
class CPackageLock;
}

class IFolder {
 public:
  // Bytes handed out by Read and Finish; the caller deletes the buffer. With `owns` the
  // buffer frees the bytes (delete[]); otherwise they belong to the folder.
  class CBuffer {
   public:
    unsigned char* data;
    unsigned int length;
    bool owns;

    CBuffer(unsigned char* bytes, unsigned int count, bool ownsBytes)
        : data(bytes), length(count), owns(ownsBytes) {}
    ~CBuffer();
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;
  };

  virtual ~IFolder() = default;

  // 0 folder on disk, 1 zip archive in memory.
  virtual int GetType() = 0;
  // False for an archive whose bytes or file could not be read as one, and for an archive
  // already finished (its entries are gone).
  virtual bool IsReadable() { return true; }
  virtual std::wstring GetFullPath(const std::wstring& path) = 0;
  // The package-relative path (no leading '/') of a package or full path.
  virtual std::wstring GetRelativePath(const std::wstring& path) = 0;
  // False with `buffer` null when the part is missing, unreadable or (archive) empty.
  virtual bool Read(const std::wstring& path, CBuffer*& buffer) = 0;
  // The changing operations answer whether the change was made (a part name that leaves the
  // package changes nothing and answers false; removing a missing part answers true).
  virtual bool Write(const std::wstring& path, const unsigned char* data, unsigned int length) = 0;
  virtual bool Move(const std::wstring& from, const std::wstring& to) = 0;
  virtual bool Exists(const std::wstring& path) = 0;
  virtual bool Remove(const std::wstring& path) = 0;
  virtual bool CreateDirectory(const std::wstring& path) = 0;
  // Files below the folder `path`: full paths on disk, package-relative names in an
  // archive.
  virtual std::vector<std::wstring> GetFiles(const std::wstring& path, bool recursive) = 0;
  // The archive's new bytes (a buffer that owns them), or null for a folder on disk. An archive
  // saved into a file answers an empty buffer, or null when it could not be written. The
  // archive is closed afterwards.
  virtual CBuffer* Finish() { return nullptr; }
  // For an archive saved into a file: writes every part there is now ahead of Finish, so that
  // the disk works while the caller prepares the last parts. Until Finish the folder may then
  // only gain new parts (Finish fails otherwise). Elsewhere nothing happens.
  virtual void BeginFinish() {}
  // Drops what BeginFinish wrote; the file stays as it was.
  virtual void CancelFinish() {}
  // The lock every instance of our programs takes on a package it changes in place, held from
  // before the package is read until its changes are written (PackageLock_p.h), so that two
  // changes of one package take turns rather than one writing over the other unseen. A folder
  // on disk locks its folder; an archive saved into a file that exists locks that file, and
  // when it is the file the archive reads, reads it afresh under the lock. An archive in memory
  // has nothing to lock. False when the lock cannot be had (another holder past the wait, a
  // target that cannot be opened for writing): the package must not be changed then. Held
  // until UnlockChange or the folder's destruction.
  virtual bool LockForChange() { return true; }
  virtual void UnlockChange() {}
  // From BeginChanges on, the changes of a folder on disk can be taken back as one: UndoChanges
  // puts every part and folder back as it was, KeepChanges makes them final. An archive shows
  // its changes only through Finish and needs neither: all three do nothing there.
  virtual void BeginChanges() {}
  virtual void KeepChanges() {}
  virtual void UndoChanges() {}
  // An invalid node when the part cannot be read or parsed.
  virtual XmlUtils::CXmlNode ReadXml(const std::wstring& path) = 0;
  // An unopened reader when the part cannot be read.
  virtual std::unique_ptr<XmlUtils::CXmlLiteReader> ReadXmlReader(const std::wstring& path) = 0;

  // Hands the part's bytes to `sink` piece by piece, as they are read, without keeping them
  // (`sink` answers false to stop). False when the part is missing, cannot be read whole or the
  // sink stopped; an empty part answers true without calling the sink.
  using ChunkSink = std::function<bool(const unsigned char*, size_t)>;
  virtual bool ReadChunks(const std::wstring& path, const ChunkSink& sink) = 0;

  // The part as UTF-8 text, or its ".piece" files joined in piece order, or "".
  std::string ReadText(const std::wstring& path);
  // The part's bytes in base64 without line breaks, or "".
  std::string ReadBase64(const std::wstring& path);
  bool WriteText(const std::wstring& path, const std::wstring& text);
  bool WriteTextA(const std::wstring& path, const std::string& utf8);
};

// An unpacked package in a folder on disk. A part is written whole or not at all (a temporary
// file beside it renamed over it); a link in its place is replaced, not written through.
class CFolderSystem : public IFolder {
 public:
  // The folder's path as the file system names it ('\' is a character of a name, not a
  // separator); one trailing '/' is dropped.
  explicit CFolderSystem(const std::wstring& root);
  // Takes back changes begun and neither kept nor undone.
  ~CFolderSystem() override;

  int GetType() override { return 0; }
  // A full path of the package (the root as given, then '/') stays as it is; a package path,
  // in which '\' separates as '/' does, is joined to the root. Empty for a path that would
  // leave the package.
  std::wstring GetFullPath(const std::wstring& path) override;
  std::wstring GetRelativePath(const std::wstring& path) override;
  bool Read(const std::wstring& path, CBuffer*& buffer) override;
  bool Write(const std::wstring& path, const unsigned char* data, unsigned int length) override;
  bool Move(const std::wstring& from, const std::wstring& to) override;
  bool Exists(const std::wstring& path) override;
  bool Remove(const std::wstring& path) override;
  bool CreateDirectory(const std::wstring& path) override;
  std::vector<std::wstring> GetFiles(const std::wstring& path, bool recursive) override;
  bool LockForChange() override;
  void UnlockChange() override;
  void BeginChanges() override;
  void KeepChanges() override;
  void UndoChanges() override;
  XmlUtils::CXmlNode ReadXml(const std::wstring& path) override;
  std::unique_ptr<XmlUtils::CXmlLiteReader> ReadXmlReader(const std::wstring& path) override;
  bool ReadChunks(const std::wstring& path, const ChunkSink& sink) override;

 private:
  // Makes the change in the changes begun, or at once (and finally) when none were begun.
  bool Change(const std::function<bool(sealkit::CFolderChanges&)>& change);

  std::wstring m_root;
  std::unique_ptr<sealkit::CFolderChanges> m_changes;
  std::unique_ptr<sealkit::CPackageLock> m_lock;
};

// A zip archive in memory (or read in place from a file); the folder owns the archive.
class CZipFolderMemory : public IFolder {
 public:
  explicit CZipFolderMemory(std::unique_ptr<CZipBuffer> archive);
  // Finish writes the archive into `outputFile` in one step instead of handing back its bytes:
  // a buffer without bytes answers that it was written.
  CZipFolderMemory(std::unique_ptr<CZipBuffer> archive, const std::wstring& outputFile);
  // The archive in `sourceFile`, read in place, written into `outputFile` (which may be the
  // source itself: LockForChange then reads it afresh under the lock).
  CZipFolderMemory(const std::wstring& sourceFile, const std::wstring& outputFile);
  ~CZipFolderMemory() override;

  int GetType() override { return 1; }
  bool IsReadable() override;
  std::wstring GetFullPath(const std::wstring& path) override { return path; }
  std::wstring GetRelativePath(const std::wstring& path) override;
  bool Read(const std::wstring& path, CBuffer*& buffer) override;
  bool Write(const std::wstring& path, const unsigned char* data, unsigned int length) override;
  bool Move(const std::wstring& from, const std::wstring& to) override;
  bool Exists(const std::wstring& path) override;
  bool Remove(const std::wstring& path) override;
  bool CreateDirectory(const std::wstring&) override { return true; }
  std::vector<std::wstring> GetFiles(const std::wstring& path, bool recursive) override;
  CBuffer* Finish() override;
  void BeginFinish() override;
  void CancelFinish() override;
  bool LockForChange() override;
  void UnlockChange() override;
  XmlUtils::CXmlNode ReadXml(const std::wstring& path) override;
  std::unique_ptr<XmlUtils::CXmlLiteReader> ReadXmlReader(const std::wstring& path) override;
  bool ReadChunks(const std::wstring& path, const ChunkSink& sink) override;

 private:
  // The entry name of a package path; false when the path leaves the package.
  static bool EntryName(const std::wstring& path, std::string& name);

  std::unique_ptr<CZipBuffer> m_archive;
  std::wstring m_sourceFile;  // empty unless the archive was opened from a file by its path
  std::wstring m_outputFile;
  std::unique_ptr<sealkit::CPackageLock> m_lock;
  bool m_begun = false;
  bool m_finished = false;
};
