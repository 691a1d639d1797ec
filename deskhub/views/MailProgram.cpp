#include "MailProgram.h"

#include "MailProgramDesktop.h"
#include "NavigationUrls.h"

#include <tessel/File.h>
#include <tessel/SystemUtils.h>

#include <algorithm>
#include <cstring>

namespace {

// The suite's own mail program, below a program folder.
constexpr wchar_t kOwnMailProgram[] = L"\\Kel Workbench\\k4\\k4mail.exe";
// Its name on $PATH and of its desktop entry.
constexpr wchar_t kOwnMailProgramName[] = L"k4mail";
// No longer path names a file on Linux (PATH_MAX, in bytes); the kernel also refuses an
// argument past 128 KiB.
constexpr size_t kLongestPath = 4096;

std::wstring WindowsFolder() {
  std::wstring folder = NSSystemUtils::GetEnvVariable(L"SystemRoot");
  if (folder.empty()) folder = NSSystemUtils::GetEnvVariable(L"windir");
  return folder;
}

std::wstring FirstExisting(const std::vector<std::wstring>& candidates) {
  for (const std::wstring& path : candidates)
    if (NSFile::CFileBinary::Exists(path)) return path;
  return std::wstring();
}

}  // namespace

std::wstring UriEncode(const std::wstring& text) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text);
  std::wstring out;
  for (unsigned char c : utf8) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        (c != 0 && std::strchr("-_.!~*'()", c))) {
      out += static_cast<wchar_t>(c);
    } else {
      out += L'%';
      out += static_cast<wchar_t>(kHex[c >> 4]);
      out += static_cast<wchar_t>(kHex[c & 15]);
    }
  }
  return out;
}

std::wstring FindMailProgram(std::wstring& kind) {
  const std::wstring windows = WindowsFolder();
  std::vector<std::wstring> outlook, own, thunderbird;
  if (!windows.empty()) {
    const std::wstring programs[] = {windows + L"\\..\\Program Files",
                                     windows + L"\\..\\Program Files (x86)"};
    for (int version = 19; version >= 10; --version) {
      const std::wstring n = std::to_wstring(version);
      for (const std::wstring& folder : programs) {
        outlook.push_back(folder + L"\\Microsoft Office\\Office" + n + L"\\outlook.exe");
        outlook.push_back(folder + L"\\Microsoft Office\\root\\Office" + n + L"\\outlook.exe");
      }
    }
    own = {programs[0] + kOwnMailProgram, programs[1] + kOwnMailProgram};
    thunderbird = {programs[0] + L"\\Mozilla Thunderbird\\thunderbird.exe",
                   programs[1] + L"\\Mozilla Thunderbird\\thunderbird.exe"};
  }
  // Outlook exists only under Windows folders; the other two are also found the Linux way.
  const struct {
    const wchar_t* kind;
    const std::vector<std::wstring>& windowsPaths;
    const wchar_t* linuxName;
  } kinds[] = {{L"outlook", outlook, nullptr},
               {L"k4", own, kOwnMailProgramName},
               {L"thunderbird", thunderbird, L"thunderbird"}};
  for (const auto& candidate : kinds) {
    kind = candidate.kind;
    std::wstring path = FirstExisting(candidate.windowsPaths);
    if (path.empty() && candidate.linuxName) path = FindOnSearchPath(candidate.linuxName);
    if (path.empty() && candidate.linuxName) path = FindByDesktopEntry(candidate.linuxName);
    if (!path.empty()) return path;
  }
  kind.clear();
  return std::wstring();
}

bool SafeMailArgument(const std::wstring& text) {
  // A NUL would end the argument the program gets: it would attach another file. No file
  // name on Linux holds a lone surrogate: its path names no file.
  return NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text).size() <= kLongestPath &&
         text.find_first_of(L"'\"\r\n") == std::wstring::npos &&
         text.find(L'\0') == std::wstring::npos &&
         std::none_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; });
}

bool BuildMailArguments(std::vector<std::wstring>& arguments, const std::wstring& kind,
                        const std::wstring& attachment) {
  if (!SafeMailArgument(attachment)) return false;
  // The core's paths use '/': a backslash is part of a Linux file name.
  const std::wstring name = attachment.substr(attachment.rfind(L'/') + 1);
  if (kind == L"outlook") {
    arguments.insert(arguments.end(), {L"/c", L"ipm.note", L"/m", L"?subject=" + UriEncode(name)});
    if (!attachment.empty()) {
      std::wstring path = attachment;
      std::replace(path.begin(), path.end(), L'/', L'\\');
      arguments.insert(arguments.end(), {L"/a", path});
    }
    return true;
  }
  if (kind != L"k4" && kind != L"thunderbird") return true;
  std::wstring link = attachment;
  if (link.compare(0, 2, L"\\\\") == 0 || link.compare(0, 2, L"//") == 0)
    std::replace(link.begin(), link.end(), L'/', L'\\');
  else  // the program decodes the address: a '%' or '#' of the name must stay itself
    link = L"file://" + NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(
                            NSNavigationUrls::PercentEncodePath(link));
  arguments.push_back(L"-compose");
  arguments.push_back(L"to='',subject='" + name + L"',attachment='" + link + L"'");
  return true;
}
