// Path normalisation for file paths and archive entry names. Pure functions, thread-safe.
#pragma once

#include <string>

namespace NSSystemPath {

// Lexical normal form: '\' becomes '/', empty and "." components go, ".." removes the
// component before it. ".." never climbs above the start of the path: at the top it is
// dropped, so "../../etc/x" gives "etc/x" and "/../x" gives "/x". A leading '/' or drive
// ("C:/") is kept and a trailing '/' is kept, so two spellings of one file compare equal.
// Links are not resolved.
std::wstring NormalizePath(const std::wstring& path);
// The same over UTF-8 text (archive entry names).
std::string NormalizePath(const std::string& path);

// `folder` and `name` joined with exactly one '/'. Both are Linux names: a '\' is a
// character of them, kept on either side.
std::wstring Combine(const std::wstring& folder, const std::wstring& name);

}  // namespace NSSystemPath
