// Font program bytes held in memory with reads that never leave them: every read
// outside the data clears the caller's ok flag and gives 0. Base of the TrueType,
// Type 1 and CFF parsers.
// Thread: one parser is used by one thread at a time.
#ifndef LECTIO_CONTENT_FONT_FOFIBASE_H
#define LECTIO_CONTENT_FONT_FOFIBASE_H

class FoFiBase {
 public:
  FoFiBase(const FoFiBase&) = delete;
  FoFiBase& operator=(const FoFiBase&) = delete;
  virtual ~FoFiBase();

 protected:
  // Borrows the bytes, or takes them over (freed with memFree) when owned.
  FoFiBase(const unsigned char* data, int length, bool owned);

  // Swaps in a buffer the parser made itself (memAlloc'd, owned from now on).
  void replaceData(unsigned char* data, int length);

  int readU8(int pos, bool* ok) const;
  int readS16(int pos, bool* ok) const;
  int readU16(int pos, bool* ok) const;
  unsigned readU32(int pos, bool* ok) const;
  unsigned readU32LE(int pos, bool* ok) const;
  // Big-endian value of size bytes (1..4); a size of 0 or less gives 0 and leaves
  // ok alone.
  unsigned readUInt(int pos, int size, bool* ok) const;
  // pos..pos + size lies inside the data.
  bool regionValid(int pos, int size) const;

  const unsigned char* data_;
  int length_;
  bool ownsData_;
};

#endif  // LECTIO_CONTENT_FONT_FOFIBASE_H
