// Objects of arbitrary bytes, streams included and read to their end.
#include <cstddef>
#include <cstdint>

#include "core/Lexer.h"
#include "core/MemStream.h"
#include "core/Parser.h"
#include "core/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PdfObject noDict;
  noDict.initNull();
  const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // Once plain, once decrypting with AES as an encrypted file would.
  for (int pass = 0; pass < 2; ++pass) {
    auto* source =
        new MemStream(reinterpret_cast<const char*>(data), 0, static_cast<unsigned>(size), &noDict);
    PdfParser parser(nullptr, new PdfLexer(nullptr, source), true);
    for (int i = 0; i < 64; ++i) {
      PdfObject obj;
      parser.parseObject(&obj, false, pass ? key : nullptr, cipherAES128, 16, 4, 0, 0);
      const bool end = obj.isEOF();
      if (obj.isStream()) {
        Stream* stream = obj.getStream();
        stream->reset();
        char buffer[4096];
        int total = 0, n;
        while ((n = stream->readBlock(buffer, sizeof buffer)) > 0 && total < (1 << 22)) total += n;
        stream->close();
      }
      obj.free();
      // A parser that built a stream reads nothing further.
      if (end || obj.isStream()) break;
    }
    noDict.initNull();
  }
  return 0;
}
