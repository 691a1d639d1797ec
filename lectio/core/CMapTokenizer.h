// CMapTokenizer: the PostScript-like tokens of CMap and ToUnicode CMap text,
// simpler than PdfLexer: strings and hex strings come back whole as their text.
//
// Ownership: the byte source and its user data stay the caller's. Thread: one
// thread. Failure: none; an overlong token is cut to the buffer.
#ifndef LECTIO_CORE_CMAPTOKENIZER_H
#define LECTIO_CORE_CMAPTOKENIZER_H

class CMapTokenizer {
 public:
  // readByte gives the next byte 0..255 or -1 at the end.
  using ReadByte = int (*)(void* userData);

  CMapTokenizer(ReadByte readByte, void* userData) : readByte_(readByte), userData_(userData) {}

  // false with an empty buffer at the end of input; otherwise the token,
  // NUL-terminated, in buffer (at most size - 1 bytes kept) and its length.
  bool nextToken(char* buffer, int size, int* length);

 private:
  int next();

  ReadByte readByte_;
  void* userData_;
  int pendingByte_ = -1;
};

#endif  // LECTIO_CORE_CMAPTOKENIZER_H
