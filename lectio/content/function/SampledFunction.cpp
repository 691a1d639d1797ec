// Type 0 functions: a grid of samples read once, normalised to 0..1, and
// interpolated multilinearly between the 2^m corners around the input.
#include <cmath>
#include <cstdint>

#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "content/ScopedObject.h"
#include "content/function/Function.h"

namespace {

// Samples are stored as they arrive, so a "Size" that promises more than the
// stream holds never sizes a buffer.
constexpr int initialSampleReserve = 4096;

// Bits of a stream taken most significant first.
class SampleBits {
 public:
  explicit SampleBits(Stream* str) : str_(str) {}
  // False at the end of the data.
  bool read(int bits, uint32_t* value) {
    while (count_ < bits) {
      const int c = str_->getChar();
      if (c < 0) return false;
      buffer_ = (buffer_ << 8) | static_cast<unsigned>(c);
      count_ += 8;
    }
    count_ -= bits;
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    *value = static_cast<uint32_t>((buffer_ >> count_) & mask);
    buffer_ &= (uint64_t{1} << count_) - 1;
    return true;
  }

 private:
  Stream* str_;
  uint64_t buffer_ = 0;
  int count_ = 0;
};

}  // namespace

SampledFunction::SampledFunction(PdfObject* funcObj, PdfDict* dict) {
  if (!readDomainAndRange(dict)) return;
  if (!hasRange) {
    reportError(errSyntaxError, -1, "Type 0 function is missing range");
    return;
  }
  if (nInputs > sampledFuncMaxInputs) {
    reportError(errSyntaxError, -1, "Sampled functions with more than {0:d} inputs are unsupported",
                sampledFuncMaxInputs);
    return;
  }
  if (!funcObj->isStream()) {
    reportError(errSyntaxError, -1, "Type 0 function isn't a stream");
    return;
  }
  if (!readSizes(dict)) return;

  cornerOffsets.assign(size_t{1} << nInputs, 0);
  for (size_t k = 0; k < cornerOffsets.size(); ++k) {
    int offset = 0;
    int stride = 1;
    for (int j = 0; j < nInputs; ++j) {
      if (((k >> j) & 1) && sampleSize[j] != 1) offset += stride;
      stride *= sampleSize[j];
    }
    cornerOffsets[k] = offset * nOutputs;
  }
  interpolation.assign(cornerOffsets.size(), 0);

  ScopedObject bits;
  if (!dict->lookup("BitsPerSample", bits.out())->isInt() || bits->getInt() < 1 ||
      bits->getInt() > 32) {
    reportError(errSyntaxError, -1, "Function has missing or invalid BitsPerSample");
    return;
  }
  if (!readEncodeDecode(dict)) return;
  if (!readSamples(funcObj->getStream(), bits->getInt())) return;

  for (int j = 0; j < nInputs; ++j) cache.in[j] = domain[j][0] - 1;
  for (double& value : cache.out) value = 0;
  double lowEnds[funcMaxInputs];
  double outputs[funcMaxOutputs];
  for (int j = 0; j < nInputs; ++j) lowEnds[j] = domain[j][0];
  ok = true;
  transform(lowEnds, outputs);
}

// "Size" gives the grid; the running product that becomes nSamples is checked
// here, before the corner offsets multiply the same sizes.
bool SampledFunction::readSizes(PdfDict* dict) {
  ScopedObject array;
  if (!dict->lookup("Size", array.out())->isArray() || array->getArray()->count() != nInputs) {
    reportError(errSyntaxError, -1, "Function has missing or invalid size array");
    return false;
  }
  ScopedObject element;
  for (int j = 0; j < nInputs; ++j) {
    if (!array->getArray()->get(j, element.out())->isInt()) {
      reportError(errSyntaxError, -1, "Illegal value in function size array");
      return false;
    }
    sampleSize[j] = element->getInt();
    if (sampleSize[j] < 1) {
      reportError(errSyntaxError, -1, "Illegal non-positive value in function size array");
      return false;
    }
  }
  // The grid alone is checked too, so that a function without outputs cannot
  // overflow the corner offsets or the index arithmetic either.
  int grid = 1;
  nSamples = nOutputs;
  for (int j = 0; j < nInputs; ++j) {
    if (2147483647 / sampleSize[j] < nSamples || 2147483647 / sampleSize[j] < grid) {
      reportError(errSyntaxError, -1, "Integer overflow in sampled function setup");
      return false;
    }
    nSamples *= sampleSize[j];
    grid *= sampleSize[j];
  }
  return true;
}

