// Path normalisation for file paths and archive entry names. Pure functions, thread-safe.
#pragma once

#include <string>

namespace NSSystemPath {

// Lexical normal form of a Linux file path: empty and "." components go, ".." removes
// the component before it. ".." never climbs above the start of the path: at the top it
// is dropped, so "../../etc/x" gives "etc/x" and "/../x" gives "/x". A leading '/' and a
// trailing '/' are kept, so two spellings of one file compare equal. Only '/' separates:
// a '\' is a character of a name, and "C:" a name like any other. Links are not resolved.
std::wstring NormalizePath(const std::wstring& path);
// The same over UTF-8 archive entry names, where Windows tools may have written '\' for
// '/' and a leading drive ("C:/") is kept as the root: '\' becomes '/'.
std::string NormalizePath(const std::string& path);

// `folder` and `name` joined with exactly one '/'. Both are Linux names: a '\' is a
// character of them, kept on either side.
std::wstring Combine(const std::wstring& folder, const std::wstring& name);

}  // namespace NSSystemPath
