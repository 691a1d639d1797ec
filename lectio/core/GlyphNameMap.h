// Open-addressing map from a glyph name to an int code (glyph names to Unicode,
// Mac Roman codes). Absent names give 0. Thread: one thread at a time.
#ifndef LECTIO_CORE_GLYPHNAMEMAP_H
#define LECTIO_CORE_GLYPHNAMEMAP_H

#include <cstddef>
#include <vector>

class GlyphNameMap {
 public:
  GlyphNameMap();
  ~GlyphNameMap();
  GlyphNameMap(const GlyphNameMap&) = delete;
  GlyphNameMap& operator=(const GlyphNameMap&) = delete;

  // Copies the name; an existing name gets the new code.
  void add(const char* name, int code);
  // As add, but keeps the pointer instead of a copy: for names of the program's own tables,
  // which outlive every map.
  void addStatic(const char* name, int code);
  // Room for `names` adds without growing on the way, made in one step.
  void reserve(int names);
  int lookup(const char* name) const;
  int slotCount() const { return static_cast<int>(slots_.size()); }

 private:
  struct Slot {
    const char* name;
    int code;
    bool owned;  // the map's copy, freed with it
  };
  std::size_t probe(const char* name) const;
  void rehash(std::size_t slots);
  void put(const char* name, int code, bool copy);

  std::vector<Slot> slots_;
  int count_ = 0;
};

#endif  // LECTIO_CORE_GLYPHNAMEMAP_H
