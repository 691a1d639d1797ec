// Making sure a converted office package carries the password it was saved with: a
// converter that protects packages itself leaves an encrypted package, which stays as it
// is; a plain package is encrypted here (ECMA-376 agile), in place.
//
// Thread: any; blocking file work on the caller's thread. Nothing throws.
#pragma once

#include <string>

namespace NSPackageProtection {

// Whether the format is an office (OOXML) package that takes an encrypted package.
bool IsOfficePackage(int format);

// For an office package format and a non-empty password: true when the file at path is an
// encrypted package afterwards (it was one, or it was encrypted now). For any other
// format or without a password: true, nothing done.
bool ProtectPackage(const std::wstring& path, int format, const std::wstring& password,
                    const std::wstring& documentId);

}  // namespace NSPackageProtection
