/*
 * Pins down the address rules of NSViewUrl with tables of inputs and exact results, and the zoom
 * level derived from a display scale. Parent segments get two further checks: Normalize is
 * compared with a slow step-by-step model over every short text, and its cost is measured on long
 * inputs along with that of the other address rules. The model and the function share no code, so
 * a change to the rule has to be made in both.
 */
#include "views/ViewUrl.h"

#include <kel_test/CostGrowth.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace NSViewUrl;

struct UrlCase {
  const wchar_t* input;
  const wchar_t* expected;
};

TEST(ViewUrl, ResolvesExternalSchemeAndListForms) {
  const UrlCase cases[] = {
      {L"vt-office://open|x|https://a.b/doc", L"https://a.b/doc"},
      {L"vt-office:open|https://a.b/doc", L"https://a.b/doc"},
      {L"vt-office://https://a.b/doc", L"https://a.b/doc"},
      {L"vt-office:https://a.b/doc", L"https://a.b/doc"},
      {L"open|file:///c/d.docx", L"file:///c/d.docx"},
      {L"edit|https://a.b", L"edit|https://a.b"},
      {L"https://a.b//?desktop=true", L"https://a.b/?desktop=true"},
      {L"https://a.b/x|y", L"https://a.b/x|y"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input);
    EXPECT_EQ(c.expected, ResolveRequestedUrl(c.input, L"vt-office"));
  }
}

TEST(ViewUrl, AddsTheDesktopParameterOnce) {
  // Only the query counts as already having the parameter: in the last case the same text stands
  // in the path, so it is still added.
  const UrlCase cases[] = {
      {L"https://a.b/doc", L"https://a.b/doc?desktop=true"},
      {L"https://a.b/doc?lang=de", L"https://a.b/doc?lang=de&desktop=true"},
      {L"https://a.b/doc?x=1&desktop=true", L"https://a.b/doc?x=1&desktop=true"},
      {L"https://a.b/desktop=true/doc?x=1", L"https://a.b/desktop=true/doc?x=1&desktop=true"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input);
    EXPECT_EQ(c.expected, AddDesktopParameter(c.input));
  }
}

TEST(ViewUrl, NormalisesDotSegmentsAndFileSlashes) {
  // Two parents in a row take two segments: "/x/y/../../z" first becomes "/x/../z", then "/z". A
  // file address with two slashes names a server and keeps them.
  const UrlCase cases[] = {
      {L"file:/c/docs/a.docx", L"file:///c/docs/a.docx"},
      {L"file:///c/docs/a.docx", L"file:///c/docs/a.docx"},
      {L"file://server/share/a.docx", L"file://server/share/a.docx"},
      {L"https://a.b/x/./y", L"https://a.b/x/y"},
      {L"https://a.b/x/y/../z", L"https://a.b/x/z"},
      {L"https://a.b/x/y/../../z", L"https://a.b/z"},
      {L"/../z", L"/z"},
      {L"a/../b", L"/b"},  // no '/' before the "/../": all before it goes
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input);
    EXPECT_EQ(c.expected, Normalize(c.input));
  }
}

// The resolution step by step: each time the first "/../" of the whole text goes with the
// segment before it (all before it when no '/' precedes, or, for Stop, the rest stays).
std::wstring ResolveParentsStepByStep(std::wstring url, LoneParent lone) {
  // The search restarts at the front because a removal can form a new match at the seam:
  // "/a/../../b" becomes "/../b", then "/b". Each round erases at least three characters, so the
  // loop ends.
  for (size_t up = url.find(L"/../"); up != std::wstring::npos; up = url.find(L"/../")) {
    // At up == 0 nothing precedes the match, and up - 1 would wrap round and make rfind search the
    // whole text.
    const size_t segment = up == 0 ? std::wstring::npos : url.rfind(L'/', up - 1);
    if (segment == std::wstring::npos && lone == LoneParent::Stop) break;
    const size_t from = segment == std::wstring::npos ? 0 : segment;
    // The closing slash of "/../" is kept: in "x/y/../z" the five characters from position 1 go,
    // leaving "x/z".
    url.erase(from, up + 3 - from);
  }
  return url;
}

TEST(ViewUrl, OnePassResolvesParentsAsTheStepByStepRule) {
  // Every text of up to 9 characters over the letters that make segments and dots.
  const wchar_t kLetters[] = {L'a', L'/', L'.'};
  // Lengths 0 to 9 over three letters make 29524 texts, each compared in both LoneParent modes.
  for (size_t length = 0; length <= 9; ++length) {
    size_t count = 1;
    for (size_t i = 0; i < length; ++i) count *= 3;
    for (size_t code = 0; code < count; ++code) {
      std::wstring text;
      // Reads code as a base-3 number, lowest digit first: length 2 and code 5 give digits 2 and
      // 1, the text "./".
      for (size_t rest = code, i = 0; i < length; ++i, rest /= 3) text += kLetters[rest % 3];
      std::wstring dotless = text;
      // The model knows only parents, so single dots go first. The search resumes at at + 1, so a
      // slash just put in starts no new match: "/././a" becomes "/./a", and Normalize is held to
      // the same result.
      for (size_t at = dotless.find(L"/./"); at != std::wstring::npos; at = dotless.find(L"/./", at + 1))
        dotless.replace(at, 3, L"/");
      for (LoneParent lone : {LoneParent::DropHead, LoneParent::Stop}) {
        SCOPED_TRACE(testing::Message() << text.c_str() << (lone == LoneParent::Stop ? " stop" : ""));
        ASSERT_EQ(ResolveParentsStepByStep(dotless, lone), Normalize(text, lone));
      }
    }
  }
}

