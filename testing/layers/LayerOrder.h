// The include order of the project: which folders a source file may include from.
// The order is read from one list (layers.txt at the top of the source tree); a
// check walks the tree, resolves every #include to a file of the tree and reports
// each include that points up the order, and each folder with sources that the list
// does not place.
//
// The list holds sections. "[.]" orders the whole tree; "[folder]" orders the parts
// of one folder. Each further line is a layer, topmost first, of one or more
// entries (folders or files, relative to the section's folder) separated by blanks.
// A file belongs to the longest entry that holds it. It may include files of its own
// entry and of the entries of lower layers; entries of one layer stay apart. In a
// section other than "[.]", a file in a "tests" folder is a test program on top of
// the section's library and may include any of its entries, except the private
// headers ("Name_p.h") of an entry above or beside its own. '#' starts a comment.
//
// Threads: any; nothing is shared. Errors are returned, never thrown.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kel_layers {

struct Section {
  std::string folder;                            // "." or a folder of the tree
  std::vector<std::vector<std::string>> layers;  // topmost first
};

struct LayerList {
  std::vector<Section> sections;
};

// Parses the list's text; false with a message naming the line on a malformed line,
// an entry listed twice in a section, or a missing "[.]" section.
bool ParseLayerList(const std::string& text, LayerList* list, std::string* error);

// One finding of the check, as a line a developer can act on.
struct Finding {
  std::string file;  // relative to the tree's root, '/'-separated
  std::string message;
};

// Checks every C and C++ source and header under root (hidden folders and folders
// named build* at the top are skipped) against the list.
std::vector<Finding> CheckIncludeOrder(const std::filesystem::path& root, const LayerList& list);

}  // namespace kel_layers
