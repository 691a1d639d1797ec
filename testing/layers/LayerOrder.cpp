#include "LayerOrder.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

namespace kel_layers {
namespace fs = std::filesystem;

namespace {

bool IsSource(const fs::path& path) {
  static const std::set<std::string> kExtensions = {".c",  ".cc",  ".cpp", ".cxx", ".h",
                                                    ".hh", ".hpp", ".mm",  ".inc"};
  return kExtensions.count(path.extension().string()) != 0;
}

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::stringstream stream(path);
  std::string part;
  while (std::getline(stream, part, '/'))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

bool Holds(const std::string& entry, const std::string& path) {
  return path == entry || (path.size() > entry.size() &&
                           path.compare(0, entry.size(), entry) == 0 && path[entry.size()] == '/');
}

// The paths of an entry ("lib+include/lib" holds two).
std::vector<std::string> PathsOf(const std::string& entry) {
  std::vector<std::string> paths;
  std::stringstream stream(entry);
  std::string path;
  while (std::getline(stream, path, '+')) paths.push_back(path);
  return paths;
}

// The length of the entry's longest path that holds the file, or 0 for none.
size_t HoldingLength(const std::string& entry, const std::string& relative) {
  size_t longest = 0;
  for (const std::string& path : PathsOf(entry))
    if (Holds(path, relative)) longest = std::max(longest, path.size());
  return longest;
}

// Every file of the tree, '/'-separated and relative to root.
std::vector<std::string> TreeFiles(const fs::path& root) {
  std::vector<std::string> files;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (it->is_directory(error)) {
      if (name[0] == '.' || (it.depth() == 0 && name.rfind("build", 0) == 0))
        it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(error))
      files.push_back(it->path().lexically_relative(root).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct Include {
  bool quoted = false;
  std::string name;
};

// "#include <name>" or "#include "name"", blanks allowed before and after '#'.
bool ParseInclude(const std::string& line, Include* include) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return false;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return false;
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || (line[at] != '<' && line[at] != '"')) return false;
  const size_t end = line.find_first_of(">\"", at + 1);
  if (end == std::string::npos || end == at + 1) return false;
  *include = {line[at] == '"', line.substr(at + 1, end - at - 1)};
  return true;
}

std::vector<Include> IncludesOf(const fs::path& file) {
  std::vector<Include> includes;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  Include include;
  while (std::getline(in, line))
    if (ParseInclude(line, &include)) includes.push_back(include);
  return includes;
}

size_t CommonComponents(const std::string& a, const std::string& b) {
  std::vector<std::string> x = Components(a), y = Components(b);
  size_t n = 0;
  while (n < x.size() && n < y.size() && x[n] == y[n]) ++n;
  return n;
}

// The tree's files by every trailing run of path components ("a/b/c.h", "b/c.h",
// "c.h"), for resolving an include the way any of the include folders might.
class FileIndex {
 public:
  explicit FileIndex(const std::vector<std::string>& files) : files_(files.begin(), files.end()) {
    for (const std::string& file : files) {
      std::vector<std::string> parts = Components(file);
      std::string suffix;
      for (size_t i = parts.size(); i-- > 0;) {
        suffix = suffix.empty() ? parts[i] : parts[i] + "/" + suffix;
        bySuffix_[suffix].push_back(file);
      }
    }
  }

  // The file the include names, or empty for one outside the tree (the system's,
  // a package's or a generated one). Quoted names try the including file's folder
  // first; among several files of the same name the nearest to the includer wins.
  std::string Resolve(const std::string& from, const Include& include) const {
    const fs::path folder = fs::path(from).parent_path();
    if (include.quoted) {
      std::string near = (folder / include.name).lexically_normal().generic_string();
      if (files_.count(near)) return near;
    }
    std::string name = fs::path(include.name).lexically_normal().generic_string();
    auto it = bySuffix_.find(name);
    if (it == bySuffix_.end()) return std::string();
    std::string best;
    size_t bestShared = 0;
    for (const std::string& candidate : it->second) {
      size_t shared = CommonComponents(candidate, from);
      if (best.empty() || shared > bestShared) best = candidate, bestShared = shared;
    }
    return best;
  }

