// Changes to the files of an unpacked package that can be taken back as one; not part of the
// interface.
//
// Each change keeps what it replaces or removes under a name beside it ("<name>.kel-undo-N",
// a hard link or a renamed file, so that taking back never needs room for new data): Undo
// puts every name back as it was, newest change first, and removes the files and folders the
// changes made; Keep drops what was kept. A change that fails leaves its own file as it was.
// Writes go to a temporary file beside the part that is renamed over it (tessel's replace),
// and replace a link in the part's place rather than write through it.
//
// Paths are full paths of the file system (wide, UTF-8 on disk). One thread at a time; nothing
// throws.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sealkit {

// The file system's form of a full path (tessel's native form); an empty path, which names
// nothing, when it has none (a NUL, a value that is no character).
std::filesystem::path NativeFsPath(const std::wstring& path);

class CFolderChanges {
 public:
  CFolderChanges() = default;
  // Takes back whatever is neither kept nor undone yet.
  ~CFolderChanges();
  CFolderChanges(const CFolderChanges&) = delete;
  CFolderChanges& operator=(const CFolderChanges&) = delete;

  // Each answers whether the change was made.
  // Replaces the file's bytes (makes it when missing).
  bool Write(const std::wstring& target, const unsigned char* data, size_t length);
  // A name that holds nothing is removed already: true.
  bool Remove(const std::wstring& target);
  // Replaces what `to` names, as a rename does.
  bool Move(const std::wstring& from, const std::wstring& to);
  // Only a missing folder is made; an existing one answers true.
  bool MakeFolder(const std::wstring& folder);

  void Keep();
  void Undo();

 private:
  enum class Kind { Created, Replaced, Removed, Moved, MadeFolder };
  struct Step {
    Kind kind;
    std::filesystem::path target;
    std::filesystem::path from;    // Moved: where the file came from
    std::filesystem::path backup;  // what the target was before, empty when nothing
  };

  // Keeps what `target` names under a free name beside it, as a hard link (a copy where the
  // file system has none) or, with `rename`, by moving it there; the name, or empty on failure.
  static std::filesystem::path KeepAside(const std::filesystem::path& target, bool rename);

  std::vector<Step> m_steps;
};

}  // namespace sealkit
