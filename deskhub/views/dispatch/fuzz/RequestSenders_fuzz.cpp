// Page addresses and request texts from pages: sender classification and the rules
// that read page-supplied text never crash, hang or read out of bounds.
#include "dispatch/PageRules_p.h"
#include "dispatch/RequestSenders_p.h"

#include <tessel/File.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(
      std::string(reinterpret_cast<const char*>(data), size));
  NSRequestSenders::CSenderOrigins origins;
  origins.localFolders = {L"/opt/kel", L"/home/u/.kel"};
  origins.portals = {NSRequestSenders::PortalOrigin(text), L"https://portal.example"};
  NSRequestSenders::ClassifySender(text, origins);
  std::wstring path;
  NSRequestSenders::LocalFilePath(text, &path);
  NSPageRules::EditorsVersionNumber(text);
  NSPageRules::DocumentOrigin(text);
  NSPageRules::CloudRecentFormat(text, static_cast<int>(size % 4));
  return 0;
}
