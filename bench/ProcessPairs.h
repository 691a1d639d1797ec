// Whole processes of ours beside a peer's in interleaved pairs, the peer against itself as
// the control, the load average and both programs' peak memory beside each row. Called from
// a benchmark's main thread.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PairTiming.h"
#include "QuietProcess.h"

namespace benchprocess {

struct Series {
  std::vector<double> first, second, ratio;
  void Add(double a, double b) {
    first.push_back(a);
    second.push_back(b);
    ratio.push_back(a / b);
  }
  std::string Ratio() const {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", pairtiming::Median(ratio),
                  *std::min_element(ratio.begin(), ratio.end()),
                  *std::max_element(ratio.begin(), ratio.end()));
    return text;
  }
};

// Interleaved pairs of two sets of commands (the order swapped every pair), each side timed
// as the sum of its set run one after the other, by the wall clock and, when `cpu` is given,
// by processor time too; false when one failed.
inline bool SetPairs(const std::vector<std::vector<std::string>>& a,
                     const std::vector<std::vector<std::string>>& b, int pairs, Series* series,
                     Series* cpu = nullptr) {
  auto run = [](const std::vector<std::vector<std::string>>& set, ProcessCost* sum) {
    *sum = ProcessCost{};
    for (const auto& command : set) {
      const ProcessCost cost = RunMeasured(command);
      if (!cost.ok) return false;
      sum->seconds += cost.seconds;
      sum->cpuSeconds += cost.cpuSeconds;
    }
    return true;
  };
  for (int i = 0; i < pairs; ++i) {
    ProcessCost x, y;
    const bool ok = i % 2 == 0 ? run(a, &x) && run(b, &y) : run(b, &y) && run(a, &x);
    if (!ok) return false;
    series->Add(x.seconds, y.seconds);
    if (cpu) cpu->Add(x.cpuSeconds, y.cpuSeconds);
  }
  return true;
}

// Interleaved pairs of two commands: `SetPairs` of one command a side.
inline bool Pairs(const std::vector<std::string>& a, const std::vector<std::string>& b, int pairs,
                  Series* series, Series* cpu = nullptr) {
  return SetPairs({a}, {b}, pairs, series, cpu);
}

inline double MedianPeak(const std::vector<std::string>& command, const std::filesystem::path& report) {
  std::vector<double> peaks;
  for (int i = 0; i < 3; ++i) peaks.push_back(PeakMegabytes(command, report.string()));
  return pairtiming::Median(peaks);
}

inline void PrintHeader() {
  std::printf("%-28s | %9s | %9s | %-18s | %-18s | %9s | %9s | %4s | %s\n", "what", "ours", "mutool",
              "ours/mutool", "mutool/mutool", "our peak", "mutool", "mem", "load");
  std::fflush(stdout);
}

// A row of sets: ours against mutool, mutool against itself (no memory columns).
inline bool SetRow(const std::string& what, const std::vector<std::vector<std::string>>& ours,
                   const std::vector<std::vector<std::string>>& mutool, int pairs) {
  Series pair, control;
  const double loadBefore = LoadAverage();
  if (!SetPairs(ours, mutool, pairs, &pair) || !SetPairs(mutool, mutool, pairs, &control)) {
    std::printf("%-28s a command failed\n", what.c_str());
    return false;
  }
  std::printf("%-28s | %7.3f s | %7.3f s | %-18s | %-18s | %9s | %9s | %4s | %4.1f-%4.1f\n",
              what.c_str(), pairtiming::Median(pair.first), pairtiming::Median(pair.second),
              pair.Ratio().c_str(), control.Ratio().c_str(), "-", "-", "-", loadBefore,
              LoadAverage());
  std::fflush(stdout);
  return true;
}

// One row: ours against mutool, mutool against itself, both programs' memory.
inline bool Row(const std::string& what, const std::vector<std::string>& ours,
         const std::vector<std::string>& mutool, int pairs, const std::filesystem::path& report) {
  Series pair, control;
  const double loadBefore = LoadAverage();
  if (!Pairs(ours, mutool, pairs, &pair) || !Pairs(mutool, mutool, pairs, &control)) {
    std::printf("%-28s a command failed\n", what.c_str());
    return false;
  }
  const double ourPeak = MedianPeak(ours, report), peerPeak = MedianPeak(mutool, report);
  std::printf("%-28s | %7.3f s | %7.3f s | %-18s | %-18s | %6.1f MB | %6.1f MB | %.2f | %4.1f-%4.1f\n",
              what.c_str(), pairtiming::Median(pair.first), pairtiming::Median(pair.second),
              pair.Ratio().c_str(), control.Ratio().c_str(), ourPeak, peerPeak,
              peerPeak > 0 ? ourPeak / peerPeak : 0, loadBefore, LoadAverage());
  std::fflush(stdout);
  return true;
}

// The header of `PeerRow`'s table, naming the peer.
inline void PrintPeerHeader(const char* peer) {
  std::printf("%-28s | %8s | %8s | %-16s | %-16s | %-16s | %-16s | %8s | %8s | %s\n", "what",
              "ours", peer, "wall ours/peer", "wall peer/peer", "CPU ours/peer", "CPU peer/peer",
              "our peak", "peer's", "load");
  std::fflush(stdout);
}

// What `MeasurePeer` found for one row: ours against the peer and the peer against itself,
// by the wall clock and by processor time (user and system of each process), both programs'
// peak memory in MB and the load average before and after.
struct PeerFigures {
  Series wall, cpu, wallControl, cpuControl;
  double ourPeak = 0, peerPeak = 0, loadBefore = 0, loadAfter = 0;
};

