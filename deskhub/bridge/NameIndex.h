// An exact, case-sensitive look-up by name over constant tables of rows (any type
// with a `const char* name`), such as the page protocol and the rows of the
// dispatchers. The rows must outlive the index; the first row of a name wins.
//
// Threads: build once (a function-local static), then read from any thread.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

template <typename Row>
class CNameIndex {
 public:
  CNameIndex() = default;
  explicit CNameIndex(const std::vector<const std::vector<Row>*>& tables) {
    for (const std::vector<Row>* table : tables) Add(*table);
  }

  void Add(const std::vector<Row>& rows) {
    for (const Row& row : rows) rows_.emplace(row.name, &row);
  }
  // Only the rows for which keep(row) holds.
  template <typename Keep>
  void Add(const std::vector<Row>& rows, Keep keep) {
    for (const Row& row : rows)
      if (keep(row)) rows_.emplace(row.name, &row);
  }

  // Null for a name no row has.
  const Row* Find(const std::string& name) const {
    auto it = rows_.find(name);
    return it == rows_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<std::string, const Row*> rows_;
};
