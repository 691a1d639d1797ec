/*
 * Keeps a registry in one process-wide map from lower-cased full paths to keys, each with a map of
 * its own values. The setters and the export loader fill it; the Reg calls read it. An opened
 * handle is a small heap object that holds just a path, looked up again when a call needs the key,
 * while the two roots are fixed handle values that stand for "hkcu" and "hklm". Sorted maps give
 * enumeration its order and keep the descendants of a key next to each other. The mutex is held
 * while the map is used and is not recursive.
 */
#include <win/winreg.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include <tessel/LocaleFreeText.h>

namespace {

struct Value {
  DWORD type = REG_BINARY;
  std::vector<BYTE> data;
  std::string name;  // as first written
};

struct Key {
  std::string name;                     // as first written
  std::map<std::string, Value> values;  // by lower-cased name
};

struct Tree {
  std::mutex lock;
  std::map<std::string, Key> keys;  // by lower-cased full path "root\\a\\b"
};

Tree& TheTree() {
  static Tree* tree = new Tree;  // outlives static destructors
  return *tree;
}

struct OpenKey {
  std::string path;  // lower-cased
};

bool IsRoot(HKEY key) {
  return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

// Reads the handle object itself, so the handle must be a root or one still open; the tree is not
// consulted.
std::string PathOf(HKEY key) {
  if (key == HKEY_CURRENT_USER) return "hkcu";
  if (key == HKEY_LOCAL_MACHINE) return "hklm";
  return reinterpret_cast<OpenKey*>(key)->path;
}

// Empty segments are dropped, so leading, doubled and trailing backslashes make no difference:
// "hklm" with "Display\\GSM5B08\\" gives "hklm\display\gsm5b08". An empty sub gives the base
// unchanged.
std::string Join(const std::string& base, const std::string& sub) {
  std::string path = base;
  size_t start = 0;
  while (start <= sub.size()) {
    size_t end = sub.find('\\', start);
    if (end == std::string::npos) end = sub.size();
    if (end > start) path += "\\" + NSLocaleFree::AsciiLower(sub.substr(start, end - start));
    start = end + 1;
  }
  return path;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, DWORD, HKEY* result) {
  if (!key || !result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const std::string path = Join(PathOf(key), subKey ? subKey : "");
  Tree& tree = TheTree();
  std::lock_guard<std::mutex> guard(tree.lock);
  // A path without a backslash is a bare root, which opens even when the tree has no entry for it.
  if (!tree.keys.count(path) && path.find('\\') != std::string::npos)
    return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  *result = reinterpret_cast<HKEY>(new OpenKey{path});
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (!key) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  // The roots are constants rather than allocated objects, so closing one must not delete it.
  if (!IsRoot(key)) delete reinterpret_cast<OpenKey*>(key);
  return ERROR_SUCCESS;
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD*, LPSTR, DWORD*,
                   void*) {
  if (!key || !name || !nameLength) return ERROR_INVALID_PARAMETER;
  // The trailing backslash keeps siblings that merely start with the same letters out of the
  // range, such as "inst10" when "inst1" is enumerated.
  const std::string prefix = PathOf(key) + "\\";
  Tree& tree = TheTree();
  std::lock_guard<std::mutex> guard(tree.lock);
  DWORD seen = 0;
  for (auto it = tree.keys.lower_bound(prefix); it != tree.keys.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    if (it->first.find('\\', prefix.size()) != std::string::npos) continue;  // deeper
    // Counts direct subkeys alone. The walk starts afresh on each call, so a subkey added or
    // removed between calls shifts the later indexes.
    if (seen++ != index) continue;
    const std::string& found = it->second.name;
    // On failure the length includes the terminator, on success it does not: "Inst1" needs 6 but
    // reports 5.
    if (found.size() + 1 > *nameLength) {
      *nameLength = static_cast<DWORD>(found.size() + 1);
      return ERROR_MORE_DATA;
    }
    std::memcpy(name, found.c_str(), found.size() + 1);
    *nameLength = static_cast<DWORD>(found.size());
    return ERROR_SUCCESS;
  }
  return ERROR_NO_MORE_ITEMS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD*, DWORD* type, BYTE* data,
                      DWORD* dataLength) {
  if (!key) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  Tree& tree = TheTree();
  std::lock_guard<std::mutex> guard(tree.lock);
  auto k = tree.keys.find(PathOf(key));
  if (k == tree.keys.end()) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  auto v = k->second.values.find(NSLocaleFree::AsciiLower(valueName ? valueName : ""));
  if (v == k->second.values.end()) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  // Set before the size checks, so a caller learns the type even when the answer is
  // ERROR_MORE_DATA.
  if (type) *type = v->second.type;
  const DWORD size = static_cast<DWORD>(v->second.data.size());
  // Without a length a buffer cannot be checked and is refused; with neither, the call just tests
  // that the value exists and gives its type.
  if (!dataLength) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  if (data && *dataLength < size) {
    *dataLength = size;
    return ERROR_MORE_DATA;
  }
  if (data && size) std::memcpy(data, v->second.data.data(), size);
  *dataLength = size;
  return ERROR_SUCCESS;
}

void KelRegistrySetValue(HKEY root, const std::string& path, const std::string& name, DWORD type,
                         const std::vector<BYTE>& data) {
  // Handles from RegOpenKeyExA are ignored here; paths are given from a root.
  if (!IsRoot(root)) return;
  Tree& tree = TheTree();
  std::lock_guard<std::mutex> guard(tree.lock);
  // Every key along the path exists, so enumeration finds it from its parent.
  std::string lowerPath = PathOf(root);
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      const std::string segment = path.substr(start, end - start);
      lowerPath += "\\" + NSLocaleFree::AsciiLower(segment);
      // Creates the key if needed. The first spelling of a segment stays, even if later calls
      // write it in another case.
      Key& key = tree.keys[lowerPath];
      if (key.name.empty()) key.name = segment;
    }
    start = end + 1;
  }
  // Replaces the whole entry, so the type, data and name spelling are those of the latest write.
  // With an empty path the value lands on the root itself.
  tree.keys[lowerPath].values[NSLocaleFree::AsciiLower(name)] = Value{type, data, name};
}

// Adds the terminator that REG_SZ data is stored with, so "ab" becomes three bytes. It takes no
// lock, since KelRegistrySetValue locks the same mutex.
void KelRegistrySetString(HKEY root, const std::string& path, const std::string& name,
                          const std::string& value) {
  std::vector<BYTE> data(value.begin(), value.end());
  data.push_back(0);
  KelRegistrySetValue(root, path, name, REG_SZ, data);
}

void KelRegistryClear() {
  Tree& tree = TheTree();
  std::lock_guard<std::mutex> guard(tree.lock);
  tree.keys.clear();
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD*, DWORD* type,
                   BYTE* data, DWORD* dataLength) {
  if (!key || !name || !nameLength) return ERROR_INVALID_PARAMETER;
  Tree& tree = TheTree();
  std::lock_guard<std::mutex> guard(tree.lock);
  auto k = tree.keys.find(PathOf(key));
  // A key removed while open ends the enumeration instead of reporting an error of its own.
  if (k == tree.keys.end()) return ERROR_NO_MORE_ITEMS;
  if (index >= k->second.values.size()) return ERROR_NO_MORE_ITEMS;
  auto v = std::next(k->second.values.begin(), static_cast<long>(index));
  const std::string& valueName = v->second.name;
  const std::vector<BYTE>& bytes = v->second.data;
  // Unlike in RegEnumKeyExA, *nameLength is left as it was. Both size checks come before the
  // copies, so a refused call leaves the name and data buffers untouched.
  if (valueName.size() + 1 > *nameLength) return ERROR_MORE_DATA;
  if (data && dataLength && bytes.size() > *dataLength) {
    *dataLength = static_cast<DWORD>(bytes.size());
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, valueName.c_str(), valueName.size() + 1);
  *nameLength = static_cast<DWORD>(valueName.size());
  if (type) *type = v->second.type;
  if (data && !bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  if (dataLength) *dataLength = static_cast<DWORD>(bytes.size());
  return ERROR_SUCCESS;
}

namespace {

// The text between the quotes starting at pos, unescaped; pos moves past it.
bool QuotedText(const std::string& line, size_t* pos, std::string* text) {
  // The character at pos must be the opening quote. On false, pos has not moved, but text may hold
  // part of an unterminated string.
  if (*pos >= line.size() || line[*pos] != '"') return false;
  text->clear();
  for (size_t i = *pos + 1; i < line.size(); ++i) {
    // A backslash makes the next character literal, whatever it is, so an escaped quote does not
    // end the text.
    if (line[i] == '\\' && i + 1 < line.size()) {
      *text += line[++i];
    } else if (line[i] == '"') {
      *pos = i + 1;
      return true;
    } else {
      *text += line[i];
    }
  }
  return false;
}

}  // namespace

// Remembers the key named by the latest bracket line and passes each string pair to
// KelRegistrySetString, which locks per value; other threads may see a half-loaded file.
bool KelRegistryLoadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  HKEY root = nullptr;
  std::string keyPath;
  std::string line;
  while (std::getline(in, line)) {
    // The file may have CRLF line ends, and a '\r' left in place would hide the closing bracket.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      const std::string full = line.substr(1, line.size() - 2);
      const size_t slash = full.find('\\');
      const std::string rootName = full.substr(0, slash);
      // An unknown root gives null, which skips the value lines up to the next bracket line.
      root = rootName == "HKEY_LOCAL_MACHINE" ? HKEY_LOCAL_MACHINE
             : rootName == "HKEY_CURRENT_USER" ? HKEY_CURRENT_USER
                                               : nullptr;
      keyPath = slash == std::string::npos ? std::string() : full.substr(slash + 1);
      continue;
    }
    size_t pos = 0;
    std::string name, value;
    if (!root || !QuotedText(line, &pos, &name) || pos >= line.size() || line[pos] != '=') continue;
    ++pos;
    // Values that are not quoted, such as dword:00000001, fail here and are skipped.
    if (QuotedText(line, &pos, &value)) KelRegistrySetString(root, keyPath, name, value);
  }
  return true;
}
