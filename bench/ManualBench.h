// Helpers of the benchmarks that run over a Debian manual beside a mutool command: the
// manual decompressed once per machine, the command's wall time, and the counters that
// set the two side by side.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace manualbench {

// The gzip-compressed manual `source` unpacked into a folder of the temporary folder
// (`folder`), once per machine.
inline std::filesystem::path Decompressed(const char* source, const char* folder) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / folder;
  fs::create_directories(dir);
  fs::path file = dir / fs::path(source).stem();
  if (!fs::exists(file))
    std::system(("zcat '" + std::string(source) + "' > '" + file.string() + "'").c_str());
  return file;
}

// Seconds the shell command took, or -1 when it failed.
inline double CommandSeconds(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Pages per second of both and mutoolSeconds / lectioSeconds (above 1: Lectio is faster).
inline void Report(benchmark::State& state, int pages, double lectioSeconds, double mutoolSeconds) {
  state.counters["pages"] = pages;
  state.counters["lectioPagesPerSecond"] = pages / lectioSeconds;
  state.counters["mutoolPagesPerSecond"] = mutoolSeconds > 0 ? pages / mutoolSeconds : 0;
  state.counters["mutoolOverLectio"] = mutoolSeconds > 0 ? mutoolSeconds / lectioSeconds : 0;
}

// The mutool command alone, timed by hand.
inline void TimeMutool(benchmark::State& state, double (*seconds)(), const char* failure) {
  for (auto _ : state) {
    const double taken = seconds();
    if (taken < 0) {
      state.SkipWithError(failure);
      return;
    }
    state.SetIterationTime(taken);
  }
}

}  // namespace manualbench
