// Not part of the interface: the fixed values of the zip format that tessel's archive reader
// and writer share, so that both name each record alike. Constants only; any thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace NSZip {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint16_t kZip64ExtraId = 0x0001;
// A 32-bit size or offset holding this says the value stands in the zip64 extra field.
constexpr uint32_t kZip64Mark = 0xFFFFFFFFu;

// A Unix symbolic link: made on Unix (3 in the high byte of "version made by") with a link
// mode in the high half of the external attributes.
inline bool IsUnixSymlink(unsigned long versionMadeBy, unsigned long externalAttributes) {
  return (versionMadeBy >> 8) == 3 && S_ISLNK(static_cast<mode_t>(externalAttributes >> 16));
}

}  // namespace NSZip
