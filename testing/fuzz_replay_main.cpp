// Replays a fuzz target's seed corpus without libFuzzer, so that ordinary builds
// (and the sanitizer build of CI) run every seed and a fixed set of damaged copies
// of it: every truncation point up to 256 bytes, and single-byte changes drawn from
// a fixed-seed generator.
#include <algorithm>
#include <cstdint>
#include <cstdio>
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

void RunWithDamage(const std::vector<uint8_t>& seed, std::mt19937& random) {
  RunOne(seed);
  const size_t truncations = seed.size() < 256 ? seed.size() : 256;
  for (size_t cut = 0; cut < truncations; ++cut) {
    RunOne(std::vector<uint8_t>(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(cut)));
  }
  if (seed.empty()) return;
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> damaged(seed);
    damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
    RunOne(damaged);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::mt19937 random(20261214);
  size_t seeds = 0;
  for (int i = 1; i < argc; ++i) {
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
      RunWithDamage(ReadAll(file), random);
      ++seeds;
    }
  }
  std::printf("replayed %zu seeds with their damaged copies\n", seeds);
  return seeds == 0 ? 1 : 0;
}
