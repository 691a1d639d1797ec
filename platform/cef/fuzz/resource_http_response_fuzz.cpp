// Feeds a server's bytes to the HTTP response parser, split at a point the input
// chooses, and checks that a finished parse stays within its caps.
#include "resource_http_response_p.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using cefimpl::HttpResponseParser;
  if (size == 0) return 0;
  size_t split = data[0] % (size);
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  size_t length = size - 1;
  if (split > length) split = length;
  HttpResponseParser parser(1024, 4096);
  HttpResponseParser::Progress progress = parser.Feed(bytes, split);
  if (progress == HttpResponseParser::Progress::kMore)
    progress = parser.Feed(bytes + split, length - split);
  if (progress == HttpResponseParser::Progress::kMore) progress = parser.FinishAtEof();
  if (progress == HttpResponseParser::Progress::kDone) {
    if (parser.status() < 200 || parser.status() > 599) std::abort();
    if (parser.TakeBody().size() > 4096) std::abort();
  } else if (parser.error() == 0) {
    std::abort();
  }
  return 0;
}
