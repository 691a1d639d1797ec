// A page builds the range it appends to a local path: any text must split into a
// path and a checked range, and reading that range must stay inside the file.
#include "host/SchemeLocalFile.h"

#include <cef/cef_parser.h>

#include <tessel/File.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::wstring decoded =
      CefURIDecode(text, false,
                   static_cast<cef_uri_unescape_rule_t>(UU_SPACES | UU_SPOOFING_AND_CONTROL_CHARS))
          .ToWString();
  std::wstring path;
  CKelFileRange range;
  if (!SplitFileRange(decoded, &path, &range)) return 0;
  if (path.size() > decoded.size()) std::abort();
  // The same range over a small file this program itself carries.
  struct SmallFile {
    std::wstring path = NSFile::CFileBinary::CreateTempFileWithUniqueName(
        NSFile::CFileBinary::GetTempPath(), L"range");
    SmallFile() { NSFile::CFileBinary::SaveToFile(path, L"0123456789abcdef", false); }
    ~SmallFile() { NSFile::CFileBinary::Remove(path); }
  };
  static const SmallFile kFile;
  const std::vector<uint8_t> bytes = ReadFileRange(kFile.path, range);
  if (bytes.size() > 16) std::abort();
  GetMimeTypeForPath(path);
  return 0;
}
