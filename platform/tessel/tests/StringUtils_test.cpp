/*
 * Checks in-place replacement, XML escaping and the wide and narrow string builders. Builder
 * output is compared with literals, with the same markup put together from the Encode functions,
 * and with what CXmlNode reads back from it. Replacement and escaping are also run on growing
 * inputs to hold them to linear cost, and number output is repeated under other process locales.
 */
#include <tessel/StringUtils.h>
#include <tessel/Xml.h>

#include <kel_test/CostGrowth.h>
#include <kel_test/HostLocale.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using NSStringUtils::CStringBuilder;
using NSStringUtils::CStringBuilderA;

TEST(StringUtils, ReplaceChangesEveryOccurrenceWithoutRescanning) {
  // An empty pattern leaves the text alone instead of matching everywhere, and an empty
  // replacement deletes.
  struct Case {
    std::wstring text, from, to, expected;
  } cases[] = {
      {L"a/./b/./c", L"/./", L"/", L"a/b/c"},
      {L"aaa", L"a", L"aa", L"aaaaaa"},  // inserted text is not searched again
      {L"C:\\x\\y", L"\\", L"/", L"C:/x/y"},
      {L"abc", L"", L"x", L"abc"},
      {L"abab", L"ab", L"", L""},
  };
  // Copies the row, because string_replace changes its first argument in place.
  for (Case c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    NSStringUtils::string_replace(c.text, c.from, c.to);
    EXPECT_EQ(c.text, c.expected);
  }
  std::string narrow = "x--y--z";
  NSStringUtils::string_replaceA(narrow, "--", "+");
  EXPECT_EQ(narrow, "x+y+z");
}

TEST(StringUtils, ReplacingAndEscapingCostLinearTime) {
  using kel_test::Repeated;
  // Works in two stages: the outer call fixes the strings, and the inner one builds a text of n
  // pieces and returns the work itself. The text is ready before that work is called, which then
  // does nothing but replace.
  const auto replace = [](std::string piece, std::string from, std::string to) {
    return [=](size_t n) {
      return [text = Repeated(piece, n), from, to]() mutable {
        NSStringUtils::string_replaceA(text, from, to);
      };
    };
  };
  kel_test::ExpectLinearGrowth({
      {"line feeds to a longer mark", replace("x\n", "\n", "<!--break-->"), 1 << 16, 1 << 24, true},
      {"pairs to nothing", replace("ab", "ab", ""), 1 << 16, 1 << 24, true},
      {"wide separators", [](size_t n) {
         return [text = Repeated(std::wstring(L"\\"), n)]() mutable {
           NSStringUtils::string_replace(text, L"\\", L"/");
         };
       }, 1 << 16, 1 << 24, true},
      // A pattern as long as the text, nearly matching everywhere.
      {"long outside pattern", [](size_t n) {
         // The pattern never occurs, but a plain search finds out late: for n = 4096 it compares
         // about 2048 characters at each of some 2048 starts, which grows with the square of n.
         return [text = std::string(n, 'a'), from = std::string(n / 2, 'a') + "b"]() mutable {
           NSStringUtils::string_replaceA(text, from, "x");
         };
       }, 1 << 12, 1 << 24, true},
      {"escaping specials", [](size_t n) {
         return [text = Repeated(std::string("<&\r"), n)] { NSStringUtils::EncodeXmlStringA(text); };
       }, 1 << 14, 1 << 24, true},
  });
}

TEST(StringUtils, XmlEscapingCoversSpecialsAndDropsCharactersXmlCannotHold) {
  CStringBuilder builder;
  // U+0001 and U+FFFE have no form in XML 1.0, not even as references, so they vanish; tab and
  // line feed pass through in text.
  builder.WriteEncodeXmlString(std::wstring(L"a<b>&\"c'\u00E9\U0001F600\t\n") + L'\x01' +
                               L'\uFFFE' + L"z");
  EXPECT_EQ(builder.GetData(), L"a&lt;b&gt;&amp;&quot;c&apos;\u00E9\U0001F600\t\nz");
  CStringBuilderA narrow;
  narrow.WriteEncodeXmlString("<x a=\"1\">\x02\xC3\xA9");
  EXPECT_EQ(narrow.GetData(), "&lt;x a=&quot;1&quot;&gt;\xC3\xA9");
}

