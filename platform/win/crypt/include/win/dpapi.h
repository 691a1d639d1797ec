// Data protection for the current user, as the system protects its crypto-mode key:
// CryptProtectData seals bytes with AES-256-GCM under a per-user key, CryptUnprotectData
// opens them again. Only the user who can read the key file can unprotect, and a blob
// that was changed, cut or sealed under another key fails to unprotect.
//
// The per-user key is a file of 32 random bytes from the operating system's random
// source, created with mode 0600 on first use. A key file that is not a regular file of
// 32 bytes, not owned by the user or readable by others is refused, so the calls fail
// rather than protect with a key that others can read.
//
// Output blobs and descriptions are allocated here and freed with LocalFree. Any thread
// may call. On failure the calls answer FALSE with the last error set and leave the
// output untouched.
#pragma once

#include <win/windef.h>

typedef struct _CRYPTOAPI_BLOB {
  DWORD cbData;
  BYTE* pbData;
} DATA_BLOB;

typedef struct _CRYPTPROTECT_PROMPTSTRUCT {
  DWORD cbSize;
  DWORD dwPromptFlags;
  HWND hwndApp;
  LPCWSTR szPrompt;
} CRYPTPROTECT_PROMPTSTRUCT;

// Flags are accepted and have no effect here: there is never a prompt, and protection is
// always for the current user.
constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;

// Last error of a blob that does not unprotect (changed, cut, foreign key or entropy).
constexpr DWORD NTE_BAD_DATA = 0x80090005u;

// Seals pDataIn. The description (may be null) travels in the blob, authenticated; the
// optional entropy (may be null) is authenticated but not stored, so the same entropy is
// needed to unprotect. Fails with ERROR_INVALID_PARAMETER for null in/out, or with
// ERROR_ACCESS_DENIED when the key file cannot be made or is refused.
BOOL CryptProtectData(DATA_BLOB* pDataIn, LPCWSTR szDataDescr, DATA_BLOB* pOptionalEntropy,
                      void* pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags,
                      DATA_BLOB* pDataOut);

// Opens a blob of CryptProtectData. *ppszDataDescr (when asked for) receives the
// description, freed with LocalFree. Fails with NTE_BAD_DATA for a blob that does not
// open, ERROR_INVALID_PARAMETER or ERROR_ACCESS_DENIED as above; a missing key file is
// not created here (nothing sealed under it can exist).
BOOL CryptUnprotectData(DATA_BLOB* pDataIn, LPWSTR* ppszDataDescr, DATA_BLOB* pOptionalEntropy,
                        void* pvReserved, CRYPTPROTECT_PROMPTSTRUCT* pPromptStruct, DWORD dwFlags,
                        DATA_BLOB* pDataOut);

// Not a Windows call: where the per-user key file lives. Null goes back to the default,
// $XDG_DATA_HOME (else $HOME/.local/share) + "/kel-workbench/data-protection.key".
// Tests point it at their own folder; set it before other threads protect anything.
void KelSetDataProtectionKeyFile(LPCWSTR path);
