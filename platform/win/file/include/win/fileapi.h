// Files with Windows sharing modes. Every open records what it does and what it
// denies as open-file-description locks on marker bytes far past the data, so the
// sharing rules hold between handles and between processes alike.
#pragma once

#include <win/handleapi.h>
#include <win/windef.h>

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

struct SECURITY_ATTRIBUTES;

// Opens or creates a file. Fails with ERROR_SHARING_VIOLATION when another open
// handle (in any process) denies the access asked for or does what this open
// denies (of two such opens made at the same moment at most one succeeds; both may
// fail, so a caller that waits for its turn asks again); with ERROR_ACCESS_DENIED when write access
// is asked of a read-only file (no write permission bit at all), even for root, as the read-only
// attribute does. Answers INVALID_HANDLE_VALUE on failure; close the handle with CloseHandle.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                   DWORD creation, DWORD flags, HANDLE templateFile);

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped);

// FILE_ATTRIBUTE_READONLY when no write permission bit is set; DIRECTORY for
// folders; NORMAL otherwise. INVALID_FILE_ATTRIBUTES when the path cannot be read.
DWORD GetFileAttributesW(LPCWSTR path);

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// Moves the file position; the new position's low 32 bits are answered and its high
// ones stored in *distanceHigh when given (which also supplies the distance's high
// part). INVALID_SET_FILE_POINTER with the last error set on failure.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod);
// Cuts or extends the file at the current position.
BOOL SetEndOfFile(HANDLE file);
// The size's low 32 bits (high ones in *sizeHigh when given); INVALID_FILE_SIZE with
// the last error set on failure.
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
// Copies a file's bytes over `to` (created when missing), through CreateFileW, so the
// sharing rules of both files hold: a destination another handle denies writing to
// fails with ERROR_SHARING_VIOLATION and is left as it was. With failIfExists an
// existing destination fails with ERROR_FILE_EXISTS.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);

// What names an open file, as GetFileInformationByHandle answers it: the volume and the file's
// index on it (the device and inode) identify it; two handles with the same three numbers are
// on the same file, whatever path each was opened by. The number of links is 0 once every name
// of the file was removed.
struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};
// FALSE with the last error set when the handle is not an open file.
BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);

// Whether `path` names, now, the file (or folder) the handle holds: the same volume and file
// index, links in the path followed. FALSE once another program renamed a file over that name
// or removed it, and for a path that names nothing or holds a NUL. For a holder of a lock
// that must know it still locks the file of that name. Not a Windows call; any thread.
BOOL KelFileIsNamedBy(HANDLE file, LPCWSTR path);
