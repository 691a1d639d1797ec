// The hash that the object layer's tables share for names and keys (dictionaries, the
// glyph-name map, the byte-string hash table, the standard fonts' width tables):
// h = h * 17 + byte over the bytes. Pure functions; any thread; nothing fails.
#ifndef LECTIO_CORE_NAMEHASH_H
#define LECTIO_CORE_NAMEHASH_H

// A NUL-terminated name.
inline unsigned nameHash(const char* name) {
  unsigned h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
    h = h * 17 + *p;
  return h;
}

// length bytes, NULs included.
inline unsigned nameHash(const char* bytes, int length) {
  unsigned h = 0;
  for (int i = 0; i < length; ++i) h = h * 17 + static_cast<unsigned char>(bytes[i]);
  return h;
}

#endif  // LECTIO_CORE_NAMEHASH_H
