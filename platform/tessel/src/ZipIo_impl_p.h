// Not part of the interface: template bodies of ZipIo_p.h.
#pragma once

namespace NSZip {

template <typename Sink>
bool ReadCurrentEntry(unzFile file, uint64_t maxSize, Sink&& sink) {
  EntryInfo info;
  if (!CurrentEntryInfo(file, info) || info.encrypted || info.declaredSize > maxSize) return false;
  if (unzOpenCurrentFile(file) != UNZ_OK) return false;
  std::vector<uint8_t> chunk(64 * 1024);
  uint64_t total = 0;
  bool ok = true;
  for (;;) {
    const int got = unzReadCurrentFile(file, chunk.data(), static_cast<unsigned>(chunk.size()));
    if (got == 0) break;
    // A stream that inflates past what it declared (or past the cap) is a bomb or damage.
    if (got < 0 || (total += static_cast<uint64_t>(got)) > maxSize || total > info.declaredSize ||
        !sink(chunk.data(), static_cast<size_t>(got))) {
      ok = false;
      break;
    }
  }
  // Closing checks the CRC once the whole entry was read.
  const int closed = unzCloseCurrentFile(file);
  return ok && closed == UNZ_OK && total == info.declaredSize;
}

template <typename Visitor>
bool ForEachEntry(unzFile file, Visitor&& visit) {
  int status = unzGoToFirstFile(file);
  while (status == UNZ_OK) {
    EntryInfo info;
    if (!CurrentEntryInfo(file, info)) return false;
    visit(info);
    status = unzGoToNextFile(file);
  }
  return status == UNZ_END_OF_LIST_OF_FILE;
}

}  // namespace NSZip
