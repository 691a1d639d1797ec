/*
 * Turns archive entry names into lists of plain components and creates the folders and files they
 * name below one root folder. SafeEntryComponents does the checking of names; SafeFolder does not
 * repeat it, so the lists given to it must come from there, or a ".." would climb out. SafeFolder
 * keeps the root's descriptor for its whole life, and both of its public operations walk down from
 * it through OpenParent. A root that could not be opened makes them return false.
 */
#include "SafeExtract_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <tessel/LocaleFreeText.h>

namespace NSZip {

bool SafeEntryComponents(const std::string& entryName, std::vector<std::string>& components) {
  components.clear();
  if (entryName.empty() || entryName.find('\0') != std::string::npos) return false;
  // Windows readers treat '\' as a separator, so "..\x" and "\x" are as dangerous as "../x".
  if (entryName[0] == '/' || entryName[0] == '\\') return false;
  // Refuses "C:x" as well as "C:\x".
  if (entryName.size() >= 2 && NSLocaleFree::AsciiAlpha(static_cast<unsigned char>(entryName[0])) &&
      entryName[1] == ':')
    return false;
  std::string part;
  // Runs one step past the last character, so that the end counts as a separator and flushes the
  // last part: "a\.\b" gives "a" and "b".
  for (size_t i = 0; i <= entryName.size(); ++i) {
    const bool separator = i == entryName.size() || entryName[i] == '/' || entryName[i] == '\\';
    if (!separator) {
      part += entryName[i];
      continue;
    }
    // Refused even where the result would stay inside, as in "a/../b".
    if (part == "..") return false;
    if (!part.empty() && part != ".") components.push_back(part);
    part.clear();
  }
  return !components.empty();
}

SafeFolder::SafeFolder(const std::string& utf8Path) {
  std::error_code ignored;
  // The error needs no look of its own: if the folder is not there afterwards, the open below
  // fails and m_fd stays negative.
  std::filesystem::create_directories(utf8Path, ignored);
  m_fd = open(utf8Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

SafeFolder::~SafeFolder() {
  if (m_fd >= 0) close(m_fd);
}

int SafeFolder::OpenParent(const std::vector<std::string>& components, size_t count) {
  int current = m_fd;
  for (size_t i = 0; i < count && current >= 0; ++i) {
    const char* name = components[i].c_str();
    // An existing entry is accepted for now; if it is not a folder, the O_DIRECTORY open that
    // follows fails.
    if (mkdirat(current, name, 0755) != 0 && errno != EEXIST) {
      if (current != m_fd) close(current);
      return -1;
    }
    // O_NOFOLLOW: a symbolic link planted where a folder is expected is not entered.
    const int next = openat(current, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Closed whether or not the next open worked, so at most one descriptor besides m_fd is held
    // between steps.
    if (current != m_fd) close(current);
    current = next;
  }
  return current;
}

bool SafeFolder::CreateFolders(const std::vector<std::string>& components) {
  if (m_fd < 0) return false;
  const int fd = OpenParent(components, components.size());
  if (fd < 0) return false;
  if (fd != m_fd) close(fd);
  return true;
}

bool SafeFolder::WriteFile(const std::vector<std::string>& components,
                           const std::function<bool(const Writer&)>& produce) {
  if (m_fd < 0 || components.empty()) return false;
  // The last component is the file's name: for a, b, c.txt this opens a/b. With one component it
  // returns m_fd itself.
  const int parent = OpenParent(components, components.size() - 1);
  if (parent < 0) return false;
  const char* name = components.back().c_str();
  // With O_NOFOLLOW a symbolic link already at this name makes the open fail, instead of having
  // its target truncated.
  const int fd = openat(parent, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  if (ok) {
    ok = produce([fd](const uint8_t* data, size_t size) {
      while (size > 0) {
        const ssize_t written = write(fd, data, size);
        // A signal may interrupt the write before any byte went out, so it is tried again; a short
        // write goes on with the rest.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
      }
      return true;
    });
    // The close stands first so that it runs even after a failed `produce`; an error it reports
    // also counts as a failed write.
    ok = close(fd) == 0 && ok;
    if (!ok) unlinkat(parent, name, 0);
  }
  if (parent != m_fd) close(parent);
  return ok;
}

}  // namespace NSZip
