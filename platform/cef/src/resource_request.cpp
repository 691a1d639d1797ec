/*
 * Holds the data of requests and responses behind getters and setters that each take the object's
 * own mutex, so a single call from any thread sees whole values. Getters hand out copies, and
 * changing a copy leaves the object as it was. Two calls in a row are not one step: another thread
 * may write between them. CefRequest carries its own implementation, while CefResponse gets one
 * from ResponseImpl.
 */
#include <cef/cef_request.h>
#include <cef/cef_response.h>

#include <algorithm>
#include <cwctype>
#include <mutex>

#include <tessel/LocaleFreeText.h>

struct CefRequest::_Private {
  std::mutex lock;
  CefString url;
  CefString method = "GET";
  HeaderMap headers;
};

CefRequest::CefRequest() : d_(new _Private) {}

CefRequest::~CefRequest() = default;

CefRefPtr<CefRequest> CefRequest::Create() {
  // The defaults are the whole request; this type only makes it constructible.
  class PlainRequest : public CefRequest {};
  return new PlainRequest();
}

CefString CefRequest::GetURL() {
  std::lock_guard<std::mutex> guard(d_->lock);
  return d_->url;
}

void CefRequest::SetURL(const CefString& url) {
  std::lock_guard<std::mutex> guard(d_->lock);
  d_->url = url;
}

CefString CefRequest::GetMethod() {
  std::lock_guard<std::mutex> guard(d_->lock);
  return d_->method;
}

void CefRequest::SetMethod(const CefString& method) {
  std::lock_guard<std::mutex> guard(d_->lock);
  d_->method = method;
}

// Replaces what the caller's map held; nothing is merged.
void CefRequest::GetHeaderMap(HeaderMap& headerMap) {
  std::lock_guard<std::mutex> guard(d_->lock);
  headerMap = d_->headers;
}

void CefRequest::SetHeaderMap(const HeaderMap& headerMap) {
  std::lock_guard<std::mutex> guard(d_->lock);
  d_->headers = headerMap;
}

namespace {

// Folds both sides the same way, so "Content-Type" matches "content-type" whatever the locale.
bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return NSLocaleFree::AsciiLower(a) == NSLocaleFree::AsciiLower(b);
}

class ResponseImpl : public CefResponse {
 public:
  int GetStatus() override {
    std::lock_guard<std::mutex> guard(lock_);
    return status_;
  }
  void SetStatus(int status) override {
    std::lock_guard<std::mutex> guard(lock_);
    status_ = status;
  }
  CefString GetStatusText() override {
    std::lock_guard<std::mutex> guard(lock_);
    return statusText_;
  }
  void SetStatusText(const CefString& statusText) override {
    std::lock_guard<std::mutex> guard(lock_);
    statusText_ = statusText;
  }
  CefString GetMimeType() override {
    std::lock_guard<std::mutex> guard(lock_);
    return mimeType_;
  }
  void SetMimeType(const CefString& mimeType) override {
    std::lock_guard<std::mutex> guard(lock_);
    mimeType_ = mimeType;
  }
  void GetHeaderMap(HeaderMap& headerMap) override {
    std::lock_guard<std::mutex> guard(lock_);
    headerMap = headers_;
  }
  void SetHeaderMap(const HeaderMap& headerMap) override {
    std::lock_guard<std::mutex> guard(lock_);
    headers_ = headerMap;
  }
  // Scans the headers because the map is searched by exact name, while header names ignore case.
  // With several matches the first in iteration order wins; with none the answer is an empty
  // string.
  CefString GetHeaderByName(const CefString& name) override {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& header : headers_)
      if (SameNameIgnoringCase(header.first.ToWString(), name.ToWString())) return header.second;
    return CefString();
  }

 private:
  std::mutex lock_;
  int status_ = 0;
  CefString statusText_, mimeType_;
  HeaderMap headers_;
};

}  // namespace

CefRefPtr<CefResponse> CefResponse::Create() {
  return new ResponseImpl();
}
