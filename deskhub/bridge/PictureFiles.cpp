#include "PictureFiles.h"

#include <pictor/ImageFileFormatChecker.h>
#include <pictor/PictureInfo.h>
#include <tessel/File.h>
#include <tessel/StringUtils.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace kel_client_renderer {
namespace {

bool StartsWith(const std::wstring& text, const wchar_t* head) {
  return text.rfind(head, 0) == 0;
}

// The file's first bytes: enough for every header MeasurePicture reads.
std::vector<uint8_t> ReadHead(const std::wstring& path, size_t size) {
  // A file that cannot be opened gives an empty vector and a short one gives only the bytes read,
  // so SizeFromHeader must check the length before indexing.
  std::vector<uint8_t> head(size);
  NSFile::CFileBinary file;
  unsigned long got = 0;
  if (!file.OpenFile(path)) return {};
  file.ReadFile(head.data(), static_cast<unsigned long>(size), got);
  head.resize(got);
  return head;
}

uint32_t BigEndian32(const uint8_t* p) {
  // Widening each byte before the shift keeps a high top byte out of the sign bit of an int. Bytes
  // 00 00 02 80 give 640.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t LittleEndian32(const uint8_t* p) {
  return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}
uint16_t LittleEndian16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Sizes are reported as ints; a header's 32-bit value past INT_MAX is no picture.
bool Fits(int64_t value) {
  return value >= 0 && value <= INT32_MAX;
}

bool SizeFromHeader(const std::vector<uint8_t>& head, int format, int64_t* w, int64_t* h) {
  switch (format) {
    case c_nImageFormatPng:  // signature, IHDR length and type, then width and height
      if (head.size() < 24) return false;
      *w = BigEndian32(&head[16]);
      *h = BigEndian32(&head[20]);
      return true;
    case c_nImageFormatGif:  // the logical screen
      if (head.size() < 10) return false;
      *w = LittleEndian16(&head[6]);
      *h = LittleEndian16(&head[8]);
      return true;
    case c_nImageFormatBmp:  // BITMAPINFOHEADER; a negative height means top-down rows
      if (head.size() < 26) return false;
      *w = static_cast<int32_t>(LittleEndian32(&head[18]));
      *h = std::llabs(static_cast<int32_t>(LittleEndian32(&head[22])));
      return true;
    default:
      return false;
  }
}

}  // namespace

std::wstring LocalPathOfFileAddress(const std::wstring& address) {
  std::wstring path = address;
  if (StartsWith(path, L"file://")) path = path.substr(7);
  if (StartsWith(path, L"localhost")) path = path.substr(9);
  NSStringUtils::string_replace(path, L"%20", L" ");
  if (!NSFile::CFileBinary::Exists(path) && !path.empty()) path = path.substr(1);
  return path;
}

std::wstring ExistingFileOfAddress(const std::wstring& path) {
  if (!StartsWith(path, L"file://")) return path;
  if (NSFile::CFileBinary::Exists(path.substr(7))) return path.substr(7);
  if (NSFile::CFileBinary::Exists(path.substr(8))) return path.substr(8);
  return path;
}

bool MeasurePicture(const std::wstring& path, int* width, int* height) {
  *width = 0;
  *height = 0;
  CImageFileFormatChecker checker;
  if (!checker.isImageFile(path)) return false;
  int64_t w = 0, h = 0;
  // A JPEG's size has no fixed offset, so the 32 bytes that serve the other formats would not do.
  if (checker.eFileType == c_nImageFormatJpeg) {
    NSImages::CPictureInfo info;
    if (!NSImages::ReadPictureInfo(path, &info)) return false;
    w = info.width;
    h = info.height;
  } else if (!SizeFromHeader(ReadHead(path, 32), checker.eFileType, &w, &h)) {
    return false;
  }
  // Rejects a negative BMP width, and a BMP height of -2147483648, whose absolute value is one
  // past INT32_MAX. The outputs are still 0 on this and every earlier failure.
  if (!Fits(w) || !Fits(h)) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

bool WriteDataAddress(const std::wstring& address, const std::wstring& path) {
  const size_t at = address.find(L"base64,");
  if (path.empty() || at == std::wstring::npos) return false;
  std::string text;
  text.reserve(address.size() - at - 7);
  for (size_t i = at + 7; i < address.size(); ++i) text.push_back(static_cast<char>(address[i] & 0xFF));
  std::vector<uint8_t> bytes;
  // Decoding comes before the file is created, so text that fails to decode leaves an existing
  // file at the path untouched.
  if (!NSFile::CBase64Converter::Decode(text, bytes)) return false;
  NSFile::CFileBinary file;
  return file.CreateFileW(path) && file.WriteFile(bytes.data(), bytes.size()) && file.CloseFile();
}

}  // namespace kel_client_renderer