TEST(StringUtils, WhiteSpaceReadsBackUnchangedInTextAndAttributes) {
  // A reader turns a raw CR into LF everywhere, and TAB and LF into spaces in attributes.
  const std::wstring values[] = {L"cr\rhere.mp4", L"tab\there", L"lf\nhere", L"crlf\r\n",
                                 L" \t\r\n <&>\"' "};
  for (const std::wstring& value : values) {
    SCOPED_TRACE(std::string(value.begin(), value.end()));
    CStringBuilder builder;
    // With true the start tag stays open for attributes. The later WriteNodeEnd(L"e", true, false)
    // closes just that tag with ">", so that children can follow.
    builder.WriteNodeBegin(L"e", true);
    builder.WriteAttribute(L"a", value);
    builder.WriteNodeEnd(L"e", true, false);
    builder.WriteNodeBegin(L"t");
    builder.WriteEncodeXmlString(value);
    builder.WriteNodeEnd(L"t");
    builder.WriteNodeEnd(L"e");
    const std::wstring byHand = L"<e a=\"" + NSStringUtils::EncodeXmlAttribute(value) + L"\"><t>" +
                                NSStringUtils::EncodeXmlString(value) + L"</t></e>";
    // The builder and the Encode functions must escape alike, for text and for attributes.
    EXPECT_EQ(builder.GetData(), byHand);
    XmlUtils::CXmlNode root;
    ASSERT_TRUE(root.FromXmlString(builder.GetData()));
    EXPECT_EQ(root.GetAttribute(L"a"), value);
    EXPECT_EQ(root.ReadValueString(L"t"), value);
    // Narrowing character by character is right only because the values are all ASCII.
    const std::string narrow(value.begin(), value.end());
    // Parsing into the same node again replaces its earlier content.
    ASSERT_TRUE(root.FromXmlStringA("<t a=\"" + NSStringUtils::EncodeXmlAttributeA(narrow) + "\">" +
                                    NSStringUtils::EncodeXmlStringA(narrow) + "</t>"));
    EXPECT_EQ(root.GetAttributeA("a"), narrow);
    EXPECT_EQ(root.GetTextA(), narrow);
  }
}

TEST(StringUtils, BuildsElementsWithEscapedAttributes) {
  CStringBuilder builder;
  builder.WriteNodeBegin(L"info", true);
  builder.WriteAttribute(L"type", 65);
  builder.WriteAttribute(L"name", L"R&D \"Q1\"");
  // Without the third argument the open start tag ends as an empty element, "/>".
  builder.WriteNodeEnd(L"info", true);
  builder.WriteNodeBegin(L"file");
  builder.WriteEncodeXmlString(L"a<b");
  builder.WriteNodeEnd(L"file");
  EXPECT_EQ(builder.GetData(),
            L"<info type=\"65\" name=\"R&amp;D &quot;Q1&quot;\"/><file>a&lt;b</file>");

  CStringBuilder other;
  other.WriteString(L"[", 1);
  other.Write(builder);
  EXPECT_EQ(other.GetCurSize(), builder.GetCurSize() + 1);
  // Shortening the builder must also move the terminating zero, since the next check reads the
  // buffer as a C string.
  other.SetCurSize(1);
  EXPECT_STREQ(other.GetBuffer(), L"[");
}

TEST(StringUtils, NumbersIgnoreTheProcessLocale) {
  const std::string expected =
      "-42 1234.5 0.100 -9000000000 18446744073709551615 2.5e-07 -0.50 1e+300 0.000";
  // A locale with a decimal comma would turn 1234.5 into 1234,5 if the builder used locale-aware
  // formatting.
  kel_test::ExpectSameUnderHostLocales([&] {
    CStringBuilderA builder;
    builder.AddInt(-42);
    builder.AddSpace();
    builder.AddDouble(1234.5);
    builder.AddSpace();
    // The second argument is the number of digits after the point, padded with zeros: 0.1 gives
    // 0.100, and 1e-9 with three digits gives 0.000. Without it no padding is added, and an
    // exponent may appear.
    builder.AddDouble(0.1, 3);
    builder.AddSpace();
    builder.AddInt64(-9000000000LL);
    builder.AddSpace();
    builder.AddSize(18446744073709551615ULL);
    builder.AddSpace();
    builder.AddDouble(2.5e-7);
    builder.AddSpace();
    builder.AddDouble(-0.5, 2);
    builder.AddSpace();
    builder.AddDouble(1e300);
    builder.AddSpace();
    builder.AddDouble(1e-9, 3);
    EXPECT_FALSE(builder.IsSpace());
    CStringBuilder wide;
    // 0.25 is exact in binary and so a true tie at one digit; it goes to the even digit, 0.2.
    wide.AddDouble(0.25, 1);
    wide.AddSpace();
    wide.AddDouble(-3.75);
    EXPECT_EQ(wide.GetData(), L"0.2 -3.75");
    EXPECT_EQ(builder.GetData(), expected);
    return builder.GetData();
  });
}

TEST(StringUtils, HundredthsAndHexColoursByTable) {
  // Trailing zeros are dropped (50 gives 0.5) but zeros after the point are kept (7 gives 0.07).
  // The last row is the smallest int, whose negation does not fit an int; it is written as a
  // difference because 2147483648 does not fit either.
  struct Case {
    int value;
    const wchar_t* text;
  } hundredths[] = {{0, L"0"},
                    {50, L"0.5"},
                    {100, L"1"},
                    {7, L"0.07"},
                    {123, L"1.23"},
                    {-50, L"-0.5"},
                    {-2147483647 - 1, L"-21474836.48"}};
  for (const Case& c : hundredths) {
    SCOPED_TRACE(c.value);
    CStringBuilder builder;
    builder.AddIntDel100(c.value);
    EXPECT_EQ(builder.GetData(), c.text);
  }
  CStringBuilder colour;
  // Red sits in the lowest byte but is written first, and each part keeps two digits, so 01 does
  // not shrink to 1.
  colour.WriteHexColor3(0x00FF8001);  // blue FF, green 80, red 01
  EXPECT_EQ(colour.GetData(), L"#0180ff");
  colour.AddSpace();
  EXPECT_TRUE(colour.IsSpace());
}

}  // namespace
