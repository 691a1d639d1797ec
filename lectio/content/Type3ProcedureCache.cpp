#include "content/Type3ProcedureCache.h"

#include <algorithm>

#include "core/Stream.h"

std::shared_ptr<const std::string> Type3ProcedureCache::Find(int num, int gen) const {
  const auto found = kept_.find({num, gen});
  return found == kept_.end() ? nullptr : found->second;
}

std::shared_ptr<const std::string> Type3ProcedureCache::Load(int num, int gen, Stream* stream) {
  const size_t room = std::min(kMostBytesEach, kMostBytes - bytes_);
  auto bytes = std::make_shared<std::string>();
  stream->reset();
  char chunk[4096];
  int got;
  while ((got = stream->readBlock(chunk, sizeof chunk)) > 0) {
    if (bytes->size() + size_t(got) > room) {
      stream->close();
      refused_.insert({num, gen});
      return nullptr;
    }
    bytes->append(chunk, size_t(got));
  }
  stream->close();
  bytes_ += bytes->size();
  kept_[{num, gen}] = bytes;
  return bytes;
}
