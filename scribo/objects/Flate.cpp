/*
 * Feeds a stream through the compressor in small pieces, using two fixed buffers on the stack,
 * then drains what the compressor still holds.
 */
#include "Flate_p.h"

#include <tessel/Deflate.h>

#include "Stream.h"

namespace Scribo {
namespace {

constexpr size_t kReadChunk = 4096;
constexpr unsigned int kOutChunk = 4518;
constexpr int kFlushNone = 0;
constexpr int kFlushFinish = 4;
constexpr int kStreamEnd = 1;

}  // namespace

bool DeflateStream(CStream* source, const std::function<void(const uint8_t*, size_t)>& emit) {
  CDeflate deflate;
  if (!deflate.Init(-1, -1)) return false;
  source->Seek(0, SeekSet);

  uint8_t in[kReadChunk];
  uint8_t out[kOutChunk];
  deflate.SetOut(out, kOutChunk);
  while (true) {
    size_t got = sizeof(in);
    source->Read(in, &got);
    if (got == 0) break;
    deflate.SetIn(in, static_cast<unsigned int>(got));
    // One input chunk may fill the output several times, so it is used up before the next read
    // overwrites it.
    while (deflate.GetAvailIn() > 0) {
      const int rc = deflate.Process(kFlushNone);
      if (deflate.GetAvailOut() == 0) {
        emit(out, kOutChunk);
        deflate.SetOut(out, kOutChunk);
      } else if (rc != 0) {
        return false;
      }
    }
  }
  // An empty source comes straight here and still yields a complete zlib stream.
  while (true) {
    const int rc = deflate.Process(kFlushFinish);
    const size_t produced = kOutChunk - deflate.GetAvailOut();
    if (produced) emit(out, produced);
    deflate.SetOut(out, kOutChunk);
    if (rc == kStreamEnd) return true;
    // Zero means more output is waiting, so the loop goes on.
    if (rc != 0) return false;
  }
}

}  // namespace Scribo
