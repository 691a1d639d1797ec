#include <tessel/HostStreams.h>

#include <tessel/StringExt.h>

#include <cwchar>

namespace NSSystemUtils {

void WriteHostLine(FILE* stream, const std::string& utf8Line) {
  if (!stream) return;
  if (std::fwide(stream, 0) > 0) {
    const std::wstring wide = NSStringExt::Utf8ToWide(utf8Line);
    std::fputws(wide.c_str(), stream);
    std::fputwc(L'\n', stream);
  } else {
    std::fputs(utf8Line.c_str(), stream);
    std::fputc('\n', stream);
  }
  std::fflush(stream);
}

}  // namespace NSSystemUtils
