// What arrives over a renderer channel is read as process messages and lists; a
// broken or hostile peer must only ever get a refusal.
#include "channel_p.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string payload(reinterpret_cast<const char*>(data), size);
  cefimpl::DecodeMessage(payload);
  int64_t frameId = 0;
  cefimpl::DecodeFrameMessage(payload, &frameId);
  CefRefPtr<CefListValue> list = CefListValue::Create();
  size_t pos = 0;
  cefimpl::DecodeList(payload, &pos, list.get());
  return 0;
}
