// Not part of the interface: a test decoder that hands the bytes of the stream it
// wraps to a StreamPredictor, as the Flate and LZW decoders do.
#ifndef LECTIO_CORE_TESTS_PREDICTEDSTREAM_P_H
#define LECTIO_CORE_TESTS_PREDICTEDSTREAM_P_H

#include "core/Stream.h"
#include "core/StreamPredictor.h"

class PredictedStream : public FilterStream {
 public:
  PredictedStream(Stream* wrapped, int predictor, int width, int components, int bits)
      : FilterStream(wrapped), predictor_(this, predictor, width, components, bits) {}

  bool predictorOk() const { return predictor_.isOk(); }
  Stream* copy() override {
    return new PredictedStream(wrapped->copy(), predictor_.getPredictor(), predictor_.getWidth(),
                               predictor_.getComponents(), predictor_.getBitsPerComponent());
  }
  StreamKind getKind() override { return streamKindOther; }
  void reset() override {
    wrapped->reset();
    predictor_.reset();
  }
  int getChar() override { return predictor_.getChar(); }
  int lookChar() override { return predictor_.lookChar(); }
  int readBlock(char* buffer, int size) override { return predictor_.readBlock(buffer, size); }
  int getRawChar() override { return wrapped->getChar(); }
  bool isBinary(bool = true) override { return true; }

 private:
  StreamPredictor predictor_;
};

#endif  // LECTIO_CORE_TESTS_PREDICTEDSTREAM_P_H