 private:
  std::set<std::string> files_;
  std::map<std::string, std::vector<std::string>> bySuffix_;
};

// A file's place in a section: its entry and the entry's layer (0 is the top).
struct Place {
  std::string entry;
  size_t layer = 0;
};

// The path as the section's entries name it: relative to the section's folder, or
// '/' and the path from the top for a file of one of its public-header folders;
// false for a path outside the section.
bool InSection(const Section& section, const std::string& path, std::string* relative) {
  if (section.folder == ".") {
    *relative = path;
    return true;
  }
  for (const std::string& folder : section.headerFolders)
    if (Holds(folder, path) && path != folder) {
      *relative = "/" + path;
      return true;
    }
  if (!Holds(section.folder, path) || path == section.folder) return false;
  *relative = path.substr(section.folder.size() + 1);
  return true;
}

bool PlaceIn(const Section& section, const std::string& relative, Place* place) {
  size_t longest = 0;
  for (size_t layer = 0; layer < section.layers.size(); ++layer)
    for (const std::string& entry : section.layers[layer]) {
      const size_t length = HoldingLength(entry, relative);
      if (length > longest) {
        *place = {entry, layer};
        longest = length;
      }
    }
  return longest != 0;
}

// The folder to name for a file no entry holds: the shallowest folder of its path
// that is not a parent of a listed path.
std::string UnlistedFolder(const Section& section, const std::string& relative) {
  const bool fromTop = relative.front() == '/';
  std::vector<std::string> parts = Components(relative);
  std::string folder;
  for (size_t i = 0; i < parts.size(); ++i) {
    folder = folder.empty() ? parts[i] : folder + "/" + parts[i];
    const std::string named = fromTop ? "/" + folder : folder;
    bool parentOfEntry = false;
    for (const auto& layer : section.layers)
      for (const std::string& entry : layer)
        for (const std::string& path : PathsOf(entry))
          if (path.size() > named.size() && Holds(named, path)) parentOfEntry = true;
    if (!parentOfEntry) break;
  }
  return section.folder == "." || fromTop ? folder : section.folder + "/" + folder;
}

// Test programs and fuzz targets sit on top of the library they try.
bool InTestsFolder(const std::string& relative) {
  std::vector<std::string> parts = Components(relative);
  return std::any_of(parts.begin(), parts.end() - 1,
                     [](const std::string& part) { return part == "tests" || part == "fuzz"; });
}

// A subsystem's private part ("Name_p.h"): open to its own files and the layers above.
bool IsPrivateHeader(const std::string& path) {
  const std::string suffix = "_p.h";
  return path.size() > suffix.size() &&
         path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// One file (or target) using another, placed in a section.
struct Use {
  std::string from, to;  // as the section names them
  Place source, destination;
  bool testProgram = false;  // the user is a test program on top of the section's library

  bool Downward() const {
    return source.entry == destination.entry || destination.layer > source.layer;
  }

  std::string Describe(const char* verb, const Section& section) const {
    const char* how = destination.layer == source.layer ? "beside it" : "above it";
    return "\"" + source.entry + "\" may not " + verb + " \"" + destination.entry +
           "\", which is " + how + " in layers.txt [" + section.folder + "]";
  }
};

// False when the section does not place both.
bool PlaceUse(const Section& section, const std::string& user, const std::string& used, Use* use) {
  if (!InSection(section, user, &use->from) || !InSection(section, used, &use->to) ||
      !PlaceIn(section, use->from, &use->source) || !PlaceIn(section, use->to, &use->destination))
    return false;
  use->testProgram = section.folder != "." && InTestsFolder(use->from);
  return true;
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A folder named in a section's header: a path inside the tree, written from the top.
bool IsTreeFolder(const std::string& folder) {
  return !folder.empty() && folder.front() != '/' && folder.back() != '/' &&
         folder.find("..") == std::string::npos;
}

bool ParseSectionHeader(const std::string& line, Section* section) {
  if (line.back() != ']') return false;
  std::stringstream folders(line.substr(1, line.size() - 2));
  std::string folder;
  while (folders >> folder) {
    if (!IsTreeFolder(folder)) return false;
    if (section->folder.empty())
      section->folder = folder;
    else
      section->headerFolders.push_back(folder);
  }
  return !section->folder.empty() && (section->folder != "." || section->headerFolders.empty());
}

// One entry's paths, checked and with trailing '/' cut; empty after setting *error.
std::string ParseEntry(const std::string& text, const Section& section, std::set<std::string>* seen,
                       std::string* error) {
  std::string entry;
  for (std::string path : PathsOf(text)) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    const bool fromTop = !path.empty() && path.front() == '/';
    if (path.empty() || path.find("..") != std::string::npos ||
        (fromTop && (section.folder == "." || path.size() == 1 || path[1] == '/'))) {
      *error =
          "an entry is a path inside the section's folder, or from the top ('/...') in a "
          "folder's section";
      return std::string();
    }
    if (!seen->insert(path).second) {
      *error = "\"" + path + "\" is listed twice";
      return std::string();
    }
    entry += (entry.empty() ? "" : "+") + path;
  }
  return entry;
}

}  // namespace

bool ParseLayerList(const std::string& text, LayerList* list, std::string* error) {
  list->sections.clear();
  std::stringstream stream(text);
  std::string line;
  std::set<std::string> seen;
  for (int number = 1; std::getline(stream, line); ++number) {
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const std::string where = "layers.txt line " + std::to_string(number) + ": ";
    if (line.front() == '[') {
      Section section;
      if (!ParseSectionHeader(line, &section)) {
        *error = where + "a section is \"[.]\", \"[folder]\" or \"[folder include/folder]\"";
        return false;
      }
      list->sections.push_back(section);
      seen.clear();
      continue;
    }
    if (list->sections.empty()) {
      *error = where + "a layer before the first section";
      return false;
    }
    std::vector<std::string> layer;
    std::stringstream entries(line);
    std::string text;
    while (entries >> text) {
      std::string entry = ParseEntry(text, list->sections.back(), &seen, error);
      if (entry.empty()) {
        *error = where + *error;
        return false;
      }
      layer.push_back(entry);
    }
    list->sections.back().layers.push_back(layer);
  }
  if (std::none_of(list->sections.begin(), list->sections.end(),
                   [](const Section& s) { return s.folder == "."; })) {
    *error = "layers.txt: no \"[.]\" section orders the whole tree";
    return false;
  }
  return true;
}

std::vector<Finding> CheckIncludeOrder(const fs::path& root, const LayerList& list) {
  const std::vector<std::string> files = TreeFiles(root);
  const FileIndex index(files);
  std::vector<Finding> findings;
  std::set<std::string> unlisted;

  for (const std::string& file : files) {
    if (!IsSource(file)) continue;
    bool placed = true;
    for (const Section& section : list.sections) {
      std::string relative;
      Place place;
      if (!InSection(section, file, &relative)) continue;
      if (!PlaceIn(section, relative, &place)) {
        std::string folder = UnlistedFolder(section, relative);
        if (unlisted.insert(folder).second)
          findings.push_back({file, "folder \"" + folder + "\" holds sources but is not in " +
                                        "layers.txt [" + section.folder +
                                        "]; add it to the line of its layer"});
        placed = false;
      }
    }
    if (!placed) continue;

    for (const Include& include : IncludesOf(root / file)) {
      const std::string target = index.Resolve(file, include);
      if (target.empty()) continue;
      for (const Section& section : list.sections) {
        Use use;
        if (!PlaceUse(section, file, target, &use) || use.Downward()) continue;
        if (use.testProgram && !IsPrivateHeader(use.to)) continue;
        findings.push_back(
            {file, "includes \"" + include.name + "\" (" + target +
                       "): " + use.Describe("include", section) +
                       (use.testProgram ? ", not even in its tests: the header is " +
                                              use.destination.entry + "'s private part"
                                        : "")});
      }
    }
  }
  return findings;
}

std::vector<Finding> CheckTargetLinks(const std::vector<Target>& targets, const LayerList& list) {
  std::map<std::string, std::string> homes;
  for (const Target& target : targets) homes[target.name] = target.home;
  std::vector<Finding> findings;
  for (const Target& target : targets)
    for (const std::string& dependency : target.dependencies) {
      auto home = homes.find(dependency);
      if (home == homes.end()) continue;
      for (const Section& section : list.sections) {
        Use use;
        if (!PlaceUse(section, target.home, home->second, &use) || use.Downward() ||
            use.testProgram)
          continue;
        findings.push_back({target.home, "target " + target.name + " links " + dependency + " (" +
                                             home->second + "): " + use.Describe("link", section)});
      }
    }
  return findings;
}

}  // namespace kel_layers
