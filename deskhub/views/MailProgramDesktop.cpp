/*
 * Turns a program name into the path of an executable regular file, working on UTF-8 bytes inside
 * and converting to wide text only in the two public functions. The desktop entry search reads
 * candidate entries folder by folder and hands a program word without a leading '/' to the same
 * $PATH search. Nothing is cached, so each call sees the current environment and files.
 */
#include "MailProgramDesktop.h"

#include <tessel/StringExt.h>
#include <tessel/SystemUtils.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A folder usually passes the X_OK test too, so the regular file test is what keeps folders out;
// stat follows symbolic links, so a link to a program counts.
bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// Empty items are dropped: with ':' as separator, "/a::/b" gives "/a" and "/b", so an empty $PATH
// item never stands for the current folder.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  const char separator = static_cast<char>(NSSystemUtils::kPathListSeparator);
  for (;;) {
    const size_t end = list.find(separator, start);
    std::string item = list.substr(start, end == std::string::npos ? end : end - start);
    if (!item.empty()) out.push_back(item);
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

std::vector<std::string> ApplicationFolders() {
  std::vector<std::string> folders;
  std::string home = NSSystemUtils::GetEnvVariableA("XDG_DATA_HOME");
  // Without $HOME no user folder is added, rather than a wrong "/.local/share" at the root.
  if (home.empty() && !NSSystemUtils::GetEnvVariableA("HOME").empty())
    home = NSSystemUtils::GetEnvVariableA("HOME") + "/.local/share";
  if (!home.empty()) folders.push_back(home + "/applications");
  std::string dirs = NSSystemUtils::GetEnvVariableA("XDG_DATA_DIRS");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  for (const std::string& dir : SplitList(dirs)) folders.push_back(dir + "/applications");
  return folders;
}

// The first word of the entry's Exec line in its [Desktop Entry] group, unquoted.
std::string ExecProgram(const std::string& entryPath) {
  std::ifstream in(entryPath);
  std::string line;
  bool inEntry = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      // Any other group header turns this off, so an Exec line of a desktop action is not taken.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry || line.compare(0, 5, "Exec=") != 0) continue;
    std::string command = line.substr(5);
    // Quotes let the path hold spaces: "/opt/My Mail/run" %u gives /opt/My Mail/run. Without a
    // closing quote the entry counts as naming no program.
    if (!command.empty() && command[0] == '"') {
      const size_t close = command.find('"', 1);
      return close == std::string::npos ? std::string() : command.substr(1, close - 1);
    }
    return command.substr(0, command.find(' '));
  }
  return std::string();
}

std::string FindOnSearchPathA(const std::string& name) {
  // A name with a '/' would be joined below each folder and reach outside the plain $PATH lookup.
  if (name.empty() || name.find('/') != std::string::npos) return std::string();
  for (const std::string& folder : SplitList(NSSystemUtils::GetEnvVariableA("PATH"))) {
    const std::string path = folder + "/" + name;
    if (IsExecutableFile(path)) return path;
  }
  return std::string();
}

}  // namespace

std::wstring FindOnSearchPath(const std::wstring& name) {
  return NSStringExt::Utf8ToWide(FindOnSearchPathA(NSStringExt::WideToUtf8(name)));
}

std::wstring FindByDesktopEntry(const std::wstring& name) {
  const std::string file = NSStringExt::WideToUtf8(name) + ".desktop";
  for (const std::string& folder : ApplicationFolders()) {
    const std::string program = ExecProgram(folder + "/" + file);
    if (program.empty()) continue;
    const std::string path = program[0] == '/' ? program : FindOnSearchPathA(program);
    // An entry whose program is gone does not end the search; a later folder may hold a working
    // one.
    if (!path.empty() && IsExecutableFile(path)) return NSStringExt::Utf8ToWide(path);
  }
  return std::wstring();
}
