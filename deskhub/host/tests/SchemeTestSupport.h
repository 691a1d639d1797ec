// Drives a scheme handler as the framework does: ProcessRequest, then headers and
// the body in small chunks once the handler has continued.
#pragma once

#include <cef/cef_resource_handler.h>

#include <atomic>
#include <string>

namespace scheme_test {

class RecordingCallback : public CefCallback {
 public:
  void Continue() override { ++continued; }
  void Cancel() override { ++cancelled; }
  std::atomic<int> continued{0};
  std::atomic<int> cancelled{0};
};

struct Answer {
  int status = 0;
  std::string mimeType;
  std::string allowOrigin;  // "(none)" without the header
  int64_t length = -2;
  std::string body;
};

inline Answer ReadAnswer(CefRefPtr<CefResourceHandler> handler) {
  Answer answer;
  CefRefPtr<CefResponse> response = CefResponse::Create();
  CefString redirect;
  handler->GetResponseHeaders(response, answer.length, redirect);
  answer.status = response->GetStatus();
  answer.mimeType = response->GetMimeType().ToString();
  CefResponse::HeaderMap headers;
  response->GetHeaderMap(headers);
  auto origin = headers.find("Access-Control-Allow-Origin");
  answer.allowOrigin = origin == headers.end() ? "(none)" : origin->second.ToString();
  char chunk[7];
  int read = 0;
  while (handler->ReadResponse(chunk, sizeof chunk, read, nullptr)) answer.body.append(chunk, read);
  return answer;
}

}  // namespace scheme_test
