// Not part of the interface: the central directory of an archive, read from its bytes with the
// zip64 end records and extra fields (minizip on this system leaves 64-bit sizes and offsets
// at their 32-bit marks), and each entry's data located from its local header. Used by
// CZipBuffer on the thread that owns it; nothing throws, failures answer false.
#pragma once

#include "ZipEntryData_p.h"

#include <string>
#include <vector>

namespace NSZip {

struct DirectoryEntry {
  std::string name;  // as stored, UTF-8 when the archive says so
  bool encrypted = false;
  bool symlink = false;  // a Unix symbolic-link entry
  // False when the entry's zip64 field, local header or data do not fit the archive.
  bool located = false;
  StoredEntry stored;  // dataOffset set when located
};

// The entries in directory order. False when the bytes hold no end record or the directory
// lies outside them; a listing that breaks off keeps the entries read before the break.
//
// False too, with `refusal` saying why, for an archive that readers could take in two ways:
// two entries of one name, records whose bytes overlap (two records at one local header, or
// data ranges that intersect each other or the directory), a local header that names another
// entry or gives another stored size than its record, or a local entry signature in bytes that
// no record covers (before, between or after the entries), which a reader reading forward from
// the start would take for an entry the directory does not list.
bool ReadDirectory(const ArchiveBytes& bytes, std::vector<DirectoryEntry>& entries,
                   std::string& refusal);

}  // namespace NSZip
