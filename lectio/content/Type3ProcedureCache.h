// The decoded bytes of Type 3 glyph procedures a page has run, so that a glyph shown again
// is not read, decoded and fetched from the file again.
//
// Ownership: the cache owns the bytes; a caller keeps the shared pointer it got for as long
// as it reads them (a later Add never frees them under it). Thread: one interpreter's thread.
// Failure: a procedure longer than kMostBytesEach, or one that would take the cache past
// kMostBytes, is not kept (Load gives null and the caller reads the stream itself).
#ifndef LECTIO_CONTENT_TYPE3PROCEDURECACHE_H
#define LECTIO_CONTENT_TYPE3PROCEDURECACHE_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

class Stream;

class Type3ProcedureCache {
 public:
  static constexpr size_t kMostBytesEach = 256 * 1024;
  static constexpr size_t kMostBytes = 8 * 1024 * 1024;

  // The bytes kept for the procedure object num gen; null when none are.
  std::shared_ptr<const std::string> Find(int num, int gen) const;
  // Whether Load refused the procedure object num gen already (it is not read again).
  bool Refused(int num, int gen) const { return refused_.count({num, gen}) > 0; }
  // Reads `stream` (the procedure object num gen, decoded) to its end and keeps its bytes;
  // null, keeping nothing but its number, when they are over either bound.
  std::shared_ptr<const std::string> Load(int num, int gen, Stream* stream);

 private:
  std::map<std::pair<int, int>, std::shared_ptr<const std::string>> kept_;
  std::set<std::pair<int, int>> refused_;
  size_t bytes_ = 0;
};

#endif  // LECTIO_CONTENT_TYPE3PROCEDURECACHE_H
