// Structured storage as the system creates new compound files: StgCreateDocfile gives a
// root storage, IStorage::CreateStream adds streams to it and IStream::Write fills them.
// The files written are compound files of major version 3 with 512-byte sectors.
//
// Direct mode only. Stream data of 4096 bytes and more goes to the file as it is written,
// so a failed write is reported by the call that made it; smaller streams are held in
// memory until they reach that size. The tables, the directory and the header are
// written by IStorage::Commit and, for what changed after it, by the last Release of the
// storage and its streams, which cannot report a failure: call Commit to learn of one.
// Writing costs time linear in the bytes written, however many calls are made.
//
// Reference counting: objects are handed out with a count of 1 and freed at their last
// Release. A stream keeps its file alive, so storage and streams may be released in any
// order. One thread at a time per file.
#pragma once

#include <cstdint>

#include <win/windef.h>

typedef uint32_t ULONG;

// Access and creation flags (combinable with |).
constexpr DWORD STGM_DIRECT = 0x00000000;
constexpr DWORD STGM_READ = 0x00000000;
constexpr DWORD STGM_WRITE = 0x00000001;
constexpr DWORD STGM_READWRITE = 0x00000002;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
constexpr DWORD STGM_CREATE = 0x00001000;
constexpr DWORD STGM_TRANSACTED = 0x00010000;

constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_PATHNOTFOUND = static_cast<HRESULT>(0x80030003u);
constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = static_cast<HRESULT>(0x80030008u);
constexpr HRESULT STG_E_INVALIDPOINTER = static_cast<HRESULT>(0x80030009u);
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);
constexpr HRESULT STG_E_FILEALREADYEXISTS = static_cast<HRESULT>(0x80030050u);
constexpr HRESULT STG_E_MEDIUMFULL = static_cast<HRESULT>(0x80030070u);
constexpr HRESULT STG_E_INVALIDNAME = static_cast<HRESULT>(0x800300FCu);
constexpr HRESULT STG_E_INVALIDFLAG = static_cast<HRESULT>(0x800300FFu);
constexpr HRESULT STG_E_REVERTED = static_cast<HRESULT>(0x80030102u);

// Commit flags.
constexpr DWORD STGC_DEFAULT = 0;

class IStream {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Writes cb bytes at the stream's position and advances it. *pcbWritten (when given)
  // receives the bytes written: cb on success, 0 on failure. Fails with
  // STG_E_INVALIDPOINTER, STG_E_MEDIUMFULL (no space, or the stream would pass 4 GiB) or
  // STG_E_WRITEFAULT; the stream is then as it was before the call. A stream replaced
  // through CreateStream answers STG_E_REVERTED.
  virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;

 protected:
  virtual ~IStream() = default;
};

class IStorage {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Creates an empty stream named pwcsName (1 to 31 UTF-16 units, none of '/', '\\', ':'
  // and '!') and hands it out in *ppstm. An existing stream of that name is replaced with
  // STGM_CREATE, else the call fails with STG_E_FILEALREADYEXISTS. grfMode needs write
  // access; the reserved values must be 0.
  virtual HRESULT CreateStream(const WCHAR* pwcsName, DWORD grfMode, DWORD reserved1,
                               DWORD reserved2, IStream** ppstm) = 0;
  // Writes the tables, the directory and the header, so that the file holds everything
  // written so far. Streams may still be written afterwards (commit again then). Fails
  // with STG_E_MEDIUMFULL or STG_E_WRITEFAULT. The flags are STGC_DEFAULT or any of the
  // system's other commit flags, which change nothing here.
  virtual HRESULT Commit(DWORD grfCommitFlags) = 0;

 protected:
  virtual ~IStorage() = default;
};

// Creates the compound file pwcsName with an empty root storage and hands it out in
// *ppstgOpen. With STGM_CREATE an existing file is replaced, otherwise it makes the call
// fail with STG_E_FILEALREADYEXISTS. grfMode needs write access; STGM_TRANSACTED is not
// supported (STG_E_INVALIDFLAG). Other failures: STG_E_INVALIDPOINTER, STG_E_PATHNOTFOUND,
// STG_E_ACCESSDENIED, STG_E_WRITEFAULT.
HRESULT StgCreateDocfile(const WCHAR* pwcsName, DWORD grfMode, DWORD reserved,
                         IStorage** ppstgOpen);
