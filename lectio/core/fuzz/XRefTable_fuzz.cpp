// A whole file: the table (with the repair when it fails), the security handler
// with empty passwords, and every object fetched with its stream decoded.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/MemStream.h"
#include "core/PdfDict.h"
#include "core/SecurityHandler.h"
#include "core/Stream.h"
#include "core/XRefTable.h"

namespace {

// Decodes the stream and drops the output. The limit is tested before each read, so the total can
// pass 4194304 bytes by less than one buffer.
void readAll(Stream* stream) {
  stream->reset();
  char buffer[4096];
  int total = 0, n;
  while (total < (1 << 22) && (n = stream->readBlock(buffer, sizeof buffer)) > 0) total += n;
  stream->close();
}

// Turns on decryption when the trailer's Encrypt dictionary yields a handler that null passwords
// unlock. Otherwise setEncryption() is not called and the objects are fetched as they are.
void unlock(XRefTable* xref) {
  PdfObject* trailer = xref->getTrailerDict();
  if (!trailer->isDict()) return;
  PdfObject encrypt;
  trailer->getDict()->lookup("Encrypt", &encrypt);
  if (encrypt.isDict()) {
    std::unique_ptr<SecurityHandler> handler(SecurityHandler::create(xref, &encrypt));
    if (handler && !handler->isNotEncrypted() && handler->unlock(nullptr, nullptr))
      xref->setEncryption(handler->permissionBits(), handler->ownerPasswordMatched(),
                          handler->fileKeyBytes(), handler->fileKeySize(), handler->cipherVersion(),
                          handler->cipherKind());
  }
  // Reached whether or not the lookup gave a dictionary, so the object is freed in both cases.
  encrypt.free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PdfObject noDict;
  noDict.initNull();
  MemStream base(reinterpret_cast<const char*>(data), 0, static_cast<unsigned>(size), &noDict);
  // The table works on base, which is declared earlier and so outlives it.
  auto xref = std::make_unique<XRefTable>(&base, false);
  if (!xref->isOk()) xref = std::make_unique<XRefTable>(&base, true);
  if (!xref->isOk()) return 0;
  // This has to come before the first fetch, so that encrypted objects can be decrypted as they
  // are read.
  unlock(xref.get());
  for (int num = 0; num < xref->getEntryCount() && num < 4096; ++num) {
    PdfObject obj;
    xref->fetch(num, xref->getEntry(num)->kind == 1 ? xref->getEntry(num)->generation : 0, &obj);
    if (obj.isStream()) readAll(obj.getStream());
    obj.free();
  }
  return 0;
}
