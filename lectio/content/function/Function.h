// PDF functions: m numbers in, n numbers out. Colour spaces use them as tint
// transforms, shadings to colour a parameter or a point, the graphics state as
// transfer functions.
//
// Ownership: Function::parse and copy() hand a new object to the caller; a copy
// shares nothing. Thread: transform() writes a one-entry evaluation cache, so one
// function object is evaluated by one thread at a time. Failure: parse reports
// through reportError and gives null; transform never fails (calculator errors
// are reported and the outputs are what the stack holds).
#ifndef LECTIO_CONTENT_FUNCTION_FUNCTION_H
#define LECTIO_CONTENT_FUNCTION_FUNCTION_H

#include <memory>
#include <string>
#include <vector>

class PdfDict;
class PdfObject;
class Stream;

constexpr int funcMaxInputs = 32;
constexpr int funcMaxOutputs = 32;
constexpr int sampledFuncMaxInputs = 16;
// Functions nest at most this many levels, the outermost included.
constexpr int funcMaxDepth = 9;

class Function {
 public:
  Function();
  virtual ~Function();

  // funcObj: fetched. expectedOutputs < 0 accepts any count. recursion: 0 from
  // callers outside the function family.
  static std::unique_ptr<Function> parse(PdfObject* funcObj, int expectedInputs,
                                         int expectedOutputs, int recursion = 0);

  virtual std::unique_ptr<Function> copy() const = 0;
  // -1 identity, 0 sampled, 2 exponential, 3 stitching, 4 calculator.
  virtual int getType() const = 0;
  // in: nInputs values; out: room for nOutputs values.
  virtual void transform(const double* in, double* out) = 0;
  virtual bool isOk() const = 0;

  int getInputSize() const { return nInputs; }
  int getOutputSize() const { return nOutputs; }
  double getDomainMin(int i) const { return domain[i][0]; }
  double getDomainMax(int i) const { return domain[i][1]; }
  double getRangeMin(int i) const { return range[i][0]; }
  double getRangeMax(int i) const { return range[i][1]; }
  bool getHasRange() const { return hasRange; }

 protected:
  Function(const Function&) = default;
  Function& operator=(const Function&) = default;

  // The last input vector and the outputs computed for it.
  struct EvaluationCache {
    double in[funcMaxInputs];
    double out[funcMaxOutputs];
    // True (with the outputs) when x equals the cached input exactly.
    bool find(const double* x, int m, double* y, int n) const;
    void store(const double* x, int m, const double* y, int n);
  };

  // "Domain" (required) and "Range" (optional) of a function dictionary.
  bool readDomainAndRange(PdfDict* dict);
  // x held inside input 0's domain.
  double clipToDomain0(double x) const;

  int nInputs = 0;
  int nOutputs = 0;
  double domain[funcMaxInputs][2];
  double range[funcMaxOutputs][2];
  bool hasRange = false;
};

class IdentityFunction : public Function {
 public:
  explicit IdentityFunction(int count);
  std::unique_ptr<Function> copy() const override;
  int getType() const override { return -1; }
  void transform(const double* in, double* out) override;
  bool isOk() const override { return true; }
};

// Type 0: samples on a grid, interpolated multilinearly.
class SampledFunction : public Function {
 public:
  SampledFunction(PdfObject* funcObj, PdfDict* dict);
  std::unique_ptr<Function> copy() const override;
  int getType() const override { return 0; }
  void transform(const double* in, double* out) override;
  bool isOk() const override { return ok; }

  int getSampleSize(int i) const { return sampleSize[i]; }
  double getEncodeMin(int i) const { return encode[i][0]; }
  double getEncodeMax(int i) const { return encode[i][1]; }
  double getDecodeMin(int i) const { return decode[i][0]; }
  double getDecodeMax(int i) const { return decode[i][1]; }
  const std::vector<double>& getSamples() const { return samples; }

 private:
  bool readSizes(PdfDict* dict);
  bool readEncodeDecode(PdfDict* dict);
  bool readSamples(Stream* str, int bitsPerSample);
  void evaluate(const double* in, double* out);

  int sampleSize[funcMaxInputs];
  double encode[funcMaxInputs][2];
  double decode[funcMaxOutputs][2];
  double encodeScale[funcMaxInputs];
  std::vector<double> samples;
  int nSamples = 0;
  // Output o of the interpolated (0 to 1) value, decoded and held in its range.
  double clippedOutput(int o, double interpolated) const;
  std::vector<double> interpolation;
  std::vector<int> cornerOffsets;
  // For grids of at most four outputs: each point's outputs as four values, and room for the
  // interpolation of them.
  std::vector<double> quads;
  std::vector<double> quadWork;
  EvaluationCache cache;
  bool ok = false;
};

// Type 2: c0 + x^N * (c1 - c0).
class ExponentialFunction : public Function {
 public:
  explicit ExponentialFunction(PdfDict* dict);
  std::unique_ptr<Function> copy() const override;
  int getType() const override { return 2; }
  void transform(const double* in, double* out) override;
  bool isOk() const override { return ok; }

  const double* getC0() const { return c0; }
  const double* getC1() const { return c1; }
  double getE() const { return e; }

 private:
  bool readCoefficients(PdfDict* dict, const char* key, double* c, double fallback,
                        const char* wrongLength, const char* illegal);

  double c0[funcMaxOutputs];
  double c1[funcMaxOutputs];
  double e = 1;
  bool ok = false;
};

// Type 3: one-input subfunctions, each over an interval of the domain.
class StitchingFunction : public Function {
 public:
  StitchingFunction(PdfDict* dict, int expectedInputs, int expectedOutputs, int recursion);
  StitchingFunction(const StitchingFunction& other);
  std::unique_ptr<Function> copy() const override;
  int getType() const override { return 3; }
  void transform(const double* in, double* out) override;
  bool isOk() const override { return ok; }

  int getNumFuncs() const { return static_cast<int>(funcs.size()); }
  const Function* getFunc(int i) const { return funcs[i].get(); }
  const std::vector<double>& getBounds() const { return bounds; }
  const std::vector<double>& getEncode() const { return encode; }
  const std::vector<double>& getScale() const { return scale; }

 private:
  bool readNumbers(PdfDict* dict, const char* key, int count, std::vector<double>* into,
                   const char* missing, const char* badType);

  std::vector<std::unique_ptr<Function>> funcs;
  std::vector<double> bounds;
  std::vector<double> encode;
  std::vector<double> scale;
  bool ok = false;
};

// Type 4: a program of the PostScript calculator, compiled once.
class PostScriptFunction : public Function {
 public:
  PostScriptFunction(PdfObject* funcObj, PdfDict* dict);
  std::unique_ptr<Function> copy() const override;
  int getType() const override { return 4; }
  void transform(const double* in, double* out) override;
  bool isOk() const override { return ok; }

  const std::string& getCodeString() const { return source; }

  struct Instruction {
    int op;
    double number;  // push
    int target;     // jump, jump-if-false
  };
  static constexpr int stackSize = 100;
  // Blocks nest at most this deep.
  static constexpr int maxNesting = 100;

 private:
  class TokenReader;
  bool compile(TokenReader* tokens, int nesting);
  void fuse();
  int emit(int op);
  void execute(double* stack, int* sp) const;

  std::string source;
  std::vector<Instruction> code;
  EvaluationCache cache;
  bool ok = false;
};

#endif  // LECTIO_CONTENT_FUNCTION_FUNCTION_H
