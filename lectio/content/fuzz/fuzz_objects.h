// Objects for the content fuzz targets: a dictionary written in PDF syntax,
// optionally followed by a NUL and the bytes of its stream.
#ifndef LECTIO_CONTENT_FUZZ_FUZZ_OBJECTS_H
#define LECTIO_CONTENT_FUZZ_FUZZ_OBJECTS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/Lexer.h"
#include "core/MemStream.h"
#include "core/Parser.h"
#include "core/PdfObject.h"

namespace contentfuzz {

// Parses text into *out; the text must outlive *out's streams.
inline void parseObject(const std::string& text, PdfObject* out) {
  PdfObject noDict;
  noDict.initNull();
  PdfParser parser(nullptr,
                   new PdfLexer(nullptr, new MemStream(text.data(), 0,
                                                       static_cast<unsigned>(text.size()), &noDict)),
                   false);
  parser.parseObject(out);
}

// "<<dict>>\0bytes": the dictionary becomes a stream over the bytes; without a
// NUL the object stands alone. The strings must outlive *out.
inline void objectFromInput(const uint8_t* data, size_t size, std::string* text,
                            std::string* bytes, PdfObject* out) {
  const char* begin = reinterpret_cast<const char*>(data);
  const void* nul = size ? memchr(begin, 0, size) : nullptr;
  const size_t textSize = nul ? static_cast<size_t>(static_cast<const char*>(nul) - begin) : size;
  text->assign(begin, textSize);
  if (!nul) {
    parseObject(*text, out);
    return;
  }
  bytes->assign(begin + textSize + 1, size - textSize - 1);
  PdfObject dict;
  parseObject(*text, &dict);
  if (!dict.isDict()) {
    *out = dict;
    return;
  }
  out->initStream(new MemStream(bytes->data(), 0, static_cast<unsigned>(bytes->size()), &dict));
}

}  // namespace contentfuzz

#endif  // LECTIO_CONTENT_FUZZ_FUZZ_OBJECTS_H
