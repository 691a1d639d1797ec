#include <tessel/HostStreams.h>

#include <tessel/StringExt.h>

#include <cwchar>

namespace NSSystemUtils {
namespace {

// The C stream calls end a line at its first NUL: each is written as the text "\x00", so that
// nothing after it is lost unseen.
std::string WithNulsShown(const std::string& line) {
  std::string shown;
  shown.reserve(line.size());
  for (const char c : line) {
    if (c == '\0') {
      shown += "\\x00";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

void WriteHostLine(FILE* stream, const std::string& utf8Line) {
  if (!stream) return;
  const std::string line = WithNulsShown(utf8Line);
  if (std::fwide(stream, 0) > 0) {
    const std::wstring wide = NSStringExt::Utf8ToWide(line);
    std::fputws(wide.c_str(), stream);
    std::fputwc(L'\n', stream);
  } else {
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
  }
  std::fflush(stream);
}

}  // namespace NSSystemUtils
