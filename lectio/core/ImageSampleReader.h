// Reads image rows from a stream and unpacks them to one byte per sample.
//
// Ownership: the stream is borrowed and must outlive the reader; the line
// returned by nextLine belongs to the reader and is valid until the next call.
// Failure: a short row, or parameters that make no image, give null / false.
// Memory grows with the row bytes really read, never with the size a damaged
// dictionary claims.
#ifndef LECTIO_CORE_IMAGESAMPLEREADER_H
#define LECTIO_CORE_IMAGESAMPLEREADER_H

#include <vector>

class Stream;

class ImageSampleReader {
 public:
  ImageSampleReader(Stream* str, int width, int components, int bitsPerComponent);
  ImageSampleReader(const ImageSampleReader&) = delete;
  ImageSampleReader& operator=(const ImageSampleReader&) = delete;

  void reset();
  void close();
  // One sample per byte: 1-bit samples as 0/1, 2..7 bits as their plain value,
  // 16 bits as the high byte. Null when the row is short.
  unsigned char* nextLine();
  // Copies the next pixel's components; false at the end of the data.
  bool nextPixel(unsigned char* out);
  int getComponentCount() const { return components_; }
  int getValuesPerLine() const { return valuesPerLine_; }

 private:
  bool readPacked();

  Stream* str_;
  int components_;
  int bitsPerComponent_;
  int valuesPerLine_ = 0;
  int packedLineSize_ = -1;
  std::vector<unsigned char> packedLine_;
  std::vector<unsigned char> sampleLine_;
  int samplePos_ = 0;
};

#endif  // LECTIO_CORE_IMAGESAMPLEREADER_H
