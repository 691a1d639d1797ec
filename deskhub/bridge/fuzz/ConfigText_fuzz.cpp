// Plugin and provider configurations and page-given paths are outside input: the
// text look-ups and the path normalisation must take any bytes.
#include "bridge/JsonText.h"
#include "bridge/LocalFileAccessList.h"

#include <tessel/File.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"guid", "initDataType", "cryptoMode", "nameLocale", ""}) {
    GetJsonStringValue(text, key);
    GetJsonObjectValue(text, key);
  }
  GetJsonStringValueW(text, "name");
  std::wstring path = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(text);
  CLocalFileAccessList list;
  list.AddFolderWithExclusions(path, {L"skip.bin"});
  list.AddFile(path);
  list.IsInAllowedFolder(path);
  CLocalFileAccessList::NormalizeFolder(path);
  return 0;
}
