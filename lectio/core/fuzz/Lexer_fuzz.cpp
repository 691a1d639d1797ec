// Tokens of arbitrary bytes: every input ends in an end-of-data token.
#include <cstddef>
#include <cstdint>

#include "core/Lexer.h"
#include "core/MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PdfObject noDict;
  noDict.initNull();
  PdfLexer lexer(nullptr, new MemStream(reinterpret_cast<const char*>(data), 0,
                                        static_cast<unsigned>(size), &noDict));
  PdfObject token;
  while (!lexer.nextToken(&token)->isEOF()) token.free();
  return 0;
}
