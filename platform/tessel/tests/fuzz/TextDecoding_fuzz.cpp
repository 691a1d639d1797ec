// Feeds arbitrary bytes to the decoders of outside text (UTF-8, UTF-16, Base64, path
// normalisation) and checks that what they answer is self-consistent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <tessel/Base64.h>
#include <tessel/StringExt.h>
#include <tessel/SystemPath.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);

  // Decoded text holds only scalar values, so encoding and decoding again changes nothing.
  const std::wstring wide = NSStringExt::Utf8ToWide(text, size);
  if (NSStringExt::Utf8ToWide(NSStringExt::WideToUtf8(wide)) != wide) __builtin_trap();
  const std::wstring fromLE = NSStringExt::Utf16LEToWide(data, size);
  if (NSStringExt::Utf16ToWide(NSStringExt::WideToUtf16(fromLE)) != fromLE) __builtin_trap();
  NSStringExt::Utf16BEToWide(data, size);

  std::vector<uint8_t> bytes;
  if (NSBase64::Decode(text, size, bytes)) {
    std::vector<uint8_t> again;
    if (!NSBase64::Decode(NSBase64::Encode(bytes), again) || again != bytes) __builtin_trap();
  }

  // Normal form is a fixed point and never starts by climbing out.
  const std::string path(text, size);
  const std::string normal = NSSystemPath::NormalizePath(path);
  if (NSSystemPath::NormalizePath(normal) != normal) __builtin_trap();
  if (normal.rfind("../", 0) == 0 || normal == "..") __builtin_trap();
  return 0;
}
