// The picture files a page names: a page's file address turned into a local path,
// a picture's size read from its header, and inline "data:" pictures and web
// pictures written to temporary files for the time of one call.
//
// Renderer main thread (inside a page's script call); nothing throws. A download
// blocks the calling thread until it ends.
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

// A file in the temporary folder that removes itself when the object goes.
class CTemporaryPicture {
 public:
  // Reserves a new empty file named "IMG..." in tessel's temporary folder.
  CTemporaryPicture();
  ~CTemporaryPicture();
  CTemporaryPicture(const CTemporaryPicture&) = delete;
  CTemporaryPicture& operator=(const CTemporaryPicture&) = delete;

  const std::wstring& Path() const { return path_; }
  // The Base64 text after the first "base64," of a "data:" address, decoded into
  // the file (each character's low byte taken). False without "base64," or when the
  // text is no Base64.
  bool WriteDataAddress(const std::wstring& address);
  // Downloads the web address into the file (http and https).
  bool Download(const std::wstring& url);

 private:
  std::wstring path_;
};

}  // namespace kel_client_renderer
