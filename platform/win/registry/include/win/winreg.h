// The registry calls the core makes, over an in-memory tree that tests and hosts
// fill (KelRegistrySetValue). Key paths are case-insensitive, as on Windows.
//
// Handles from RegOpenKeyExA belong to the caller and are closed with RegCloseKey.
// The tree is guarded by one lock; handles name a path, so a key removed while open
// simply has no values or subkeys any more.
#pragma once

#include <win/windef.h>

#include <string>
#include <vector>

typedef struct HKEY__* HKEY;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;

// ERROR_FILE_NOT_FOUND when the key does not exist.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, DWORD access, HKEY* result);
LONG RegCloseKey(HKEY key);
// The index-th direct subkey in name order; ERROR_NO_MORE_ITEMS past the last one,
// ERROR_MORE_DATA when the name (with its terminator) does not fit *nameLength.
LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD* reserved,
                   LPSTR className, DWORD* classLength, void* lastWriteTime);
// The index-th value in name order: its name (nameLength in: the buffer size, out:
// the length without terminator), type and data. ERROR_NO_MORE_ITEMS past the
// last one; ERROR_MORE_DATA when the name or the data does not fit.
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* dataLength);
// Copies a value; with data null only the size is given. ERROR_MORE_DATA (size
// written) when the buffer is too small. REG_SZ values are stored with their terminator.
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataLength);

// --- the settable tree (not Windows calls) ---
// Creates the key path (segments separated by '\\') and sets one value.
void KelRegistrySetValue(HKEY root, const std::string& path, const std::string& name, DWORD type,
                         const std::vector<BYTE>& data);
void KelRegistrySetString(HKEY root, const std::string& path, const std::string& name,
                          const std::string& value);
// Empties the whole tree.
void KelRegistryClear();
// Adds the keys and string values of a registry export file in the ".reg" text
// form: a "[HKEY_LOCAL_MACHINE\\path]" line opens a key, then one "name"="value"
// line per string value, with backslash escapes for a backslash or a quote.
// Other lines are skipped. False when the file does not open.
bool KelRegistryLoadFile(const std::string& path);
