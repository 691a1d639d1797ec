// Short secrets sealed for the current user through the platform's data protection
// (win/dpapi.h), so that keys and passwords never reach a file in the clear.
//
// Thread: any; nothing is kept between calls. Nothing throws: failures answer false and
// leave the output untouched. Plain copies the calls make are wiped before they go.
#pragma once

#include <string>

namespace NSUserDataProtection {

// The sealed form of plain.
bool Protect(const std::string& plain, std::string& sealed);
// Opens what Protect sealed. badData (when given) tells a blob that does not open
// (changed, cut, sealed under another key) from a protection that cannot be used now.
bool Unprotect(const std::string& sealed, std::string& plain, bool* badData = nullptr);

// Clears the text's bytes before it is dropped.
void Wipe(std::string& text);

}  // namespace NSUserDataProtection
