// Starting a peer or one of our programs from a benchmark with its output discarded, so that
// only its work is timed, and what the whole process cost. Called from the benchmark's main thread.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>  // environ

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace benchprocess {

// The started process (found on PATH), or -1 when it could not be started; the caller waits
// for it.
inline pid_t StartQuietly(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), ::environ) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// What a whole process took: its wall seconds and its processor seconds (user and system),
// which a loaded machine disturbs less.
struct ProcessCost {
  bool ok = false;
  double seconds = 0;
  double cpuSeconds = 0;
};

// Runs a program with its output discarded.
inline ProcessCost RunMeasured(const std::vector<std::string>& arguments) {
  int status = -1;
  const auto start = std::chrono::steady_clock::now();
  rusage usage{};
  const pid_t child = StartQuietly(arguments);
  if (child > 0) wait4(child, &status, 0, &usage);
  ProcessCost cost;
  cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  cost.ok = status == 0;
  return cost;
}

// The program's peak resident memory in MB, or -1. GNU time runs it: a child spawned straight
// from a large process would count that process's pages until it replaced them.
inline double PeakMegabytes(std::vector<std::string> arguments, const std::string& report) {
  arguments.insert(arguments.begin(), {"/usr/bin/time", "-f", "%M", "-o", report});
  if (!RunMeasured(arguments).ok) return -1;
  std::ifstream in(report);
  double kilobytes = -1;
  in >> kilobytes;
  return kilobytes < 0 ? -1 : kilobytes / 1024.0;
}

// The number a shell command prints first (a peer's page count); 0 when it prints none.
inline int CommandNumber(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return 0;
  int number = 0;
  if (std::fscanf(pipe, "%d", &number) != 1) number = 0;
  pclose(pipe);
  return number;
}

// The machine's load average over the last minute, printed beside each ratio.
inline double LoadAverage() {
  double load[1] = {-1};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace benchprocess
