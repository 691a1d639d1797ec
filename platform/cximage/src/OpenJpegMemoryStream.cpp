/*
 * Feeds OpenJPEG from memory through three callbacks that share one OpenJpegMemory: reading and
 * skipping advance its pos, seeking sets it. All three stop at length, so length - pos cannot wrap
 * if pos starts within the bytes.
 */
#include "cximage/OpenJpegMemoryStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace cximage {
namespace {

// OpenJPEG's own reading buffer.
constexpr OPJ_SIZE_T kChunkSize = 0x100000;

OPJ_SIZE_T ReadBytes(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* memory = static_cast<OpenJpegMemory*>(user);
  // OpenJPEG takes this value as the end of the data. With 2 bytes left, a request for 4 returns 2
  // and the next one returns this.
  if (memory->pos >= memory->length) return static_cast<OPJ_SIZE_T>(-1);
  const size_t n = std::min<size_t>(count, memory->length - memory->pos);
  std::memcpy(buffer, memory->data + memory->pos, n);
  memory->pos += n;
  return n;
}

OPJ_OFF_T SkipBytes(OPJ_OFF_T count, void* user) {
  auto* memory = static_cast<OpenJpegMemory*>(user);
  if (count < 0) return -1;
  const size_t n = std::min<size_t>(static_cast<size_t>(count), memory->length - memory->pos);
  memory->pos += n;
  return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL SeekTo(OPJ_OFF_T pos, void* user) {
  auto* memory = static_cast<OpenJpegMemory*>(user);
  if (pos < 0 || static_cast<uint64_t>(pos) > memory->length) return OPJ_FALSE;
  memory->pos = static_cast<size_t>(pos);
  return OPJ_TRUE;
}

}  // namespace

OpenJpegStream OpenJpegMemoryStream(OpenJpegMemory* memory) {
  OpenJpegStream stream(opj_stream_create(kChunkSize, OPJ_TRUE));
  if (!stream) return stream;
  opj_stream_set_read_function(stream.get(), ReadBytes);
  opj_stream_set_skip_function(stream.get(), SkipBytes);
  opj_stream_set_seek_function(stream.get(), SeekTo);
  // The null free function leaves the memory with the caller when the stream is destroyed.
  opj_stream_set_user_data(stream.get(), memory, nullptr);
  opj_stream_set_user_data_length(stream.get(), memory->length);
  return stream;
}

}  // namespace cximage
