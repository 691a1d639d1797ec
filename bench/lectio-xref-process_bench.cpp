// Reading every object of a large PDF as whole processes, start-up included and nothing
// subtracted: this program in its `--read-all FILE` mode (open the file as a document, load
// every page, fetch every object, read every stream through its filters) against
// `mutool clean -d FILE OUT`, and against the floor, this program in its `--inflate PAYLOADS`
// mode (read the raw bytes of every Flate stream of the file from one file and inflate each
// with zlib). Interleaved pairs (the order swapped every pair), each peer against itself as
// the control, by the wall clock and by processor time, with both programs' peak memory and
// the load average beside each row. The files are those of lectio-xref_bench.
//
// Run: build/release/bench/lectio-xref-process_bench [PAIRS]
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ProcessPairs.h"
#include "XrefBenchFiles.h"

namespace {

namespace fs = std::filesystem;

// Each payload as a 4-byte little-endian length and its bytes.
void writePayloads(const fs::path& file, const fs::path& out) {
  std::ofstream stream(out, std::ios::binary);
  for (const std::string& payload : xrefbench::flatePayloads(file)) {
    const uint32_t n = static_cast<uint32_t>(payload.size());
    const char length[4] = {char(n & 0xff), char(n >> 8 & 0xff), char(n >> 16 & 0xff), char(n >> 24)};
    stream.write(length, 4).write(payload.data(), static_cast<std::streamsize>(payload.size()));
  }
}

// The floor's work: one read of the payload file, then each payload inflated where it lies.
long long inflatePayloadFile(const char* path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  std::FILE* in = std::fopen(path, "rb");
  if (error || !in) return -1;
  std::vector<char> all(static_cast<size_t>(size));
  const bool read = std::fread(all.data(), 1, all.size(), in) == all.size();
  std::fclose(in);
  if (!read) return -1;
  long long total = 0;
  size_t at = 0;
  while (all.size() - at >= 4) {
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(all[at + i])); };
    const size_t length = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    at += 4;
    if (length > all.size() - at) break;
    total += xrefbench::inflateOne(all.data() + at, length);
    at += length;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--read-all")
    return xrefbench::fetchEverything(argv[2]) > 0 ? 0 : 1;
  if (argc == 3 && std::string(argv[1]) == "--inflate")
    return inflatePayloadFile(argv[2]) > 0 ? 0 : 1;
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::string self = fs::canonical("/proc/self/exe").string();
  const fs::path dir = xrefbench::workDir(), report = dir / "time.txt";
  benchprocess::PrintPeerHeader("peer");
  bool ok = true;
  for (int layout : {1, 0}) {
    const fs::path& file = xrefbench::bigPdf(layout);
    const fs::path payloads = dir / (file.stem().string() + ".payloads");
    if (!fs::exists(payloads)) writePayloads(file, payloads);
    const std::string kind = layout ? "object streams" : "classic";
    const std::vector<std::string> ours = {self, "--read-all", file.string()};
    ok &= benchprocess::PeerRow(kind + ", mutool", ours,
                                {"mutool", "clean", "-d", file.string(), (dir / "peer-out.pdf").string()},
                                pairs, report);
    ok &= benchprocess::PeerRow(kind + ", zlib floor", ours, {self, "--inflate", payloads.string()},
                                pairs, report);
  }
  return ok ? 0 : 1;
}
