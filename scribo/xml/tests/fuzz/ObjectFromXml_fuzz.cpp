// Reads arbitrary text as PdfObjectXml and writes what it built.
#include <cstddef>
#include <cstdint>

#include "objects/Objects.h"
#include "objects/Stream.h"
#include "tessel/File.h"
#include "xml/ObjectFromXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text =
      NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(data, static_cast<long>(size));
  Scribo::CDictObject dict;
  Scribo::ReadObjectFromXml(&dict, text);
  Scribo::CMemoryStream stream;
  stream.Write(&dict, nullptr);
  // The container an edit makes for a rewritten object, by the root element's type.
  if (Scribo::CObjectBase* object = Scribo::NewContainerOfXml(text)) {
    Scribo::ReadObjectFromXml(object, text);
    stream.Write(object, nullptr);
    delete object;
  }
  return 0;
}