TEST(ViewUrl, AddressRulesCostLinearTime) {
  using kel_test::Repeated;
  const auto normalize = [](std::wstring head, std::wstring tail, LoneParent lone) {
    return [=](size_t n) {
      return [url = L"https://a.b/" + Repeated(head, n) + Repeated(tail, n), lone] {
        Normalize(url, lone);
      };
    };
  };
  kel_test::ExpectLinearGrowth({
      {"deep parents", normalize(L"a/", L"../", LoneParent::DropHead), 1 << 12, 1 << 22, true},
      {"deep parents, stopping", normalize(L"a/", L"../", LoneParent::Stop), 1 << 12, 1 << 22, true},
      {"parents above the top", normalize(L"", L"../", LoneParent::DropHead), 1 << 12, 1 << 22, true},
      {"dot segments", normalize(L"./", L"", LoneParent::DropHead), 1 << 12, 1 << 22, true},
      {"run of separators", normalize(L"/", L"../", LoneParent::DropHead), 1 << 12, 1 << 22, true},
      {"repeated desktop mends", [](size_t n) {
         return [url = L"https://a.b" + Repeated(std::wstring(L"//?desktop=true"), n)] {
           ResolveRequestedUrl(url, L"vt-office");
         };
       }, 1 << 12, 1 << 22, true},
      {"list form", [](size_t n) {
         return [url = L"vt-office://open" + Repeated(std::wstring(L"|"), n)] {
           ResolveRequestedUrl(url, L"vt-office");
         };
       }, 1 << 12, 1 << 22, true},
      {"query parameters", [](size_t n) {
         return [url = L"https://a.b/?" + Repeated(std::wstring(L"&"), n)] {
           QueryValue(url, L"lang", L"default");
           AddDesktopParameter(url);
         };
       }, 1 << 12, 1 << 22, true},
  });
}

TEST(ViewUrl, TellsRemoteAddressesByTheirHead) {
  EXPECT_TRUE(IsRemote(L"https://a.b"));
  EXPECT_TRUE(IsRemote(L"www.a.b"));
  EXPECT_TRUE(IsRemote(L"sso:www.a.b"));
  EXPECT_FALSE(IsRemote(L"sso:https://a.b"));  // the marker must end within 10
  EXPECT_FALSE(IsRemote(L"file:///c/https://"));
  // The document services' reach: a marker only has to start within the first 10.
  EXPECT_TRUE(IsRemoteUrl(L"sso:https://a.b"));
  // The marker starts at position 9 here, the last that counts; one more digit in the next case
  // moves it to 10.
  EXPECT_TRUE(IsRemoteUrl(L"123456789https://a.b"));
  EXPECT_FALSE(IsRemoteUrl(L"1234567890https://a.b"));
  EXPECT_FALSE(IsRemoteUrl(L"file:///C:/docs/a.docx"));
  EXPECT_EQ(L"https://a.b/x", WithoutQuery(L"https://a.b/x?y=1"));
}

TEST(ViewUrl, SplitsComparisonAddresses) {
  CompareRequest request;
  // The kind ends at the first slash after it, so the second slash stays as the start of the
  // absolute path. An address that stops after the view id is refused.
  ASSERT_TRUE(ParseCompareUrl(L"veveveduve://compare/3/file//tmp/a.docx", &request));
  EXPECT_EQ(L"3", request.viewId);
  EXPECT_EQ(L"file", request.kind);
  EXPECT_EQ(L"/tmp/a.docx", request.path);
  EXPECT_FALSE(ParseCompareUrl(L"veveveduve://compare/3", &request));
}

// The level is the power of 1.2 that gives the scale: 1.44 is 1.2 squared, so 2, and 2.0 gives
// about 3.8. A scale of exactly 1.1 still gives 0.
TEST(ViewUrl, ZoomsOnlyAboveATenthOverOne) {
  const struct {
    double scale;
    double level;
  } cases[] = {{1.0, 0},  {1.05, 0}, {1.1, 0},
               {1.44, 2}, {1.2, 1},  {2.0, std::log(2.0) / std::log(1.2)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_NEAR(c.level, ZoomLevelForScale(c.scale), 1e-9);
  }
}

}  // namespace
