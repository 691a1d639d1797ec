/*
 * Turns the end of a requested path into a byte range, reads those bytes and picks a MIME type.
 * SplitFileRange yields the path and range in the form ReadFileRange takes. No state passes
 * between calls; the marker text and the MIME table are constants built once.
 */
#include "SchemeLocalFile.h"

#include "bridge/SchemeAddresses.h"

#include <tessel/File.h>

#include <limits>

namespace {

bool ParseUnsigned64(const std::wstring& text, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - L'0');
    // Tested before multiplying, since unsigned overflow would wrap silently. With v at
    // 1844674407370955161 a digit 5 still fits, giving the largest 64-bit value, but a digit 6 is
    // refused.
    if (v > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

}  // namespace

bool SplitFileRange(const std::wstring& pathWithRange, std::wstring* path, CKelFileRange* range) {
  static const std::wstring marker =
      NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(kKelRangeMarker);
  *range = CKelFileRange();
  size_t at = pathWithRange.find(marker);
  *path = pathWithRange.substr(0, at);
  std::vector<std::wstring> parameters;
  // Without a marker the loop is skipped and the range stays 0 and 0, the whole file.
  while (at != std::wstring::npos && parameters.size() < 2) {
    const size_t start = at + marker.size();
    at = pathWithRange.find(marker, start);
    std::wstring parameter = pathWithRange.substr(start, at == std::wstring::npos ? at : at - start);
    if (!parameter.empty()) parameters.push_back(std::move(parameter));
  }
  if (parameters.size() > 0 && !ParseUnsigned64(parameters[0], &range->offset)) return false;
  if (parameters.size() > 1 && !ParseUnsigned64(parameters[1], &range->length)) return false;
  return true;
}

std::vector<uint8_t> ReadFileRange(const std::wstring& path, const CKelFileRange& range) {
  NSFile::CFileBinary file;
  if (!file.OpenFile(path)) return {};
  const long fileSize = file.GetFileSize();
  if (fileSize <= 0) return {};
  const uint64_t size = static_cast<uint64_t>(fileSize);
  uint64_t offset = range.offset > size ? size - 1 : range.offset;
  uint64_t length = range.length == 0 ? size : range.length;
  // The subtraction cannot wrap because offset is at most size here, while offset + length could.
  // Of 10 bytes, offset 4 with length 100 gives 6 bytes, and offset 12 becomes 9 and gives 1.
  if (length > size - offset) length = size - offset;
  if (length == 0) return {};
  if (offset > 0 && !file.SeekFile(static_cast<long>(offset))) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  unsigned long read = 0;
  if (!file.ReadFile(bytes.data(), static_cast<unsigned long>(length), read)) return {};
  // A short read must not leave the zero-filled rest of the buffer in the answer.
  bytes.resize(read);
  return bytes;
}

std::string GetMimeTypeForPath(const std::wstring& path) {
  static const struct {
    const wchar_t* extension;
    const char* type;
  } kTypes[] = {{L"html", "text/html"},        {L"js", "text/javascript"},
                {L"css", "text/css"},          {L"json", "application/json"},
                {L"png", "image/png"},         {L"jpg", "image/jpeg"},
                {L"jpeg", "image/jpeg"},       {L"svg", "image/svg+xml"}};
  const std::wstring extension = NSFile::GetFileExtention(path);
  for (const auto& t : kTypes)
    if (extension == t.extension) return t.type;
  return "*/*";
}
