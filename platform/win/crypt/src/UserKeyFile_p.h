// Not part of the interface: the per-user key file behind the data-protection calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <win/windef.h>

namespace NSDataProtection {

constexpr size_t kUserKeySize = 32;

// The key file's path in the file system's encoding.
std::string UserKeyFilePath();
void SetUserKeyFilePath(const std::wstring& sPath);

// Reads the user's key into arKey; with bCreate a missing file (and its folder) is made
// first from the operating system's random source, mode 0600. False with nError set
// (ERROR_FILE_NOT_FOUND when missing and not created, ERROR_ACCESS_DENIED when refused).
bool LoadUserKey(bool bCreate, uint8_t (&arKey)[kUserKeySize], DWORD& nError);

}  // namespace NSDataProtection
