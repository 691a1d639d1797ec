// Type 0 functions: a grid of samples read once, normalised to 0..1, and
// interpolated multilinearly between the 2^m corners around the input.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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
// Values interpolated together: corners times outputs.
constexpr size_t kMostInterpolated = 4096;
// Grid points of the largest grid also kept as quads (two megabytes).
constexpr int kMostQuadPoints = 65536;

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

// The `n` outputs (N when N > 0: the compiler unrolls the common counts) at the 2^inputs
// corners `offsets` from `lowest`, halved once per input by interpolating pairs along it
// (the first halving reads the samples in place); the outputs end in v[0..n).
template <int N>
void interpolateCorners(const double* lowest, const int* offsets, const double* weight, int inputs,
                        int runtimeN, double* v) {
  const int n = N > 0 ? N : runtimeN;
  if (inputs == 0) {
    for (int o = 0; o < n; ++o) v[o] = lowest[o];
    return;
  }
  size_t count = (size_t{1} << inputs) / 2;
  for (size_t t = 0; t < count; ++t) {
    const double* low = lowest + offsets[2 * t];
    const double* high = lowest + offsets[2 * t + 1];
    double* into = v + t * size_t(n);
    for (int o = 0; o < n; ++o) into[o] = low[o] + weight[0] * (high[o] - low[o]);
  }
  for (int i = 1; i < inputs; ++i) {
    count /= 2;
    const double w = weight[i];
    for (size_t t = 0; t < count; ++t) {
      const double* low = v + 2 * t * size_t(n);
      double* into = v + t * size_t(n);
      for (int o = 0; o < n; ++o) into[o] = low[o] + w * (low[n + o] - low[o]);
    }
  }
}

// Two outputs of a grid point as one value of the processor's vector registers.
typedef double Pair __attribute__((vector_size(16)));

Pair loadPair(const double* at) {
  Pair q;
  std::memcpy(&q, at, sizeof q);
  return q;
}

void storePair(double* at, Pair q) {
  std::memcpy(at, &q, sizeof q);
}

// One halving step of four outputs: into = low + w * (high - low), two at a time.
void interpolateQuad(const double* low, const double* high, double w, double* into) {
  for (int half = 0; half < 4; half += 2) {
    const Pair l = loadPair(low + half);
    storePair(into + half, l + w * (loadPair(high + half) - l));
  }
}

// interpolateCorners for grids of at most four outputs held four values a point: the four
// go through each step together.
void interpolateQuads(const double* lowest, const int* offsets, const double* weight, int inputs,
                      double* work, double* result) {
  if (inputs == 0) {
    std::memcpy(result, lowest, 4 * sizeof(double));
    return;
  }
  size_t count = (size_t{1} << inputs) / 2;
  for (size_t t = 0; t < count; ++t)
    interpolateQuad(lowest + offsets[2 * t], lowest + offsets[2 * t + 1], weight[0], work + 4 * t);
  for (int i = 1; i < inputs; ++i) {
    count /= 2;
    for (size_t t = 0; t < count; ++t)
      interpolateQuad(work + 8 * t, work + 8 * t + 4, weight[i], work + 4 * t);
  }
  std::memcpy(result, work, 4 * sizeof(double));
}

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

  // Room for the corners of every input with all outputs, or of a few outputs at a time.
  interpolation.assign(std::max(kMostInterpolated, size_t{1} << nInputs), 0);
  cornerOffsets.assign(size_t{1} << nInputs, 0);

  ScopedObject bits;
  if (!dict->lookup("BitsPerSample", bits.out())->isInt() || bits->getInt() < 1 ||
      bits->getInt() > 32) {
    reportError(errSyntaxError, -1, "Function has missing or invalid BitsPerSample");
    return;
  }
  if (!readEncodeDecode(dict)) return;
  if (!readSamples(funcObj->getStream(), bits->getInt())) return;
  // Grids of colours (at most four outputs) of a bounded size are interpolated as quads.
  if (nOutputs <= 4 && nSamples / std::max(nOutputs, 1) <= kMostQuadPoints && nOutputs > 0) {
    const size_t points = size_t(nSamples / nOutputs);
    quads.assign(points * 4, 0.0);
    for (size_t p = 0; p < points; ++p)
      for (int o = 0; o < nOutputs; ++o)
        quads[p * 4 + size_t(o)] = samples[p * size_t(nOutputs) + size_t(o)];
    quadWork.assign((size_t{1} << nInputs) / 2 * 4 + 4, 0.0);
  }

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

// The corners around the input, each holding a group of outputs, are halved once per input by
// interpolating pairs along it; an input on a grid line (weight 0) keeps its lower corners
// alone. A group's outputs go through each step together.
void SampledFunction::evaluate(const double* in, double* out) {
  int base = 0;
  int stride = 1;
  double weight[funcMaxInputs];
  int strides[funcMaxInputs];  // of the inputs whose weight is not 0, in order
  int inputs = 0;
  for (int j = 0; j < nInputs; ++j) {
    double x = (in[j] - domain[j][0]) * encodeScale[j] + encode[j][0];
    const double last = sampleSize[j] - 1;
    if (!(x >= 0)) {
      x = 0;
    } else if (x > last) {
      x = last;
    }
    int lower = static_cast<int>(x);
    if (lower + 1 == sampleSize[j] && sampleSize[j] > 1) lower = sampleSize[j] - 2;
    base += lower * stride;
    if (x != lower) {
      weight[inputs] = x - lower;
      strides[inputs] = stride;
      ++inputs;
    }
    stride *= sampleSize[j];
  }

  const size_t corners = size_t{1} << inputs;
  const int group =
      static_cast<int>(std::clamp(kMostInterpolated / corners, size_t{1}, size_t(nOutputs)));
  // Each corner's offset from the lowest, in samples: corners past 2^i add input i's stride.
  const int width = quads.empty() ? nOutputs : 4;
  int* offsets = cornerOffsets.data();
  offsets[0] = 0;
  for (int i = 0; i < inputs; ++i)
    for (size_t k = 0; k < (size_t{1} << i); ++k)
      offsets[(size_t{1} << i) + k] = offsets[k] + strides[i] * width;
  if (!quads.empty()) {
    double result[4];
    interpolateQuads(&quads[size_t(base) * 4], offsets, weight, inputs, quadWork.data(), result);
    for (int o = 0; o < nOutputs; ++o) out[o] = clippedOutput(o, result[o]);
    return;
  }
  base *= nOutputs;
  double* v = interpolation.data();
  for (int first = 0; first < nOutputs; first += group) {
    const int n = std::min(group, nOutputs - first);
    const double* lowest = &samples[size_t(base + first)];
    switch (n) {
      case 1:
        interpolateCorners<1>(lowest, offsets, weight, inputs, n, v);
        break;
      case 3:
        interpolateCorners<3>(lowest, offsets, weight, inputs, n, v);
        break;
      case 4:
        interpolateCorners<4>(lowest, offsets, weight, inputs, n, v);
        break;
      default:
        interpolateCorners<0>(lowest, offsets, weight, inputs, n, v);
    }
    for (int o = 0; o < n; ++o) out[first + o] = clippedOutput(first + o, v[o]);
  }
}

double SampledFunction::clippedOutput(int o, double interpolated) const {
  const double r = decode[o][0] + (decode[o][1] - decode[o][0]) * interpolated;
  return r < range[o][0] ? range[o][0] : r > range[o][1] ? range[o][1] : r;
}
