/*
 * Tells the format of a picture from its first bytes, never from its name. isImageFile reads the
 * head of a file and passes it to FormatOfBuffer, which tries signatures in turn and returns at
 * the first match. The looser text search for SVG comes last, after the binary signatures have had
 * their say.
 */
#include "pictor/ImageFileFormatChecker.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "tessel/File.h"
#include "tessel/RegularFile.h"

namespace {

// Enough for every signature and for an SVG root after a long XML prologue.
constexpr size_t kHeadSize = 4096;

// The size is compared first, so memcmp never reads past a short buffer.
bool StartsWith(const uint8_t* data, size_t size, std::string_view signature) {
  return size >= signature.size() && std::memcmp(data, signature.data(), signature.size()) == 0;
}

bool LooksLikeSvg(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  if (StartsWith(data, size, "\xEF\xBB\xBF")) start = 3;
  while (start < text.size() && std::strchr(" \t\r\n", text[start])) ++start;
  // The text must open as XML, a comment or the root itself, so a page that merely contains an svg
  // element further down isn't taken for a picture.
  if (text.compare(start, 5, "<?xml") != 0 && text.compare(start, 4, "<svg") != 0 &&
      text.compare(start, 4, "<!--") != 0)
    return false;
  return text.find("<svg", start) != std::string_view::npos;
}

}  // namespace

int CImageFileFormatChecker::FormatOfBuffer(const uint8_t* data, size_t size) {
  using namespace std::string_view_literals;
  if (!data) return c_nImageFormatUnknown;
  // The sv suffix keeps zero bytes inside a signature. As a plain C string the JP2 one below would
  // end at its first byte, be empty and match every file.
  if (StartsWith(data, size, "\xFF\xD8\xFF"sv)) return c_nImageFormatJpeg;
  if (StartsWith(data, size, "\x89PNG\r\n\x1A\n"sv)) return c_nImageFormatPng;
  if (StartsWith(data, size, "GIF87a"sv) || StartsWith(data, size, "GIF89a"sv))
    return c_nImageFormatGif;
  if (StartsWith(data, size, "II*\0"sv) || StartsWith(data, size, "MM\0*"sv))
    return c_nImageFormatTiff;
  if (StartsWith(data, size, "\0\0\0\x0CjP  \r\n\x87\n"sv)) return c_nImageFormatJp2;
  if (StartsWith(data, size, "\xFF\x4F\xFF\x51"sv)) return c_nImageFormatJ2k;
  // Two letters are weak evidence, so the 14 bytes of a file header must be there too.
  if (StartsWith(data, size, "BM"sv) && size >= 14) return c_nImageFormatBmp;
  if (StartsWith(data, size, "\xD7\xCD\xC6\x9A"sv) || StartsWith(data, size, "\x01\0\x09\0"sv) ||
      StartsWith(data, size, "\x02\0\x09\0"sv))
    return c_nImageFormatWmf;
  // An EMF header record (type 1) carries " EMF" at byte 40.
  if (StartsWith(data, size, "\x01\0\0\0"sv) && size >= 44 && std::memcmp(data + 40, " EMF", 4) == 0)
    return c_nImageFormatEmf;
  if (StartsWith(data, size, "VCLMTF"sv)) return c_nImageFormatSvm;
  if (LooksLikeSvg(data, size)) return c_nImageFormatSvg;
  return c_nImageFormatUnknown;
}

bool CImageFileFormatChecker::isImageFile(const std::wstring& path) {
  // Reset first, so a path that can't be opened doesn't keep the answer of an earlier call.
  eFileType = c_nImageFormatUnknown;
  // A FIFO or a device named like a picture is refused, never waited on.
  NSFile::CRegularFileStream in(path);
  if (!in) return false;
  std::vector<uint8_t> head(kHeadSize);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // A file shorter than the buffer ends the read early; gcount gives the bytes really read, and
  // the zeros after them aren't examined.
  eFileType = FormatOfBuffer(head.data(), static_cast<size_t>(in.gcount()));
  return eFileType != c_nImageFormatUnknown;
}
