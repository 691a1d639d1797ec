// Rows of 8-bit samples averaged over square blocks before their colours are made: a picture
// in a costly colour space drawn far smaller than its samples converts a block's mean
// instead of every sample (as a decoder asked for a reduced JPEG does).
//
// Owner: the renderer device, one per image it reads. Thread: the drawing thread. Failure:
// none; a row or column at the edge averages the samples there are.
#ifndef LECTIO_READER_SAMPLEBLOCKMEANS_H
#define LECTIO_READER_SAMPLEBLOCKMEANS_H

#include <cstdint>
#include <vector>

namespace Lectio {

class SampleBlockMeans {
 public:
  // Rows of `width` samples of `components` bytes, blocks of factor x factor samples.
  SampleBlockMeans(int width, int components, int factor);

  int OutWidth() const { return outWidth_; }
  // Adds the next row; true when it completes a row of blocks, which Row() then holds.
  bool Add(const uint8_t* row);
  // Ends the picture; true when a part row of blocks was pending, which Row() then holds.
  bool Finish();
  const uint8_t* Row() const { return means_.data(); }

 private:
  void Mean();

  int width_, components_, factor_, outWidth_;
  int rows_ = 0;  // rows added to the pending row of blocks
  std::vector<uint32_t> sums_;
  std::vector<uint8_t> means_;
};

}  // namespace Lectio

#endif  // LECTIO_READER_SAMPLEBLOCKMEANS_H
