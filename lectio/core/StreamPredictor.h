// PNG (10..15) and TIFF (2) row predictors applied to the bytes a decoder
// delivers through its getRawChar.
//
// Ownership: owned by its decoder; owner must outlive it. A predictor whose
// parameters do not make sense is not ok(), and its decoder drops it silently.
// Memory: the row buffer grows with the bytes really decoded, never with the
// row size a dictionary claims, so a bogus width costs nothing until the data
// are there.
#ifndef LECTIO_CORE_STREAMPREDICTOR_H
#define LECTIO_CORE_STREAMPREDICTOR_H

#include <vector>

class Stream;

class StreamPredictor {
 public:
  StreamPredictor(Stream* owner, int predictor, int width, int components, int bitsPerComponent);

  bool isOk() const { return ok_; }
  // Forgets the current row and the previous one, as at construction.
  void reset();
  int lookChar();
  int getChar();
  int readBlock(char* buffer, int size);

  int getPredictor() const { return predictor_; }
  int getWidth() const { return width_; }
  int getComponents() const { return components_; }
  int getBitsPerComponent() const { return bitsPerComponent_; }

 private:
  bool fetchRow();
  bool readRowBytes(int filter);
  void applyTiff();
  unsigned char rowByte(int i) const;

  Stream* owner_;
  int predictor_;
  int width_;
  int components_;
  int bitsPerComponent_;
  int bytesPerPixel_ = 0;
  int bytesPerRow_ = 0;
  // Bytes of the row that exist; those from row_.size() to bytesPerRow_ are zero.
  std::vector<unsigned char> row_;
  int rowPos_ = 0;
  bool ok_ = false;
};

#endif  // LECTIO_CORE_STREAMPREDICTOR_H
