// The local folders and files that editor pages may read. One list per renderer
// process and one per application manager in the browser process. Paths are
// compared exactly (case-sensitive) after normalisation, and on folder boundaries
// only; a path that is a link (or runs through one) is admitted only when its
// target is admitted too.
//
// No lock of its own: one thread at a time per list, including the lazy reading
// of the fonts cache's "fonts.log" by the font test.
#pragma once

#include <set>
#include <string>
#include <vector>

class CLocalFileAccessList {
 public:
  struct FolderRecord {
    std::wstring folder;  // normalised, no trailing "/"
    // Paths relative to the folder ("addons", "a/b.xml"), each naming a file or a
    // whole subfolder. With onlyNames, the folder admits nothing else.
    std::vector<std::wstring> excludedNames;
    std::vector<std::wstring> onlyNames;

    // path (normalised) must lie below the folder (whole path segments: "C:/docs"
    // does not admit "C:/docs2/x"), inside a named entry when there are onlyNames,
    // and inside no excluded entry. An empty folder admits nothing.
    bool Admits(const std::wstring& path) const;
  };

  CLocalFileAccessList() = default;

  // Root folder (whose "fonts.log" names the font folders), then AddFolder(folder).
  void SetFolders(const std::wstring& root, const std::wstring& folder);
  // Ignores an empty folder.
  void AddFolder(const std::wstring& folder);
  void AddFolderWithExclusions(const std::wstring& folder,
                               const std::vector<std::wstring>& excludedNames);
  // Only the named files or subfolders of folder.
  void AddFolderWithFiles(const std::wstring& folder, const std::vector<std::wstring>& names);
  void AddFile(const std::wstring& path);
  // Every test answers true once set; nothing clears it.
  void SetLocalPage(bool local) { localPage_ = local; }

  bool IsAllowed(const std::wstring& path);
  bool IsInAllowedFolder(const std::wstring& path) const;
  bool IsFontFile(const std::wstring& path);

  // NormalizeLocalPath of the path, after a leading "file://" (and the "/" before a
  // drive, "file:///C:/") is dropped.
  static std::wstring NormalizePath(const std::wstring& path);
  // NormalizePath without one trailing "/".
  static std::wstring NormalizeFolder(const std::wstring& path);
  // The path with its links resolved as far as the path exists, in normal form (the
  // file the file system opens, a ".." after a link leading to the target's parent);
  // the normalised path when that cannot be found out.
  static std::wstring ResolvedPath(const std::wstring& path);

  const std::wstring& GetRootFolder() const { return root_; }
  const std::vector<FolderRecord>& GetFolders() const { return folders_; }
  const std::set<std::wstring>& GetFiles() const { return files_; }

 private:
  void LoadFontFolders();
  bool IsInAllowedFolderNormal(const std::wstring& path) const;

  std::wstring root_;
  std::set<std::wstring> fontFolders_;
  std::vector<FolderRecord> folders_;
  std::set<std::wstring> files_;
  bool localPage_ = false;
};

// The one normal form of local paths that every check of the core compares: '/' is
// the only separator ('\\' is an ordinary character of a name on this platform, as
// for the file system that opens it); empty and "." segments are dropped before ".."
// removes the segment before it, so "a//.." is "" and not "a"; ".." at the top stays
// at the top ("/../x" is "/x", "C:/../x" is "C:/x"). A leading '/' or drive stays; a
// trailing '/' goes. Links are not resolved.
std::wstring NormalizeLocalPath(const std::wstring& path);
