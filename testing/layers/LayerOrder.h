// The include order of the project: which folders a source file may include from.
// The order is read from one list (layers.txt at the top of the source tree); a
// check walks the tree, resolves every #include to a file of the tree and reports
// each include that points up the order, and each folder with sources that the list
// does not place.
//
// The list holds sections. "[.]" orders the whole tree; "[folder]" orders the parts
// of one folder, and "[folder include/folder]" also the files of the library's
// public-header folder. Each further line is a layer, topmost first, of one or more
// entries separated by blanks. An entry is one path or several joined by '+' (a
// library and its public headers); a path is a folder or file relative to the
// section's folder, or, starting with '/', to the top of the tree. A file belongs to
// the entry with the longest path that holds it. It may include files of its own
// entry and of the entries of lower layers; entries of one layer stay apart. In a
// section other than "[.]", a file in a "tests" or "fuzz" folder is a test program on top of
// the section's library and may include any of its entries, except the private
// headers ("Name_p.h") of an entry above or beside its own. '#' starts a comment.
//
// The same order judges the build's targets: a target sits where its first source
// file sits, and may depend only on targets of its own entry or of lower layers.
//
// Threads: any; nothing is shared. Errors are returned, never thrown.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kel_layers {

struct Section {
  std::string folder;                            // "." or a folder of the tree
  std::vector<std::string> headerFolders;        // public-header folders the section places too
  std::vector<std::vector<std::string>> layers;  // entries as written, topmost first
};

struct LayerList {
  std::vector<Section> sections;
};

// Parses the list's text; false with a message naming the line on a malformed line,
// a path listed twice in a section, or a missing "[.]" section.
bool ParseLayerList(const std::string& text, LayerList* list, std::string* error);

// One finding of the check, as a line a developer can act on.
struct Finding {
  std::string file;  // relative to the tree's root, '/'-separated
  std::string message;
};

// Checks every C and C++ source and header under root (hidden folders and folders
// named build* at the top are skipped) against the list.
std::vector<Finding> CheckIncludeOrder(const std::filesystem::path& root, const LayerList& list);

// A target of the build, as CMake's file API describes it.
struct Target {
  std::string name;
  // The file that places it: its first source in the tree, or the CMakeLists.txt of
  // its folder for a target without one. Relative to the tree's root, '/'-separated.
  std::string home;
  std::vector<std::string> dependencies;  // names of the targets it depends on
};

// Checks each dependency between the targets against the list; a target or dependency
// whose home the list does not place (a package's, a generated one) is not judged.
std::vector<Finding> CheckTargetLinks(const std::vector<Target>& targets, const LayerList& list);

}  // namespace kel_layers
