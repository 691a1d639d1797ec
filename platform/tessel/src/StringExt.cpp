/*
 * Converts between wide text, with one whole character in each wchar_t, and UTF-8, UTF-16, CESU-8,
 * UTF-32 and two single-byte encodings. Decoders read the input into Unicode scalar values, and
 * encoders first pass each wide character through ScalarOrReplacement, so malformed input turns
 * into kReplacementChar instead of an error. The UTF-16 and CESU-8 encoders share
 * ForEachUtf16Unit, while their decoders meet in DecodeUtf16, which joins surrogate pairs.
 * CConverter offers the same conversions with other argument types. The functions keep no state
 * between calls.
 */
#include <tessel/StringExt.h>

#include <algorithm>
#include <cstring>

namespace NSStringExt {
namespace {

// Surrogates are excluded because they are halves of a UTF-16 pair, not characters.
bool IsScalarValue(uint32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

char32_t ScalarOrReplacement(uint32_t c) {
  return IsScalarValue(c) ? c : kReplacementChar;
}

// Number of continuation bytes a lead byte announces, and its payload bits; 0 length marks a
// byte that cannot start a sequence.
struct LeadByte {
  // Is 0 for a character of a single byte and -1 for a byte that cannot start a sequence.
  int continuation;
  uint32_t bits;
};

// 0x80..0xBF are continuation bytes, 0xC0 and 0xC1 could only start overlong forms, and 0xF5
// upwards would pass U+10FFFF; these all end in the last line.
LeadByte ReadLead(uint8_t b) {
  if (b < 0x80) return {0, b};
  if (b >= 0xC2 && b <= 0xDF) return {1, b & 0x1Fu};
  if (b >= 0xE0 && b <= 0xEF) return {2, b & 0x0Fu};
  if (b >= 0xF0 && b <= 0xF4) return {3, b & 0x07u};
  return {-1, 0};
}

// Bounds for the second byte that rule out overlong forms, surrogates and values past U+10FFFF.
bool SecondByteAllowed(uint8_t lead, uint8_t second) {
  // The narrowed ranges start or stop exactly at a limit: 0xE0 0xA0 begins at U+0800, 0xED 0x9F
  // ends at U+D7FF, 0xF0 0x90 begins at U+10000 and 0xF4 0x8F ends at U+10FFFF.
  switch (lead) {
    case 0xE0:
      return second >= 0xA0 && second <= 0xBF;
    case 0xED:
      return second >= 0x80 && second <= 0x9F;
    case 0xF0:
      return second >= 0x90 && second <= 0xBF;
    case 0xF4:
      return second >= 0x80 && second <= 0x8F;
    default:
      return second >= 0x80 && second <= 0xBF;
  }
}

// Decodes one character at data[pos]; advances pos past it, or past the longest bad prefix.
char32_t DecodeUtf8(const uint8_t* data, size_t length, size_t& pos) {
  // The caller must ensure pos < length. At least this byte is consumed, which is what lets the
  // callers' loops end.
  const uint8_t lead = data[pos++];
  const LeadByte info = ReadLead(lead);
  if (info.continuation < 0) return kReplacementChar;
  uint32_t value = info.bits;
  for (int i = 0; i < info.continuation; ++i) {
    if (pos >= length) return kReplacementChar;
    const uint8_t next = data[pos];
    const bool ok = i == 0 ? SecondByteAllowed(lead, next) : (next & 0xC0) == 0x80;
    // The offending byte is not consumed, so it is decoded next on its own: 0xE2 0x82 0x41 gives
    // one replacement and then "A".
    if (!ok) return kReplacementChar;
    // Each continuation byte adds six bits. For 0xE2 0x82 0xAC the value goes from 0x2 to 0x82 to
    // 0x20AC.
    value = (value << 6) | (next & 0x3Fu);
    ++pos;
  }
  return value;
}

// Does not check `c`. WideToCesu8 depends on that: it passes single surrogates, which take the
// three-byte branch.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The one or two UTF-16 units of a scalar value.
template <typename Sink>
void PutUtf16(char32_t c, Sink sink) {
  if (c < 0x10000) {
    sink(static_cast<char16_t>(c));
  } else {
    // U+1F600 leaves 0xF600 here; its upper ten bits give 0xD83D and its lower ten 0xDE00.
    const char32_t v = c - 0x10000;
    sink(static_cast<char16_t>(0xD800 | (v >> 10)));
    sink(static_cast<char16_t>(0xDC00 | (v & 0x3FF)));
  }
}

template <typename Sink>
void ForEachUtf16Unit(const std::wstring& text, Sink sink) {
  // A surrogate pair stored as two wide characters is not joined: each half is replaced on its
  // own.
  for (wchar_t w : text) PutUtf16(ScalarOrReplacement(static_cast<uint32_t>(w)), sink);
}

// Decodes UTF-16 units fetched by `unitAt(i)` for i < count.
template <typename UnitAt>
std::wstring DecodeUtf16(size_t count, UnitAt unitAt) {
  std::wstring out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const char16_t u = unitAt(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
      const char16_t low = unitAt(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // The reverse of PutUtf16: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
        out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // Reached by a surrogate without its partner. Only that unit is replaced; the unit after it is
    // still decoded by itself.
    const bool surrogate = u >= 0xD800 && u <= 0xDFFF;
    out += static_cast<wchar_t>(surrogate ? kReplacementChar : u);
  }
  return out;
}

// One UTF-16 unit, or the two of a four-byte character, from CESU-8 at data[pos]: a
// three-byte form may carry a surrogate (0xED 0xA0..0xBF); otherwise as UTF-8.
template <typename Sink>
void DecodeCesu8Units(const uint8_t* data, size_t length, size_t& pos, Sink sink) {
  // The length is tested before the second and third bytes are read, so a form cut off by the end
  // of the data goes to DecodeUtf8 and is replaced there.
  const bool surrogate = data[pos] == 0xED && pos + 2 < length && data[pos + 1] >= 0xA0 &&
                         data[pos + 1] <= 0xBF && (data[pos + 2] & 0xC0) == 0x80;
  if (surrogate) {
    // 0xED 0xA0 0xBD gives 0xD000 | 0x800 | 0x3D, which is the high surrogate 0xD83D.
    sink(static_cast<char16_t>(0xD000 | ((data[pos + 1] & 0x3F) << 6) | (data[pos + 2] & 0x3F)));
    pos += 3;
    return;
  }
  // A four-byte UTF-8 form is therefore accepted too and yields two units.
  PutUtf16(DecodeUtf8(data, length, pos), sink);
}

// Windows-1252 for 0x80..0x9F; the five unassigned bytes keep their C1 code points.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes no byte order mark. U+20AC becomes 0xAC 0x20 in little-endian order and 0x20 0xAC in
// big-endian order.
std::string Utf16Bytes(const std::wstring& text, bool littleEndian) {
  std::string out;
  out.reserve(text.size() * 2);
  ForEachUtf16Unit(text, [&](char16_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += littleEndian ? lo : hi;
    out += littleEndian ? hi : lo;
  });
  return out;
}

}  // namespace

std::wstring Utf8ToWide(const char* data, size_t length) {
  std::wstring out;
  if (!data) return out;
  // Enough for the whole result, since each wide character uses up at least one byte.
  out.reserve(length);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  size_t pos = 0;
  while (pos < length) out += static_cast<wchar_t>(DecodeUtf8(bytes, length, pos));
  return out;
}

std::wstring Utf8ToWide(const std::string& utf8) {
  return Utf8ToWide(utf8.data(), utf8.size());
}

// The length alone bounds the text: a NUL inside it is converted like any other character. A null
// pointer gives an empty result.
std::string WideToUtf8(const wchar_t* text, size_t length) {
  std::string out;
  if (!text) return out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i)
    AppendUtf8(out, ScalarOrReplacement(static_cast<uint32_t>(text[i])));
  return out;
}

std::string WideToUtf8(const std::wstring& text) {
  return WideToUtf8(text.data(), text.size());
}

std::u16string WideToUtf16(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  ForEachUtf16Unit(text, [&](char16_t u) { out += u; });
  return out;
}

std::wstring Utf16ToWide(const char16_t* units, size_t count) {
  if (!units) return {};
  return DecodeUtf16(count, [units](size_t i) { return units[i]; });
}

std::wstring Utf16ToWide(const std::u16string& units) {
  return Utf16ToWide(units.data(), units.size());
}

std::string WideToCesu8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  // Encodes each UTF-16 unit separately, so U+1F600 takes six bytes, 0xED 0xA0 0xBD 0xED 0xB8
  // 0x80, instead of the four of UTF-8.
  ForEachUtf16Unit(text, [&](char16_t u) { AppendUtf8(out, u); });
  return out;
}

std::wstring Cesu8ToWide(const char* data, size_t length) {
  if (!data) return {};
  // The units are gathered first because the halves of a pair come from separate three-byte forms;
  // Utf16ToWide then joins them and replaces those left alone.
  std::u16string units;
  units.reserve(length);
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  size_t pos = 0;
  while (pos < length) DecodeCesu8Units(bytes, length, pos, [&](char16_t u) { units += u; });
  return Utf16ToWide(units);
}

std::string WideToUtf16LE(const std::wstring& text) {
  return Utf16Bytes(text, true);
}
std::string WideToUtf16BE(const std::wstring& text) {
  return Utf16Bytes(text, false);
}

std::wstring Utf16LEToWide(const uint8_t* bytes, size_t length) {
  if (!bytes) return {};
  // An odd last byte is ignored.
  return DecodeUtf16(length / 2, [bytes](size_t i) {
    return static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  });
}

std::wstring Utf16BEToWide(const uint8_t* bytes, size_t length) {
  if (!bytes) return {};
  return DecodeUtf16(length / 2, [bytes](size_t i) {
    return static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
  });
}

std::u32string WideToUtf32(const std::wstring& text) {
  std::u32string out;
  out.reserve(text.size());
  for (wchar_t w : text) out += ScalarOrReplacement(static_cast<uint32_t>(w));
  return out;
}

std::wstring Utf32ToWide(const char32_t* points, size_t count) {
  std::wstring out;
  if (!points) return out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out += static_cast<wchar_t>(ScalarOrReplacement(points[i]));
  return out;
}

std::wstring Utf32ToWide(const std::u32string& points) {
  return Utf32ToWide(points.data(), points.size());
}

std::wstring SingleByteToWide(const uint8_t* bytes, size_t length, SingleByteEncoding encoding) {
  std::wstring out;
  if (!bytes) return out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = bytes[i];
    // In Latin-1 each byte is its own code point. Windows-1252 differs just in this range, where
    // 0x80 becomes U+20AC.
    const bool mapped = encoding == SingleByteEncoding::Windows1252 && b >= 0x80 && b <= 0x9F;
    out += static_cast<wchar_t>(mapped ? kWindows1252High[b - 0x80] : b);
  }
  return out;
}

