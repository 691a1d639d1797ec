// The picture files a page names: a page's file address turned into a local path,
// a picture's size read from its header, and inline "data:" pictures written out.
//
// Renderer main thread (inside a page's script call); nothing throws.
#pragma once

#include <string>

namespace kel_client_renderer {

// "file://" dropped, then "localhost", "%20" made a space; when no file exists
// there, the first character (the "/" before a drive) dropped too. Any other
// address comes back with the same steps applied.
std::wstring LocalPathOfFileAddress(const std::wstring& address);
// For a "file://" address: the path without 7, or else without 8, characters,
// whichever names a file; otherwise the text unchanged.
std::wstring ExistingFileOfAddress(const std::wstring& path);

// Width and height from the picture's header (PNG, JPEG, GIF, BMP); nothing is
// decoded, so a header claiming a huge size allocates nothing. False, with both 0,
// for any other file.
bool MeasurePicture(const std::wstring& path, int* width, int* height);

// The Base64 text after the first "base64," of a "data:" address, decoded into the
// file at path (each character's low byte taken). False without "base64," or when
// the text is no Base64.
bool WriteDataAddress(const std::wstring& address, const std::wstring& path);

}  // namespace kel_client_renderer
