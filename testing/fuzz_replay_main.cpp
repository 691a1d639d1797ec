// Replays a fuzz target's seed corpus without libFuzzer, so that ordinary builds
// (and the sanitizer build of CI) run every seed and a fixed set of damaged copies
// of it: every truncation point up to 256 bytes, and single-byte changes drawn from
// a fixed-seed generator.
//
// "--sample=N" before the corpus replays each seed with N of those copies only, taken
// evenly over the whole set, for targets whose every input is slow; the same program
// without it replays the whole set.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void RunOne(const std::vector<uint8_t>& input) {
  // Copy into an exact-size buffer so that AddressSanitizer catches reads past the end.
  std::vector<uint8_t> exact(input);
  LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

constexpr size_t kChangedCopies = 200;

// The seed, then its damaged copies: the truncations, then the single-byte changes. The
// changes are drawn whether or not they run, so that a sample is part of the whole set.
// sample 0 runs every copy.
void RunWithDamage(const std::vector<uint8_t>& seed, std::mt19937& random, size_t sample) {
  RunOne(seed);
  const size_t truncations = seed.size() < 256 ? seed.size() : 256;
  const size_t copies = truncations + (seed.empty() ? 0 : kChangedCopies);
  const size_t step = sample == 0 || sample >= copies ? 1 : copies / sample;
  for (size_t copy = 0; copy < copies; ++copy) {
    if (copy < truncations) {
      if (copy % step == 0)
        RunOne(std::vector<uint8_t>(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(copy)));
      continue;
    }
    std::vector<uint8_t> damaged(seed);
    const auto value = static_cast<uint8_t>(random());  // drawn before the place, as ever
    damaged[random() % damaged.size()] = value;
    if (copy % step == 0) RunOne(damaged);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::mt19937 random(20261214);
  size_t seeds = 0;
  size_t sample = 0;
  int first = 1;
  if (argc > 1 && std::strncmp(argv[1], "--sample=", 9) == 0) {
    sample = std::strtoul(argv[1] + 9, nullptr, 10);
    first = 2;
  }
  for (int i = first; i < argc; ++i) {
    const std::filesystem::path root(argv[i]);
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(root)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else {
      files.push_back(root);
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      RunWithDamage(ReadAll(file), random, sample);
      ++seeds;
    }
  }
  if (sample != 0)
    std::printf("replayed %zu seeds with %zu of their damaged copies each\n", seeds, sample);
  else
    std::printf("replayed %zu seeds with their damaged copies\n", seeds);
  return seeds == 0 ? 1 : 0;
}