inline bool MeasurePeer(const std::vector<std::string>& ours, const std::vector<std::string>& peer,
                        int pairs, const std::filesystem::path& report, PeerFigures* figures) {
  figures->loadBefore = LoadAverage();
  if (!Pairs(ours, peer, pairs, &figures->wall, &figures->cpu) ||
      !Pairs(peer, peer, pairs, &figures->wallControl, &figures->cpuControl))
    return false;
  figures->ourPeak = MedianPeak(ours, report);
  figures->peerPeak = MedianPeak(peer, report);
  figures->loadAfter = LoadAverage();
  return true;
}

inline void PrintPeerFigures(const std::string& what, const PeerFigures& f) {
  std::printf("%-28s | %6.3f s | %6.3f s | %-16s | %-16s | %-16s | %-16s | %8.1f | %8.1f | %4.1f-%4.1f\n",
              what.c_str(), pairtiming::Median(f.wall.first), pairtiming::Median(f.wall.second),
              f.wall.Ratio().c_str(), f.wallControl.Ratio().c_str(), f.cpu.Ratio().c_str(),
              f.cpuControl.Ratio().c_str(), f.ourPeak, f.peerPeak, f.loadBefore, f.loadAfter);
  std::fflush(stdout);
}

// Pair i of `row` added to pair i of `total` (rows of the same number of pairs), so a total
// row sums the interleaved pairs of its rows; peaks are the highest, loads the extremes.
inline void AddPeerFigures(PeerFigures* total, const PeerFigures& row) {
  auto add = [](Series* sum, const Series& part) {
    if (sum->first.empty()) {
      *sum = part;
      return;
    }
    for (size_t i = 0; i < sum->first.size() && i < part.first.size(); ++i) {
      sum->first[i] += part.first[i];
      sum->second[i] += part.second[i];
      sum->ratio[i] = sum->first[i] / sum->second[i];
    }
  };
  const bool first = total->wall.first.empty();
  add(&total->wall, row.wall);
  add(&total->cpu, row.cpu);
  add(&total->wallControl, row.wallControl);
  add(&total->cpuControl, row.cpuControl);
  total->ourPeak = std::max(total->ourPeak, row.ourPeak);
  total->peerPeak = std::max(total->peerPeak, row.peerPeak);
  total->loadBefore = first ? row.loadBefore : std::min(total->loadBefore, row.loadBefore);
  total->loadAfter = std::max(total->loadAfter, row.loadAfter);
}

// One row: `MeasurePeer` printed under `PrintPeerHeader`.
inline bool PeerRow(const std::string& what, const std::vector<std::string>& ours,
                    const std::vector<std::string>& peer, int pairs,
                    const std::filesystem::path& report) {
  PeerFigures figures;
  if (!MeasurePeer(ours, peer, pairs, report, &figures)) {
    std::printf("%-28s a command failed\n", what.c_str());
    return false;
  }
  PrintPeerFigures(what, figures);
  return true;
}

// The arguments of a bench of documents it writes: `[PAIRS [LECTIO-RENDER]]`, or
// `--write FOLDER` for the documents alone; a folder of the temporary folder otherwise.
struct DocumentBench {
  bool writeOnly = false;
  int pairs = 5;
  std::filesystem::path dir;
  std::string ours;
  std::string only;  // run only the rows whose name holds it (empty: every row)
  bool Wanted(const std::string& row) const {
    return only.empty() || row.find(only) != std::string::npos;
  }
};

inline DocumentBench ParseDocumentBench(int argc, char** argv, const std::string& name,
                                        const char* lectioRender) {
  DocumentBench bench;
  bench.writeOnly = argc == 3 && std::string(argv[1]) == "--write";
  if (!bench.writeOnly && argc > 1) bench.pairs = std::max(1, std::atoi(argv[1]));
  bench.dir = bench.writeOnly ? std::filesystem::path(argv[2])
                              : std::filesystem::temp_directory_path() /
                                    (name + "-" + std::to_string(getpid()));
  bench.ours = !bench.writeOnly && argc > 2 ? argv[2] : lectioRender;
  if (!bench.writeOnly && argc > 3) bench.only = argv[3];
  std::filesystem::create_directories(bench.dir);
  return bench;
}

// Writes `pdf` as NAME.pdf in the bench's folder; an empty one (its maker failed) is named
// with `why` instead, and false.
inline bool WriteDocument(const DocumentBench& bench, const std::string& name,
                          const std::string& pdf, const char* why) {
  if (pdf.empty()) {
    std::printf("%s: %s\n", name.c_str(), why);
    return false;
  }
  std::ofstream(bench.dir / (name + ".pdf"), std::ios::binary) << pdf;
  return true;
}

// A `Row` of page 1 of `pdf` at `dpi`, drawn by `bench.ours` and by mutool draw into PNGs of
// the bench's folder; with `cpu`, a `PeerRow` (processor time beside the wall clock).
inline bool PageRow(const DocumentBench& bench, const std::string& what, const std::string& pdf,
                    const std::string& dpi, bool cpu = false) {
  const std::string out = (bench.dir / "ours.png").string(),
                    peer = (bench.dir / "mutool.png").string();
  const std::vector<std::string> ours = {bench.ours, pdf, "1", dpi, out},
                                 mutool = {"mutool", "draw", "-q", "-r", dpi, "-o", peer, pdf, "1"};
  const std::string row = what + ", " + dpi + " dpi";
  return cpu ? PeerRow(row, ours, mutool, bench.pairs, bench.dir / "time.txt")
             : Row(row, ours, mutool, bench.pairs, bench.dir / "time.txt");
}

}  // namespace benchprocess
