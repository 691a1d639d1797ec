// A resource handler that answers status 200 with a MIME type and the bytes of a
// stream, read as the framework asks for them.
#pragma once

#include <cef/cef_resource_handler.h>
#include <cef/cef_stream.h>

class CefStreamResourceHandler : public CefResourceHandler {
 public:
  // stream may be null: the answer is then empty.
  CefStreamResourceHandler(const CefString& mimeType, CefRefPtr<CefStreamReader> stream);

  bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& responseLength,
                          CefString& redirectUrl) override;
  bool ReadResponse(void* dataOut, int bytesToRead, int& bytesRead,
                    CefRefPtr<CefCallback> callback) override;
  void Cancel() override {}

 private:
  CefString mimeType_;
  CefRefPtr<CefStreamReader> stream_;
};
