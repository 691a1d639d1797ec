/*
 * Checks that the request and response objects made by Create return what was set on them, and
 * that a subclass of CefRequest can answer a getter itself.
 */
#include <cef/cef_request.h>
#include <cef/cef_response.h>

#include <gtest/gtest.h>

namespace {

TEST(ResourceRequest, KeepsWhatIsSetAndStartsAsAGet) {
  CefRefPtr<CefRequest> request = CefRequest::Create();
  EXPECT_EQ("GET", request->GetMethod().ToString());
  request->SetURL("app://pages/\xE2\x82\xAC.html");
  request->SetMethod("POST");
  // Two entries with the same name must both survive, in order, so the map must not fold them into
  // one.
  CefRequest::HeaderMap headers{{"Accept", "a"}, {"Accept", "b"}};
  request->SetHeaderMap(headers);
  // The stale entry proves that GetHeaderMap replaces what the caller's map held instead of adding
  // to it.
  CefRequest::HeaderMap out{{"stale", "x"}};
  request->GetHeaderMap(out);
  EXPECT_EQ(headers, out);
  EXPECT_EQ("app://pages/\xE2\x82\xAC.html", request->GetURL().ToString());
  EXPECT_EQ("POST", request->GetMethod().ToString());
}

TEST(ResourceRequest, LetsSubclassesAnswerTheirOwnUrl) {
  class NavigationRequest : public CefRequest {
   public:
    CefString GetURL() override { return "http://127.0.0.1/own"; }
  };
  CefRefPtr<CefRequest> request = new NavigationRequest();
  EXPECT_EQ("http://127.0.0.1/own", request->GetURL().ToString());
}

TEST(ResourceResponse, FindsHeadersByNameWithoutCase) {
  CefRefPtr<CefResponse> response = CefResponse::Create();
  EXPECT_EQ(0, response->GetStatus());
  CefResponse::HeaderMap headers;
  response->GetHeaderMap(headers);
  headers.insert({"Access-Control-Allow-Origin", "*"});
  // The map filled above is the caller's own, so the new entry reaches the response through this
  // call.
  response->SetHeaderMap(headers);
  EXPECT_EQ("*", response->GetHeaderByName("access-control-allow-origin").ToString());
  EXPECT_TRUE(response->GetHeaderByName("Content-Type").empty());
}

}  // namespace
