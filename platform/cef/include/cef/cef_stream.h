// Byte streams: a reader over a handler that supplies the bytes.
#pragma once

#include <cef/cef_base.h>

#include <cstddef>
#include <cstdint>

// Supplies the bytes of a stream. Called on whichever thread reads the stream.
class CefReadHandler : public virtual CefBaseRefCounted {
 public:
  // Up to size * n bytes into ptr; answers the number of whole items read.
  virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
  // whence: SEEK_SET, SEEK_CUR or SEEK_END; 0 on success.
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  // Non-zero at the end.
  virtual int Eof() = 0;
  virtual bool MayBlock() = 0;
};

class CefStreamReader : public virtual CefBaseRefCounted {
 public:
  // A reader over handler; null for a null handler.
  static CefRefPtr<CefStreamReader> CreateForHandler(CefRefPtr<CefReadHandler> handler);

  virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
  virtual int Seek(int64_t offset, int whence) = 0;
  virtual int64_t Tell() = 0;
  virtual int Eof() = 0;
  virtual bool MayBlock() = 0;
};
