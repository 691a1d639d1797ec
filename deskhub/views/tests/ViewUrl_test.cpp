#include "views/ViewUrl.h"

#include <gtest/gtest.h>

#include <cmath>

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
  const UrlCase cases[] = {
      {L"file:/c/docs/a.docx", L"file:///c/docs/a.docx"},
      {L"file:///c/docs/a.docx", L"file:///c/docs/a.docx"},
      {L"file://server/share/a.docx", L"file://server/share/a.docx"},
      {L"https://a.b/x/./y", L"https://a.b/x/y"},
      {L"https://a.b/x/y/../z", L"https://a.b/x/z"},
      {L"https://a.b/x/y/../../z", L"https://a.b/z"},
      {L"/../z", L"/z"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input);
    EXPECT_EQ(c.expected, Normalize(c.input));
  }
}

TEST(ViewUrl, TellsRemoteAddressesByTheirHead) {
  EXPECT_TRUE(IsRemote(L"https://a.b"));
  EXPECT_TRUE(IsRemote(L"www.a.b"));
  EXPECT_TRUE(IsRemote(L"sso:www.a.b"));
  EXPECT_FALSE(IsRemote(L"sso:https://a.b"));  // the marker must end within 10
  EXPECT_FALSE(IsRemote(L"file:///c/https://"));
  // The document services' reach: a marker only has to start within the first 10.
  EXPECT_TRUE(IsRemoteUrl(L"sso:https://a.b"));
  EXPECT_TRUE(IsRemoteUrl(L"123456789https://a.b"));
  EXPECT_FALSE(IsRemoteUrl(L"1234567890https://a.b"));
  EXPECT_FALSE(IsRemoteUrl(L"file:///C:/docs/a.docx"));
  EXPECT_EQ(L"https://a.b/x", WithoutQuery(L"https://a.b/x?y=1"));
}

TEST(ViewUrl, SplitsComparisonAddresses) {
  CompareRequest request;
  ASSERT_TRUE(ParseCompareUrl(L"veveveduve://compare/3/file//tmp/a.docx", &request));
  EXPECT_EQ(L"3", request.viewId);
  EXPECT_EQ(L"file", request.kind);
  EXPECT_EQ(L"/tmp/a.docx", request.path);
  EXPECT_FALSE(ParseCompareUrl(L"veveveduve://compare/3", &request));
}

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
