#include "Flate_p.h"

#include <zlib.h>

#include "Stream.h"

namespace Scribo {
namespace {

constexpr size_t kReadChunk = 4096;
constexpr size_t kOutChunk = 4518;

struct DeflateState {
  z_stream zs{};
  bool ready = false;
  ~DeflateState() {
    if (ready) deflateEnd(&zs);
  }
};

}  // namespace

bool DeflateStream(CStream* source, const std::function<void(const uint8_t*, size_t)>& emit) {
  DeflateState state;
  if (deflateInit(&state.zs, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
  state.ready = true;
  source->Seek(0, SeekSet);

  uint8_t in[kReadChunk];
  uint8_t out[kOutChunk];
  int flush = Z_NO_FLUSH;
  while (true) {
    size_t got = sizeof(in);
    if (flush == Z_NO_FLUSH) {
      source->Read(in, &got);
      if (got == 0) flush = Z_FINISH;
      state.zs.next_in = in;
      state.zs.avail_in = static_cast<uInt>(got);
    }
    do {
      state.zs.next_out = out;
      state.zs.avail_out = sizeof(out);
      const int rc = deflate(&state.zs, flush);
      if (rc == Z_STREAM_ERROR) return false;
      const size_t produced = sizeof(out) - state.zs.avail_out;
      if (produced) emit(out, produced);
      if (rc == Z_STREAM_END) return true;
      if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
    } while (state.zs.avail_out == 0 || (flush == Z_FINISH));
  }
}

}  // namespace Scribo
