// Not part of the interface: writing archive entries below a folder without ever leaving it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace NSZip {

// The components of an entry name that may be written below a folder: backslashes count as
// separators, "." and empty components are dropped. False for "..", an absolute name, a drive
// letter ("C:"), an empty result or a NUL.
bool SafeEntryComponents(const std::string& entryName, std::vector<std::string>& components);

// A folder opened once; files and sub-folders are created below it relative to its descriptor,
// component by component, never following a symbolic link.
class SafeFolder {
 public:
  explicit SafeFolder(const std::string& utf8Path);
  ~SafeFolder();
  SafeFolder(const SafeFolder&) = delete;
  SafeFolder& operator=(const SafeFolder&) = delete;

  bool IsOpen() const { return m_fd >= 0; }
  bool CreateFolders(const std::vector<std::string>& components);
  // Creates or truncates the file and writes what `produce(write)` passes to `write`; the file
  // is removed again when either fails.
  using Writer = std::function<bool(const uint8_t*, size_t)>;
  bool WriteFile(const std::vector<std::string>& components,
                 const std::function<bool(const Writer&)>& produce);

 private:
  // The descriptor of the folder holding components[0..count), created as needed; -1 on
  // failure. The caller closes it unless it is m_fd.
  int OpenParent(const std::vector<std::string>& components, size_t count);
  int m_fd = -1;
};

}  // namespace NSZip