size_t Utf16Length(const std::wstring& text) {
  size_t n = 0;
  // An invalid value counts as one unit, because WideToUtf16 writes a single replacement unit for
  // it.
  for (wchar_t w : text) n += (IsScalarValue(static_cast<uint32_t>(w)) && w > 0xFFFF) ? 2 : 1;
  return n;
}

// The order is that of UTF-16 units, not of code points: U+1F600 sorts before U+FF5E, since its
// first unit 0xD83D is smaller than 0xFF5E.
int CompareUtf16Ordinal(const std::wstring& left, const std::wstring& right) {
  // Characters are compared by their UTF-16 form without building it: two different
  // characters differ in their first unit unless both lie outside the BMP (same high
  // surrogate), and then their second units decide.
  const size_t common = std::min(left.size(), right.size());
  for (size_t i = 0; i < common; ++i) {
    const char32_t a = ScalarOrReplacement(static_cast<uint32_t>(left[i]));
    const char32_t b = ScalarOrReplacement(static_cast<uint32_t>(right[i]));
    // The comparison is made after replacement, so two different invalid values count as equal.
    if (a == b) continue;
    const auto firstUnit = [](char32_t c) -> uint32_t {
      return c < 0x10000 ? c : 0xD800 | ((c - 0x10000) >> 10);
    };
    const auto secondUnit = [](char32_t c) -> uint32_t { return 0xDC00 | ((c - 0x10000) & 0x3FF); };
    const uint32_t ua = firstUnit(a), ub = firstUnit(b);
    if (ua != ub) return ua < ub ? -1 : 1;
    return secondUnit(a) < secondUnit(b) ? -1 : 1;
  }
  // The common part is equal here, so the shorter text goes first.
  if (left.size() == right.size()) return 0;
  return left.size() < right.size() ? -1 : 1;
}