bool SampledFunction::readEncodeDecode(PdfDict* dict) {
  ScopedObject array;
  ScopedObject element;
  const bool haveEncode =
      dict->lookup("Encode", array.out())->isArray() && array->getArray()->count() == 2 * nInputs;
  for (int j = 0; j < nInputs; ++j) {
    if (haveEncode) {
      for (int end = 0; end < 2; ++end) {
        if (!array->getArray()->get(2 * j + end, element.out())->isNum()) {
          reportError(errSyntaxError, -1, "Illegal value in function encode array");
          return false;
        }
        encode[j][end] = element->getNum();
      }
    } else {
      encode[j][0] = 0;
      encode[j][1] = sampleSize[j] - 1;
    }
    encodeScale[j] = (encode[j][1] - encode[j][0]) / (domain[j][1] - domain[j][0]);
  }
  const bool haveDecode =
      dict->lookup("Decode", array.out())->isArray() && array->getArray()->count() == 2 * nOutputs;
  for (int o = 0; o < nOutputs; ++o) {
    for (int end = 0; end < 2; ++end) {
      if (!haveDecode) {
        decode[o][end] = range[o][end];
      } else if (array->getArray()->get(2 * o + end, element.out())->isNum()) {
        decode[o][end] = element->getNum();
      } else {
        reportError(errSyntaxError, -1, "Illegal value in function decode array");
        return false;
      }
    }
  }
  return true;
}

// A stream that ends before the grid is full fails the function: no sample
// value is invented, and nothing is allocated beyond what the data delivers.
bool SampledFunction::readSamples(Stream* str, int bitsPerSample) {
  const double normaliser = 1.0 / (std::ldexp(1.0, bitsPerSample) - 1.0);
  samples.reserve(static_cast<size_t>(nSamples < initialSampleReserve ? nSamples
                                                                      : initialSampleReserve));
  str->reset();
  SampleBits bits(str);
  uint32_t value = 0;
  while (static_cast<int>(samples.size()) < nSamples && bits.read(bitsPerSample, &value)) {
    samples.push_back(value * normaliser);
  }
  str->close();
  if (static_cast<int>(samples.size()) < nSamples) {
    reportError(errSyntaxError, -1, "Sampled function stream is too short");
    samples.clear();
    return false;
  }
  return true;
}

std::unique_ptr<Function> SampledFunction::copy() const {
  return std::make_unique<SampledFunction>(*this);
}

void SampledFunction::transform(const double* in, double* out) {
  if (cache.find(in, nInputs, out, nOutputs)) return;
  evaluate(in, out);
  cache.store(in, nInputs, out, nOutputs);
}

void SampledFunction::evaluate(const double* in, double* out) {
  int lower[funcMaxInputs];
  double weight[funcMaxInputs];
  for (int j = 0; j < nInputs; ++j) {
    double x = (in[j] - domain[j][0]) * encodeScale[j] + encode[j][0];
    const double last = sampleSize[j] - 1;
    if (!(x >= 0)) {
      x = 0;
    } else if (x > last) {
      x = last;
    }
    lower[j] = static_cast<int>(x);
    if (lower[j] + 1 == sampleSize[j] && sampleSize[j] > 1) lower[j] = sampleSize[j] - 2;
    weight[j] = x - lower[j];
  }
  int base = 0;
  for (int j = nInputs - 1; j >= 0; --j) base = base * sampleSize[j] + lower[j];
  base *= nOutputs;

  for (int o = 0; o < nOutputs; ++o) {
    size_t count = cornerOffsets.size();
    for (size_t k = 0; k < count; ++k) interpolation[k] = samples[base + cornerOffsets[k] + o];
    for (int j = 0; j < nInputs; ++j) {
      count /= 2;
      for (size_t t = 0; t < count; ++t) {
        interpolation[t] =
            weight[j] * interpolation[2 * t + 1] + (1 - weight[j]) * interpolation[2 * t];
      }
    }
    double r = decode[o][0] + (decode[o][1] - decode[o][0]) * interpolation[0];
    if (r < range[o][0]) {
      r = range[o][0];
    } else if (r > range[o][1]) {
      r = range[o][1];
    }
    out[o] = r;
  }
}
