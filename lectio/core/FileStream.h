// Stored bytes of a C file, through a 256-byte buffer. Copies and sub-streams of
// one file share its handle; each seeks before every read, so they may be read in
// turn. The handle is never closed here: whoever opened it closes it after the
// last stream over it is gone.
#ifndef LECTIO_CORE_FILESTREAM_H
#define LECTIO_CORE_FILESTREAM_H

#include <cstdio>

#include "core/Stream.h"

class FileStream : public BaseStream {
 public:
  // length counts only when limited. Takes the dictionary object.
  FileStream(FILE* file, int start, bool limited, int length, PdfObject* dict);
  ~FileStream() override;

  Stream* copy() override;
  StreamKind getKind() override { return streamKindFile; }
  void reset() override;
  int getChar() override;
  int lookChar() override;
  int readBlock(char* buffer, int size) override;
  int getPos() override;
  void setPos(unsigned pos, int dir = 0) override;
  BaseStream* makeSubStream(unsigned start, bool limited, unsigned length,
                            PdfObject* dict) override;
  unsigned getStart() override { return static_cast<unsigned>(start_); }
  void moveStart(int delta) override;

 private:
  struct SharedFile {
    FILE* file;
    int refCount;
  };
  FileStream(SharedFile* shared, int start, bool limited, int length, PdfObject* dict);
  bool refill();
  int readDirect(char* out, int want);

  SharedFile* shared_;
  int start_;
  bool limited_;
  int length_;
  char buffer_[256];
  char* bufNext_;
  char* bufEnd_;
  int bufFilePos_;
};

#endif  // LECTIO_CORE_FILESTREAM_H
