// The data version of a versioned cipher text: "VER<digits>;" before the Base64 of
// the current form; text without that prefix is the older form (version 1).
//
// Threads: any; pure functions. Failure: none, every text has a version.
#pragma once

#include <string>

namespace NSDataVersion {

struct DataVersion {
  int version = 1;
  // Characters before the Base64 part ("VER2;" is 5); 0 without a prefix.
  size_t prefixLength = 0;
};

// 1 the older form, 2 the current one, above 2 a later form this build cannot read.
DataVersion ParseDataVersion(const std::string& text);
DataVersion ParseDataVersion(const std::wstring& text);

}  // namespace NSDataVersion
