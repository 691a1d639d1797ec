// The crypto-mode key file "user.data": the per-user key, protected for the current
// user, and one encrypted entry of secret data per crypto mode.
//
// Layout (32-bit little-endian integers): "ENCT", version 1, length L and the L bytes of
// the protected key, the number of entries, then per entry: mode number, entry length M
// and M entry bytes (filler in clear, pad count, AES-256 blocks; see Aes256.h).
//
// Thread: any thread; the file is replaced atomically, so a reader in another process
// sees the old or the new file, never a mixture. Nothing throws.
#pragma once

#include <map>
#include <string>
#include <vector>

// One crypto mode's stored data.
struct CCryptoModeKeyRecord {
  int m_nMode = 0;
  std::string m_sData;
  std::string m_sPluginId;  // not stored in the file; empty after reading
};

// Writes every record in ascending mode order under the plain key, with the protected
// key in the header. The new file is written beside the old one, read back and checked,
// then renamed over it: on any failure (false) the old file is left as it was. A link is
// followed and the file it names replaced; a new file is readable by the user alone. Filler
// bytes come from the operating system's random source.
bool WriteCryptoModeFile(const std::string& sProtectedKey, const std::string& sPlainKey,
                         const std::map<int, CCryptoModeKeyRecord>& mapRecords,
                         const std::wstring& sPath);

// Appends the file's records to arRecords in file order. The header is not tested and
// the protected key is not used. Without the right plain key the mode numbers are right
// and the data meaningless. A missing file adds nothing; in a damaged file every length
// is checked against what the file holds, and reading stops at the first entry that
// does not fit.
void ReadCryptoModeFile(std::vector<CCryptoModeKeyRecord>& arRecords,
                        const std::string& sProtectedKey, const std::string& sPlainKey,
                        const std::wstring& sPath);

// The protected key of the file's header. False when the file cannot be read (bExists
// false) or its header is not "ENCT" version 1 with a key that fits in the file.
bool ReadCryptoModeFileKey(const std::wstring& sPath, bool& bExists, std::string& sProtectedKey);
