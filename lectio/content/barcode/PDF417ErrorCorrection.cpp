// PDF417 Reed-Solomon error correction over GF(929).
#include "content/barcode/PDF417.h"

namespace {

constexpr int kPrime = 929;
constexpr int kMaxEcCount = 2 << kPDF417MaxLevel;

// The coefficients of x^0 .. x^(k-1) of the generator (x - 3)(x - 3^2)...(x - 3^k),
// whose x^k coefficient is 1.
void generatorCoefficients(int k, int* coefficients) {
  int g[kMaxEcCount + 1] = {1};
  int root = 1;
  for (int degree = 0; degree < k; ++degree) {
    root = root * 3 % kPrime;
    // g(x) * (x - root), highest term first so each step reads the old values.
    g[degree + 1] = g[degree];
    for (int j = degree; j > 0; --j) g[j] = (g[j - 1] + kPrime - root * g[j] % kPrime) % kPrime;
    g[0] = (kPrime - root * g[0] % kPrime) % kPrime;
  }
  for (int j = 0; j < k; ++j) coefficients[j] = g[j];
}

}  // namespace

void computePDF417ErrorCorrection(int level, int* codewords, int count) {
  if (level < 0 || level > kPDF417MaxLevel) return;
  const int k = 2 << level;
  int coefficients[kMaxEcCount];
  generatorCoefficients(k, coefficients);
  int registers[kMaxEcCount] = {0};
  for (int i = 0; i < count; ++i) {
    const int t = (codewords[i] + registers[k - 1]) % kPrime;
    for (int j = k - 1; j > 0; --j)
      registers[j] = (registers[j - 1] + kPrime - t * coefficients[j] % kPrime) % kPrime;
    registers[0] = (kPrime - t * coefficients[0] % kPrime) % kPrime;
  }
  for (int j = 0; j < k; ++j) {
    const int r = registers[k - 1 - j];
    codewords[count + j] = r == 0 ? 0 : kPrime - r;
  }
}
