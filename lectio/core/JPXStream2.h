// JPXDecode: the JPEG 2000 filter over OpenJPEG (core/JpxDecode.h).
//
// reset reads the whole wrapped stream, decodes it and serves 8-bit samples of the
// colour channels, pixel-interleaved, top row first. The image dictionary's Width
// and Height are the size served: an image that is a power-of-two reduction of the
// coded one is decoded at that reduced resolution, and other mismatches are cropped
// or padded with zero samples. Data OpenJPEG refuses is reported (Syntax Error) and
// reads as a zero image of that size, never as a stream without data.
// An opacity channel in the data is kept apart (alphaSamples) for SMaskInData.
//
// Ownership: owns the wrapped stream. Thread: one thread at a time. Failure: reported
// through reportError; nothing throws.
#ifndef LECTIO_CORE_JPXSTREAM2_H
#define LECTIO_CORE_JPXSTREAM2_H

#include <cstdint>
#include <utility>
#include <vector>

#include "core/JpxDecode.h"
#include "core/Stream.h"

class JPXStream2 : public FilterStream {
 public:
  // Takes wrapped; reads nothing until reset or getImageParams.
  explicit JPXStream2(Stream* wrapped);

  Stream* copy() override;
  StreamKind getKind() override { return streamKindJPX; }
  void reset() override;
  void close() override;
  int getChar() override;
  int lookChar() override;
  int readBlock(char* buffer, int size) override;
  bool isBinary(bool = true) override { return wrapped->isBinary(true); }
  // 8 bits, and the colour space of the data: 1 DeviceGray, 2 DeviceRGB, 3 DeviceCMYK
  // (DeviceRGB when the header cannot be read). Reads the header on first use.
  void getImageParams(int* bitsPerComponent, int* colorSpaceMode) override;

  // Asks the next reset() to decode at a lower resolution, `factor` (a power of two) times
  // fewer samples each way, rounded up, when the announced size is the coded one and the
  // data hold that many levels (else as few halvings as they hold). Later resets decode at
  // the announced size again.
  void requestReduction(int factor);
  // The reduction in force since the last reset(): 1 when none applied.
  int reduction() const { return applied_; }

  // After reset: the opacity samples (width x height), empty when the data has none.
  const JpxSamples& alphaSamples() const { return alpha_; }
  // The opacity samples handed over (the stream keeps none).
  JpxSamples takeAlphaSamples() { return std::move(alpha_); }
  // After reset: width x height of the image served.
  size_t servedPixels() const { return servedPixels_; }
  // A new stream over a copy of the coded data that serves the opacity samples, for an
  // image whose soft mask is in its data (SMaskInData); owned by the caller.
  Stream* makeAlphaStream();

 private:
  std::vector<unsigned char> readCoded();
  bool knowHeader();
  void announcedSize(int* width, int* height);
  int announcedChannels();
  void serveEmpty(int width, int height);
  void serveFitted(JpxImage&& image, int width, int height);
  int levelsFor(int width, int height);

  JpxSamples samples_;
  JpxSamples alpha_;
  size_t pos_ = 0;
  size_t servedPixels_ = 0;
  int requested_ = 1;
  int applied_ = 1;
  int headerState_ = 0;  // 0 not read, 1 read, -1 unreadable
  JpxHeader header_;
};

// The opacity channel of a JPEG 2000 image, one byte per pixel, fully opaque when the
// data has none. Owns the JPXStream2 it reads.
class JPXAlphaStream : public FilterStream {
 public:
  explicit JPXAlphaStream(JPXStream2* image);

  Stream* copy() override;
  StreamKind getKind() override { return streamKindOther; }
  void reset() override;
  void close() override;
  int getChar() override;
  int lookChar() override;
  bool isBinary(bool = true) override { return true; }

 private:
  JPXStream2* image_;  // the wrapped stream
  JpxSamples alpha_;
  size_t pos_ = 0;
};

#endif  // LECTIO_CORE_JPXSTREAM2_H
