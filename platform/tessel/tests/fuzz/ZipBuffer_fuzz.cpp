// Opens arbitrary bytes as an in-memory archive, reads every entry and saves it again; and,
// read in place, saves it before anything is read (every entry copied as stored), then streams
// every entry of what it saved. What it saved must open again: the writer never writes an
// archive the reader refuses.
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string>

#include "tessel/ZipBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CZipBuffer zip(data, static_cast<unsigned int>(size));
  zip.setMaxEntrySize(1 << 20);
  for (const std::string& path : zip.getPaths()) {
    unsigned char* bytes = nullptr;
    unsigned int length = 0;
    zip.getFile(path, bytes, length);
  }
  unsigned char* saved = nullptr;
  unsigned int savedLength = 0;
  if (zip.save(saved, savedLength)) {
    CZipBuffer again(saved, savedLength, true);
    if (!again.isOpen()) std::abort();
    again.getPaths();
  }
  const auto borrowed = CZipBuffer::overBorrowedBytes(data, static_cast<unsigned int>(size));
  borrowed->setMaxEntrySize(1 << 20);
  unsigned char* copied = nullptr;
  unsigned int copiedLength = 0;
  if (borrowed->save(copied, copiedLength)) {
    CZipBuffer again(copied, copiedLength, true);
    if (!again.isOpen()) std::abort();
    again.setMaxEntrySize(1 << 20);
    for (const std::string& path : again.getPaths())
      again.readFile(path, [](const unsigned char*, size_t) { return true; });
  }
  return 0;
}
