// Pictures read at the size they are drawn at: rows of an image are averaged over the area
// each output pixel covers as they arrive, so a large image drawn small never exists at
// full size.
//
// Owner: the renderer device makes one per image it reads. Thread: the drawing thread.
// Failure: a size beyond the picture bound gives no buffer (Pixels() null).
#ifndef LECTIO_READER_IMAGEREDUCTION_H
#define LECTIO_READER_IMAGEREDUCTION_H

#include <cstdint>
#include <memory>
#include <vector>

#include "pictor/PictorRenderer.h"

namespace Lectio {

// The size to read an image of `width` x `height` samples at when its unit square spans
// `deviceWidth` x `deviceHeight` device pixels along its two axes: the device size where
// the image has at least twice as many samples, else the image's own (the renderer's
// filter then scales it). With `least` below 2, an axis is reduced from `least` times as
// many samples as device pixels (never below 1: a reduction only takes samples away).
struct Reduction {
  int outWidth = 0, outHeight = 0;  // 0: the image's own
  static constexpr double kLeastFactor = 2;
  static Reduction For(int width, int height, double deviceWidth, double deviceHeight,
                       double least = kLeastFactor);
  // The same for an image whose unit square the matrix (a b c d of a CTM, in points) maps
  // onto a device of `perPointX` pixels a point across and `perPointY` down: each axis of
  // the image is measured in device pixels, so pixels need not be square.
  static Reduction OnDevice(int width, int height, const double* ctm, double perPointX,
                            double perPointY, double least = kLeastFactor);
  bool None(int width, int height) const {
    return (outWidth == 0 || outWidth == width) && (outHeight == 0 || outHeight == height);
  }
};

// Rows of `channels` bytes a sample (1 or 4) in, the reduced picture out: each output
// sample is the mean of the samples over its area (parts of samples counted by the part
// covered). With `weighted`, four channels are straight blue-green-red-alpha whose colours
// count by their alpha (for pictures whose alpha varies).
// With a window (in reduced samples), only that part of the reduced picture is kept: the
// buffer holds the window alone, and rows below it need not be added.
class ImageReducer {
 public:
  using Window = NSPictor::PictureWindow;
  ImageReducer(int width, int height, int channels, Reduction reduction, bool weighted = false,
               const Window* window = nullptr);
  ImageReducer(const ImageReducer&) = delete;
  ImageReducer& operator=(const ImageReducer&) = delete;

  // The size of the reduced picture of an image of width x height samples.
  static void ReducedSize(int width, int height, Reduction reduction, int* outWidth,
                          int* outHeight);
  // The size of the reduced picture, and the part of it kept (all of it without a window).
  int ReducedWidth() const { return outWidth_; }
  int ReducedHeight() const { return outHeight_; }
  const Window& Kept() const { return window_; }
  // The size of the buffer: the part kept.
  int OutWidth() const { return window_.width; }
  int OutHeight() const { return window_.height; }
  // Whether the rows added so far fill every kept row: later rows change nothing.
  bool Done() const;
  // The samples at the start of each source row the kept part depends on: the rest of a row
  // added may hold anything.
  int ColumnsRead() const { return columnsRead_; }
  // The next source row (width x channels bytes); rows past the height are ignored.
  void AddRow(const uint8_t* row);
  // The next row of one-bit samples for a one-channel reducer, packed eight to a byte with
  // the first in the high bit ((width + 7) / 8 bytes): each 1 counts as 255, each 0 as 0.
  void AddBitRow(const uint8_t* packed);
  // The reduced samples, top row first; null when the size was refused. Rows never added
  // stay zero. Release hands the buffer (made with new[]) to the caller.
  uint8_t* Pixels() const { return out_.get(); }
  uint8_t* Release();

 private:
  // Where a source sample lies in output units: `first` output sample, the part of it
  // inside that one, the rest in the next.
  struct Span {
    int first;
    float inFirst, inNext;
    bool whole;  // all of it inside `first`: inFirst is the scale
  };
  static std::vector<Span> Spans(int from, int to);
  // Where an output sample lies in source samples: the whole ones [from, to), and the parts
  // of the samples before and at `to` it covers, in output units.
  struct Cover {
    int from, to;
    float before, after;
  };
  void AddAcross(const uint8_t* row);
  void AddAcrossWeighted(const uint8_t* row);
  void AddBitsAcross(const uint8_t* packed);
  void AddDown();
  void EmitRow();
  void WriteRow(int y);
  bool KeepWindow(const Window* window);

  int width_, height_, channels_;
  bool weighted_, whole_;
  int outWidth_ = 0, outHeight_ = 0;
  Window window_;
  int columnsRead_ = 0;
  int rowsIn_ = 0, outRow_ = 0;
  int accChannels_ = 0;        // channels accumulated (weighted: colour x alpha, alpha)
  std::vector<Span> across_, down_;
  std::vector<Cover> covers_;     // made for the first bit row
  std::vector<uint32_t> onesBefore_;  // per byte of a bit row: ones in the bytes before it
  std::vector<float> row_;     // the source row reduced across
  std::vector<uint32_t> wholeSums_;  // of samples wholly inside one output sample, unweighted
  std::vector<float> sums_[2]; // the output row being filled and the next
  std::unique_ptr<uint8_t[]> out_;
};

}  // namespace Lectio

#endif  // LECTIO_READER_IMAGEREDUCTION_H
