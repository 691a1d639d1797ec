/*
 * Runs the wide-string conversions to and from UTF-8, UTF-16, UTF-32 and CESU-8, the ordinal
 * UTF-16 comparison and the converter classes built for raw blocks. Two tests push all scalar
 * values through an encoder and back. The others compare with literal bytes, so that a mistake
 * shared by encoder and decoder cannot cancel itself out. Broken input is expected to give
 * replacement characters, and the tables fix how many.
 */
#include <tessel/StringExt.h>

#include <gtest/gtest.h>

#include <tessel/File.h>

namespace {

using NSStringExt::kReplacementChar;

// Starts at U+0001 and leaves out the surrogates D800 to DFFF, which are not scalar values, so the
// result has 0x10FFFF - 0x800 = 1112063 characters. One wchar_t per code point needs a 32-bit
// wchar_t.
std::wstring AllScalarValues() {
  std::wstring all;
  for (uint32_t c = 1; c <= 0x10FFFF; ++c)
    if (c < 0xD800 || c > 0xDFFF) all += static_cast<wchar_t>(c);
  return all;
}

TEST(StringExt, EveryScalarValueRoundTripsThroughUtf8Utf16AndUtf32) {
  const std::wstring all = AllScalarValues();
  EXPECT_EQ(NSStringExt::Utf8ToWide(NSStringExt::WideToUtf8(all)), all);
  EXPECT_EQ(NSStringExt::Utf16ToWide(NSStringExt::WideToUtf16(all)), all);
  // The byte forms are full of zero bytes (U+0001 is 01 00 in little endian), so they are passed
  // with their size and not as C strings.
  const std::string le = NSStringExt::WideToUtf16LE(all), be = NSStringExt::WideToUtf16BE(all);
  EXPECT_EQ(NSStringExt::Utf16LEToWide(reinterpret_cast<const uint8_t*>(le.data()), le.size()),
            all);
  EXPECT_EQ(NSStringExt::Utf16BEToWide(reinterpret_cast<const uint8_t*>(be.data()), be.size()),
            all);
  EXPECT_EQ(NSStringExt::Utf32ToWide(NSStringExt::WideToUtf32(all)), all);
  // Characters above U+FFFF count as two units: 63487 + 2 * 1048576 = 2160639 for this text.
  EXPECT_EQ(NSStringExt::Utf16Length(all), NSStringExt::WideToUtf16(all).size());
}

TEST(StringExt, EncodesKnownUtf8AndUtf16Forms) {
  const std::wstring text = L"A\u00E9\u20AC\U0001F600";
  EXPECT_EQ(NSStringExt::WideToUtf8(text), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(NSStringExt::WideToUtf16(text), u"A\u00E9\u20AC\xD83D\xDE00");
  // U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give D83D and its lower ten bits 0x200
  // give DE00. The explicit length keeps the final zero byte.
  EXPECT_EQ(NSStringExt::WideToUtf16BE(L"\U0001F600"), std::string("\xD8\x3D\xDE\x00", 4));
  EXPECT_EQ(NSStringExt::WideToUtf16LE(L"A"), std::string("A\0", 2));
}

TEST(StringExt, MalformedUtf8BecomesReplacementCharacters) {
  // A string rather than a character, so that R + R joins two of them instead of adding their
  // numbers.
  const std::wstring R(1, static_cast<wchar_t>(kReplacementChar));
  // The number of replacements is part of the contract. A sequence that is valid as far as it goes
  // becomes one: E2 82 gives one R. Where the second byte cannot follow the lead, each byte gets
  // its own: after E0 an 80 is not allowed, so E0 80 AF gives three.
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring expected;
  } cases[] = {
      {"overlong slash", "\xC0\xAF", R + R},
      {"overlong three-byte", "\xE0\x80\xAF", R + R + R},
      {"overlong four-byte", "\xF0\x80\x80\xAF", R + R + R + R},
      {"truncated at end", "a\xE2\x82", L"a" + R},
      {"truncated before ascii", "\xE2\x82z", R + L"z"},
      {"encoded high surrogate", "\xED\xA0\x80", R + R + R},
      {"encoded low surrogate", "\xED\xBF\xBF", R + R + R},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", R + R + R + R + R},
      {"lone continuation", "\x80x", R + L"x"},
      {"0xFF byte", "\xFF", R},
      {"embedded zero kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NSStringExt::Utf8ToWide(c.bytes), c.expected);
  }
}

TEST(StringExt, LoneSurrogatesAndInvalidCodePointsBecomeReplacementCharacters) {
  const wchar_t R = static_cast<wchar_t>(kReplacementChar);
  const char16_t units[] = {u'a', 0xD800, u'b', 0xDC00, 0xD83D};
  // D800 is followed by a letter, DC00 has no high unit before it and D83D stands at the end, so
  // each is replaced by itself and the letters around them stay.
  EXPECT_EQ(NSStringExt::Utf16ToWide(units, 5), (std::wstring{L'a', R, L'b', R, R}));
  // 0x110000 is the first value past the last code point.
  const std::wstring bad{static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)};
  EXPECT_EQ(NSStringExt::WideToUtf8(bad), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(NSStringExt::WideToUtf16(bad), (std::u16string{0xFFFD, 0xFFFD}));
  const char32_t points[] = {0x41, 0xDFFF, 0x7FFFFFFF};
  EXPECT_EQ(NSStringExt::Utf32ToWide(points, 3), (std::wstring{L'A', R, R}));
  // Three bytes hold one whole unit, 0x0041; the odd last byte is dropped without a replacement
  // character.
  const uint8_t odd[] = {0x41, 0x00, 0x42};
  EXPECT_EQ(NSStringExt::Utf16LEToWide(odd, 3), L"A");
}

TEST(StringExt, Cesu8CarriesEveryScalarValueAsUtf16UnitsAndLoneSurrogatesAsReplacements) {
  const std::wstring all = AllScalarValues();
  const std::string cesu = NSStringExt::WideToCesu8(all);
  EXPECT_EQ(NSStringExt::Cesu8ToWide(cesu.data(), cesu.size()), all);
  // Each UTF-16 unit is encoded as three bytes of its own: D83D becomes ED A0 BD and DE00 becomes
  // ED B8 80.
  EXPECT_EQ(NSStringExt::WideToCesu8(L"A\U0001F600"), "A\xED\xA0\xBD\xED\xB8\x80");
  const std::wstring R(1, static_cast<wchar_t>(kReplacementChar));
  // The reader joins a surrogate pair into one character and also takes the ordinary four-byte
  // form. A whole unpaired surrogate gives one replacement, a cut one gives one per byte. In the
  // third row the literal is split because "b" is a hex digit and would lengthen the escape.
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring expected;
  } cases[] = {
      {"surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", L"\U0001F600"},
      {"four-byte UTF-8", "\xF0\x9F\x98\x80", L"\U0001F600"},
      {"lone high surrogate", "a\xED\xA0\xBD" "b", L"a" + R + L"b"},
      {"lone low surrogate", "\xED\xB8\x80", R},
      {"pair reversed", "\xED\xB8\x80\xED\xA0\xBD", R + R},
      {"truncated surrogate", "\xED\xA0", R + R},
      {"embedded zero kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NSStringExt::Cesu8ToWide(c.bytes.data(), c.bytes.size()), c.expected);
  }
  EXPECT_EQ(NSStringExt::WideToCesu8(std::wstring(1, wchar_t(0xDC00))), "\xEF\xBF\xBD");
}

TEST(StringExt, OrdinalUtf16ComparisonSortsSupplementaryBelowHighBmp) {
  // U+1F600 is D83D DE00 in UTF-16, so it sorts before U+FFFD though its code point is larger.
  EXPECT_LT(NSStringExt::CompareUtf16Ordinal(L"\U0001F600", L"\uFFFD"), 0);
  // U+D7FF lies just below the surrogates, so here unit order and code point order agree.
  EXPECT_GT(NSStringExt::CompareUtf16Ordinal(L"\U0001F600", L"\uD7FF"), 0);
  EXPECT_LT(NSStringExt::CompareUtf16Ordinal(L"Target", L"target"), 0);
  EXPECT_LT(NSStringExt::CompareUtf16Ordinal(L"rId1", L"rId10"), 0);
  EXPECT_EQ(NSStringExt::CompareUtf16Ordinal(L"same", L"same"), 0);
  EXPECT_LT(NSStringExt::CompareUtf16Ordinal(L"ab", L"abc"), 0);
  EXPECT_LT(NSStringExt::CompareUtf16Ordinal(L"😀", L"😁"), 0);  // same high unit

  // Against the plain comparison of UTF-16 strings, over characters near the boundaries.
  const std::wstring samples[] = {L"a", L"퟿", L"", L"�", L"￿", L"𐀀", L"😀", L"􏿿", L"a𐀀"};
  for (const std::wstring& x : samples)
    for (const std::wstring& y : samples) {
      const int expected = NSStringExt::WideToUtf16(x).compare(NSStringExt::WideToUtf16(y));
      // compare() may return any number of either sign, while CompareUtf16Ordinal is held to
      // exactly -1, 0 or 1. The loops cover both orders of a pair and each sample against itself.
      const int sign = expected < 0 ? -1 : (expected > 0 ? 1 : 0);
      EXPECT_EQ(NSStringExt::CompareUtf16Ordinal(x, y), sign);
    }
}

TEST(StringExt, SingleByteTextMapsByEncoding) {
  // With last argument 1 a byte's value is its code point; with 0 the bytes 0x80 and 0x93 become
  // the euro sign and a left double quote, as in Windows-1252.
  const uint8_t bytes[] = {0x41, 0x80, 0x93, 0xE9};
  EXPECT_EQ(NSStringExt::CConverter::GetUnicodeFromSingleByteString(bytes, 4, 1),
            (std::wstring{L'A', 0x80, 0x93, 0xE9}));
  EXPECT_EQ(NSStringExt::CConverter::GetUnicodeFromSingleByteString(bytes, 4, 0),
            (std::wstring{L'A', 0x20AC, 0x201C, 0xE9}));
}

TEST(StringExt, ConverterBlockFormsMatchStringForms) {
  unsigned int length = 0;
  // The block is big endian and length counts bytes: two for U+00E9 and four for the pair D800
  // DC00. The caller frees it with delete[].
  unsigned char* block = NSStringExt::CConverter::GetUtf16FromUnicode(L"\u00E9\U00010000", length);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), length),
            std::string("\x00\xE9\xD8\x00\xDC\x00", 6));
  delete[] block;
  const unsigned int points[] = {0x48, 0x1F600};
  EXPECT_EQ(NSStringExt::CConverter::GetUnicodeFromUTF32(points, 2), L"H\U0001F600");
}

TEST(StringExt, Utf8ConverterAddsByteOrderMarkOnlyWhenAsked) {
  const std::wstring text = L"\u00E9t\u00E9";
  EXPECT_EQ(NSFile::CUtf8Converter::GetUtf8StringFromUnicode2(text.data(), 3, false),
            "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(NSFile::CUtf8Converter::GetUtf8StringFromUnicode2(text.data(), 3, true),
            "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9");
  // This form reports a length in bytes, 5 for three characters, writes no byte order mark, and
  // leaves the block for the caller to delete[].
  unsigned char* block = nullptr;
  long length = 0;
  NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text.data(), 3, block, length);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), length), "\xC3\xA9t\xC3\xA9");
  delete[] block;
  // A lone E9 is not valid UTF-8, yet here it must read as U+00E9: this function widens single
  // bytes.
  EXPECT_EQ(NSFile::CUtf8Converter::GetUnicodeFromCharPtr("a\xE9", 2), L"a\u00E9");
}

}  // namespace
