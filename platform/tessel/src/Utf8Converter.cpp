// NSFile::CUtf8Converter: the UTF-8 entry points, over NSStringExt.
#include <tessel/File.h>

#include <tessel/StringExt.h>

#include <cstring>

namespace NSFile {
namespace {
// A negative length counts as empty; cast directly, it would turn into a huge size.
size_t CountOf(long length) {
  return length > 0 ? static_cast<size_t>(length) : 0;
}
const char kUtf8Bom[] = "\xEF\xBB\xBF";
}  // namespace

std::wstring CUtf8Converter::GetUnicodeStringFromUTF8(const unsigned char* data, long length) {
  return NSStringExt::Utf8ToWide(reinterpret_cast<const char*>(data), CountOf(length));
}

std::wstring CUtf8Converter::GetUnicodeStringFromUTF8(const std::string& utf8) {
  return NSStringExt::Utf8ToWide(utf8);
}

// Maps each byte as Latin-1 instead of decoding UTF-8, so the byte 0xE9 becomes U+00E9 and a
// multi-byte UTF-8 sequence comes out as several characters.
std::wstring CUtf8Converter::GetUnicodeFromCharPtr(const char* data, long length) {
  return NSStringExt::SingleByteToWide(reinterpret_cast<const uint8_t*>(data), CountOf(length),
                                       NSStringExt::SingleByteEncoding::Latin1);
}

std::wstring CUtf8Converter::GetUnicodeFromCharPtr(const std::string& text) {
  return GetUnicodeFromCharPtr(text.data(), static_cast<long>(text.size()));
}

std::string CUtf8Converter::GetUtf8StringFromUnicode(const std::wstring& text) {
  return NSStringExt::WideToUtf8(text);
}

std::string CUtf8Converter::GetUtf8StringFromUnicode2(const wchar_t* text, long count,
                                                      bool addBom) {
  // The mark is written even when the text is empty, so the result then holds three bytes.
  std::string out = addBom ? kUtf8Bom : "";
  // The count must be given: -1 yields no text, it does not mean "up to the terminator".
  out += NSStringExt::WideToUtf8(text, CountOf(count));
  return out;
}

void CUtf8Converter::GetUtf8StringFromUnicode(const wchar_t* text, long count, unsigned char*& out,
                                              long& outLength, bool addBom) {
  const std::string utf8 = GetUtf8StringFromUnicode2(text, count, addBom);
  // The caller owns this array and frees it with delete[]. The extra byte holds a closing zero
  // that outLength leaves out: "A" with the mark allocates 5 bytes and reports 4.
  out = new unsigned char[utf8.size() + 1];
  std::memcpy(out, utf8.data(), utf8.size());
  out[utf8.size()] = 0;
  outLength = static_cast<long>(utf8.size());
}

}  // namespace NSFile
