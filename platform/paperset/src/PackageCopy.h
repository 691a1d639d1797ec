// Not part of the interface: the reader's own copy of a package, in memory and sealed
// against change, so that what the reader checks is byte for byte what its worker reads,
// whatever happens to the file afterwards.
//
// Owner: the copy owns its descriptor (close-on-exec) and closes it in Close and its
// destructor. Thread: one at a time. Failure: the fills answer false (a missing or
// unreadable file, one that is not a regular file, no memory) and leave the copy closed.
#pragma once

#include <cstddef>
#include <string>

namespace NSPaperset {

class CPackageCopy {
 public:
  CPackageCopy() = default;
  CPackageCopy(const CPackageCopy&) = delete;
  CPackageCopy& operator=(const CPackageCopy&) = delete;
  ~CPackageCopy() { Close(); }

  bool FillFromFile(const std::string& path);
  bool FillFromMemory(const unsigned char* data, size_t length);
  void Close();

  // -1 while closed. Readers open it anew (Path) or read it at their own offsets.
  int Fd() const { return fd_; }
  // A name that opens the copy from the start, for readers that take names only.
  std::string Path() const;

 private:
  bool Begin();
  bool Append(const unsigned char* data, size_t length);
  bool Seal();

  int fd_ = -1;
};

}  // namespace NSPaperset
