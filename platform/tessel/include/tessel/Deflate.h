// A zlib (RFC 1950) compressor over buffers the caller owns, driven step by step:
//
//   CDeflate deflate;
//   deflate.Init(-1);                      // default level
//   deflate.SetOut(buffer, sizeof buffer);
//   deflate.SetIn(chunk, chunkSize);
//   while (deflate.GetAvailIn() > 0) deflate.Process(0);   // drain `buffer` when GetAvailOut() is
//   0 while (deflate.Process(4) == 0) { ...drain... }          // 1 once the stream is complete
//   deflate.End();
//
// Process answers zlib's codes: 0 progress, 1 stream end, negative on error (-5: no room or
// nothing to do, which is not fatal). One object belongs to one thread; nothing throws.
#pragma once

#include <memory>

class CDeflate {
 public:
  CDeflate();
  ~CDeflate();
  CDeflate(const CDeflate&) = delete;
  CDeflate& operator=(const CDeflate&) = delete;

  // Starts a new stream at `level` (-1 default, 0..9). `streamSize` is a hint and may be -1.
  // False when zlib cannot start (bad level, no memory). A running stream is ended first.
  bool Init(int level = -1, int streamSize = -1);
  // The next input and output areas; the caller keeps them alive until they are used up.
  void SetIn(const unsigned char* data, unsigned int size);
  void SetOut(unsigned char* data, unsigned int size);
  unsigned int GetAvailIn() const;
  unsigned int GetAvailOut() const;
  // `flush` as zlib: 0 no flush, 2 sync flush, 4 finish. -2 when not initialised.
  int Process(int flush);
  // Frees zlib's state; the object can be initialised again. Also done by the destructor.
  void End();

 private:
  class _Private;
  std::unique_ptr<_Private> m_internal;
};
