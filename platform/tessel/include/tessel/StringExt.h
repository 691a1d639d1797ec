// Text conversion between the encodings the system meets: UTF-8, UTF-16 (as code units and as
// little- or big-endian bytes), UTF-32 and single-byte text.
//
// std::wstring holds UTF-32 on Linux (wchar_t is 32 bits). Formats that count in UTF-16 units
// (passwords hashed as UTF-16LE, compound-file names, ordinal orders of part names, lengths cut
// in UTF-16 units) must convert explicitly at that point with the functions below.
//
// Every function is pure and thread-safe. None fails: malformed input (overlong or truncated
// UTF-8, surrogates encoded in UTF-8, values above U+10FFFF, lone UTF-16 surrogates) becomes
// U+FFFD, one per bad sequence, and no function reads past the length it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace NSStringExt {

// The replacement character for anything that does not decode.
constexpr char32_t kReplacementChar = 0xFFFD;

// UTF-8 bytes <-> wide text.
std::wstring Utf8ToWide(const char* data, size_t length);
std::wstring Utf8ToWide(const std::string& utf8);
std::string WideToUtf8(const wchar_t* text, size_t length);
std::string WideToUtf8(const std::wstring& text);

// UTF-16 code units <-> wide text. Characters outside the BMP become surrogate pairs.
std::u16string WideToUtf16(const std::wstring& text);
std::wstring Utf16ToWide(const char16_t* units, size_t count);
std::wstring Utf16ToWide(const std::u16string& units);

// CESU-8 <-> wide text: the UTF-8 form of each UTF-16 unit, so a character outside the BMP
// is two three-byte surrogates. Script engines that count in UTF-16 units (Duktape) keep
// strings so. Reading also takes four-byte UTF-8 as one character; a surrogate without its
// partner, like any other bad sequence, becomes U+FFFD.
std::string WideToCesu8(const std::wstring& text);
std::wstring Cesu8ToWide(const char* data, size_t length);

// UTF-16 as bytes, without a byte-order mark. A trailing odd byte is ignored.
std::string WideToUtf16LE(const std::wstring& text);
std::string WideToUtf16BE(const std::wstring& text);
std::wstring Utf16LEToWide(const uint8_t* bytes, size_t length);
std::wstring Utf16BEToWide(const uint8_t* bytes, size_t length);

// UTF-32 code points <-> wide text. Values that are not Unicode scalar values become U+FFFD.
std::u32string WideToUtf32(const std::wstring& text);
std::wstring Utf32ToWide(const char32_t* points, size_t count);
std::wstring Utf32ToWide(const std::u32string& points);

// Single-byte text to wide text.
enum class SingleByteEncoding : int {
  Windows1252 = 0,  // the Windows "ANSI" page: 0x80..0x9F carry typographic characters
  Latin1 = 1,       // every byte is its own code point
};
std::wstring SingleByteToWide(const uint8_t* bytes, size_t length,
                              SingleByteEncoding encoding = SingleByteEncoding::Latin1);

// Number of UTF-16 code units the text needs.
size_t Utf16Length(const std::wstring& text);

// Ordinal comparison by UTF-16 code units (as .NET and Windows compare ordinally): characters
// outside the BMP sort by their surrogates, so above U+E000..U+FFFF. Answers <0, 0 or >0.
int CompareUtf16Ordinal(const std::wstring& left, const std::wstring& right);

// The converter class callers use. Block-returning forms hand the caller a block
// made with new[]; the caller frees it with delete[].
class CConverter {
 public:
  // Single-byte text; `encoding` as SingleByteEncoding (0 Windows-1252, 1 Latin-1; other
  // values read as Latin-1).
  static std::wstring GetUnicodeFromSingleByteString(const unsigned char* data, long length,
                                                     int encoding = 0);
  // UTF-32 code points.
  static std::wstring GetUnicodeFromUTF32(const unsigned int* points, long count);
  // UTF-16 code units in machine order.
  static std::wstring GetUnicodeFromUTF16(const unsigned short* units, long count);
  // UTF-16 bytes of the text, big-endian unless `littleEndian`; no byte-order mark.
  static std::string GetUtf16FromUnicode(const std::wstring& text, bool littleEndian = false);
  // The same as a new[] block of `outLength` bytes; null for empty text.
  static unsigned char* GetUtf16FromUnicode(const std::wstring& text, unsigned int& outLength,
                                            bool littleEndian = false);
  // UTF-32 code points of the text.
  static std::u32string GetUtf32FromUnicode(const std::wstring& text);
};

}  // namespace NSStringExt
