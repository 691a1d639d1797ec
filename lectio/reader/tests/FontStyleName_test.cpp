// Font names turned into family and style for the installed-font search.
#include "reader/FontStyleName.h"

#include <kel_test/CostGrowth.h>

#include <gtest/gtest.h>

#include <pictor/Fonts.h>

TEST(FontStyleName, SubsetTagAndStyleWordsGiveFamilyBoldAndItalic) {
  struct Row {
    const wchar_t* name;
    const wchar_t* family;
    bool bold, italic;
  };
  const Row rows[] = {
      {L"ABCDEF+Arial-BoldItalicMT", L"Arial", true, true},
      {L"Arial-SemiBold", L"Arial", false, false},  // semibold does not select bold
      {L"TimesNewRomanPS-ItalicMT", L"TimesNewRomanPS", false, true},
      {L"Helvetica-BoldOblique", L"Helvetica", true, true},
      {L"Courier-Oblique", L"Courier", false, true},
      {L"Frutiger-Regular", L"Frutiger", false, false},
      {L"abcdef+Foo", L"abcdef+Foo", false, false},  // a tag is six capitals
      {L"ABCDEF+", L"ABCDEF+", false, false},        // and something after it
      {L"BOLDBOLD", L"", true, false},               // every occurrence goes
  };
  for (const Row& row : rows) {
    std::wstring name = row.name;
    NSFonts::CFontSelectFormat selection;
    Lectio::ParseFontStyleFromName(&name, &selection);
    EXPECT_EQ(name, row.family) << std::wstring(row.name).size();
    EXPECT_EQ(selection.bBold, row.bold) << name;
    EXPECT_EQ(selection.bItalic, row.italic) << name;
  }
}

TEST(FontStyleName, RemoveStyleWordTakesTheDashBeforeAndIgnoresCase) {
  std::wstring name = L"Gill-ITALIC-x-Italic";
  EXPECT_TRUE(Lectio::RemoveStyleWord(&name, L"italic"));
  EXPECT_EQ(name, L"Gill-x");
  EXPECT_FALSE(Lectio::RemoveStyleWord(&name, L"bold"));
  EXPECT_EQ(name, L"Gill-x");
  // The dash before a word is the one left in front of it once the words before are gone.
  name = L"A--BoldBold-";
  EXPECT_TRUE(Lectio::RemoveStyleWord(&name, L"bold"));
  EXPECT_EQ(name, L"A-");
}

TEST(FontStyleName, RemovingStyleWordsCostsLinearTime) {
  kel_test::ExpectLinearGrowth({
      {"many dashed words", [](size_t n) {
         return [name = L"Font" + kel_test::Repeated(std::wstring(L"-Bold"), n)]() mutable {
           Lectio::RemoveStyleWord(&name, L"bold");
         };
       }, 1 << 12, 1 << 22, true},
  });
}
