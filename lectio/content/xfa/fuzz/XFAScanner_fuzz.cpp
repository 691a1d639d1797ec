// Any bytes as the XFA stream of a form: scanned, then every record's value run
// through its picture clause.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "content/ScopedObject.h"
#include "content/xfa/PictureClause.h"
#include "content/xfa/XFAScanner.h"
#include "core/MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 1 MiB are skipped, which bounds the time and memory of one run.
  if (size > (1 << 20)) return 0;
  PdfObject noDict;
  noDict.initNull();
  ScopedObject xfa;
  xfa.out()->initStream(
      new MemStream(reinterpret_cast<const char*>(data), 0, static_cast<unsigned>(size), &noDict));
  std::unique_ptr<XFAScanner> scanner(XFAScanner::load(xfa.get()));
  if (!scanner) return 0;
  for (int i = 0; i < scanner->getNumFields(); ++i) {
    XFAFieldInfo* record = scanner->fieldAt(i);
    // A record in the list must also be found in the table by its own name; the trap turns a
    // mismatch into a crash the fuzzer notices.
    if (scanner->findField(record->name.get()) == nullptr) __builtin_trap();
    if (!record->value || !record->pictureInfo) continue;
    const GString* picture = record->pictureInfo->picture.get();
    // All three formatters run whatever the record's subtype is; each reset frees the result
    // before it.
    std::unique_ptr<GString> shown(formatDateTimePicture(record->value.get(), picture));
    shown.reset(formatNumericPicture(record->value.get(), picture));
    shown.reset(formatTextPicture(record->value.get(), picture));
  }
  return 0;
}
