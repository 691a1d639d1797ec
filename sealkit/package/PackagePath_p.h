// Package path rules shared by the folders and the signer; not part of the interface.
#pragma once

#include <string>

namespace NSPackagePath {

// The path as a package-relative name: '\' becomes '/', leading '/' go, empty and "."
// segments go and ".." removes the segment before it. False when the path climbs above
// the package root, names a drive or network location ("C:", "//host"), or holds a NUL or a
// value that is no character: such a path never reaches a file or an archive entry.
bool ToPackageName(const std::wstring& path, std::wstring& name);

// True when `path` is `folder` itself or lies below it, comparing whole segments:
// "docProps/core.xml" is below "docProps", "docPropsX/a.xml" is not. An empty folder
// holds everything.
bool IsInFolder(const std::wstring& path, const std::wstring& folder);

// True when `text` begins with `prefix` (plain character test).
bool StartsWith(const std::wstring& text, const std::wstring& prefix);
bool StartsWithA(const std::string& text, const std::string& prefix);

// Ordinal order of UTF-16 code units, a proper prefix first (the order of part names and
// relationship Ids).
bool OrdinalLess(const std::wstring& a, const std::wstring& b);

// Order of the pieces of an interleaved part: "[2].piece" before "[10].piece".
bool PieceLess(const std::wstring& a, const std::wstring& b);

}  // namespace NSPackagePath
