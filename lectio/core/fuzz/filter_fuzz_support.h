// Shared driver of the stream decoder fuzz targets: builds a decoder over the input and
// reads it to the end through every read path.
#ifndef LECTIO_CORE_FUZZ_FILTER_FUZZ_SUPPORT_H
#define LECTIO_CORE_FUZZ_FILTER_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/GlobalSettings.h"
#include "core/MemStream.h"
#include "core/PdfObject.h"
#include "core/Stream.h"

// Decodes data with the decoder made by make (which takes the stream to wrap), then
// decodes a copy byte by byte. Output is bounded so that one input cannot run for long.
template <typename Make>
void fuzzDecoder(const uint8_t* data, size_t size, Make make) {
  static GlobalSettings quiet;
  quiet.setErrQuiet(1);
  globalSettings = &quiet;
  PdfObject dict;
  dict.initNull();
  std::unique_ptr<Stream> stream(make(
      new MemStream(reinterpret_cast<const char*>(data), 0, static_cast<unsigned>(size), &dict)));
  constexpr long kMaxOutput = 1 << 24;
  stream->reset();
  char buffer[4096];
  long total = 0;
  int n;
  while (total < kMaxOutput && (n = stream->readBlock(buffer, sizeof buffer)) > 0) total += n;
  stream->close();

  std::unique_ptr<Stream> copy(stream->copy());
  copy->reset();
  for (long i = 0; i < (1 << 16) && copy->lookChar() != EOF; ++i) copy->getChar();
  copy->close();
  globalSettings = nullptr;
}

#endif  // LECTIO_CORE_FUZZ_FILTER_FUZZ_SUPPORT_H
