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
// denies; with ERROR_ACCESS_DENIED when write access is asked of a read-only file
// (no write permission bit at all), even for root, as the read-only attribute does.
// Answers INVALID_HANDLE_VALUE on failure; close the handle with CloseHandle.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                   DWORD creation, DWORD flags, HANDLE templateFile);

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, DWORD* read, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, void* overlapped);

// FILE_ATTRIBUTE_READONLY when no write permission bit is set; DIRECTORY for
// folders; NORMAL otherwise. INVALID_FILE_ATTRIBUTES when the path cannot be read.
DWORD GetFileAttributesW(LPCWSTR path);