std::wstring CConverter::GetUnicodeFromSingleByteString(const unsigned char* data, long length,
                                                        int encoding) {
  // Any value other than 0 selects Latin-1.
  const auto enc = encoding == 0 ? SingleByteEncoding::Windows1252 : SingleByteEncoding::Latin1;
  return SingleByteToWide(data, length > 0 ? static_cast<size_t>(length) : 0, enc);
}

std::wstring CConverter::GetUnicodeFromUTF32(const unsigned int* points, long count) {
  if (!points || count <= 0) return {};
  // Copied element by element because unsigned int and char32_t are distinct types, and
  // Utf32ToWide takes the latter.
  std::u32string copy(points, points + count);
  return Utf32ToWide(copy);
}

std::wstring CConverter::GetUnicodeFromUTF16(const unsigned short* units, long count) {
  if (!units || count <= 0) return {};
  return DecodeUtf16(static_cast<size_t>(count),
                     [units](size_t i) { return static_cast<char16_t>(units[i]); });
}

std::string CConverter::GetUtf16FromUnicode(const std::wstring& text, bool littleEndian) {
  return Utf16Bytes(text, littleEndian);
}

// The caller owns the returned block and frees it with delete[]. outLength counts bytes, not
// units, and no terminator is added. Empty text gives a null pointer and length 0.
unsigned char* CConverter::GetUtf16FromUnicode(const std::wstring& text, unsigned int& outLength,
                                               bool littleEndian) {
  const std::string bytes = Utf16Bytes(text, littleEndian);
  outLength = static_cast<unsigned int>(bytes.size());
  if (bytes.empty()) return nullptr;
  auto* block = new unsigned char[bytes.size()];
  std::memcpy(block, bytes.data(), bytes.size());
  return block;
}

std::u32string CConverter::GetUtf32FromUnicode(const std::wstring& text) {
  return WideToUtf32(text);
}

}  // namespace NSStringExt
