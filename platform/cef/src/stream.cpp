/*
 * Serves a response body from a stream. HandlerReader passes stream calls straight to a
 * CefReadHandler, and CefStreamResourceHandler answers a request with the bytes it reads from such
 * a stream: accept, headers, then repeated reads until one yields nothing.
 */
#include <cef/cef_stream.h>
#include <cef/cef_stream_resource_handler.h>

namespace {

class HandlerReader : public CefStreamReader {
 public:
  explicit HandlerReader(CefRefPtr<CefReadHandler> handler) : handler_(handler) {}
  size_t Read(void* ptr, size_t size, size_t n) override { return handler_->Read(ptr, size, n); }
  int Seek(int64_t offset, int whence) override { return handler_->Seek(offset, whence); }
  int64_t Tell() override { return handler_->Tell(); }
  int Eof() override { return handler_->Eof(); }
  bool MayBlock() override { return handler_->MayBlock(); }

 private:
  CefRefPtr<CefReadHandler> handler_;
};

}  // namespace

CefRefPtr<CefStreamReader> CefStreamReader::CreateForHandler(CefRefPtr<CefReadHandler> handler) {
  // Without a handler there is no reader, so the forwarding methods need no null check.
  if (!handler) return nullptr;
  return new HandlerReader(handler);
}

CefStreamResourceHandler::CefStreamResourceHandler(const CefString& mimeType,
                                                   CefRefPtr<CefStreamReader> stream)
    : mimeType_(mimeType), stream_(stream) {}

bool CefStreamResourceHandler::ProcessRequest(CefRefPtr<CefRequest>,
                                              CefRefPtr<CefCallback> callback) {
  // Nothing has to be fetched first, so the headers are declared ready before this returns.
  callback->Continue();
  return true;
}

void CefStreamResourceHandler::GetResponseHeaders(CefRefPtr<CefResponse> response,
                                                  int64_t& responseLength,
                                                  CefString& redirectUrl) {
  response->SetStatus(200);
  response->SetStatusText("OK");
  response->SetMimeType(mimeType_);
  // The stream's size is not known here; -1 leaves the end to ReadResponse.
  responseLength = -1;
  redirectUrl = CefString();
}

bool CefStreamResourceHandler::ReadResponse(void* dataOut, int bytesToRead, int& bytesRead,
                                            CefRefPtr<CefCallback>) {
  bytesRead = 0;
  if (!stream_ || bytesToRead <= 0) return false;
  // With an element size of 1, the count Read returns is a byte count. Zero ends the body.
  bytesRead = static_cast<int>(stream_->Read(dataOut, 1, static_cast<size_t>(bytesToRead)));
  return bytesRead > 0;
}
