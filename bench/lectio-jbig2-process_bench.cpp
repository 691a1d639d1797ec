// Lectio's JBIG2 decoder and Debian's jbig2dec as whole processes, start-up included and
// nothing subtracted: `lectio-jbig2-decode OUT W H PAGE [GLOBALS]` against
// `jbig2dec -q -e -t pbm -o OUT [GLOBALS] PAGE` on the same files, in interleaved pairs (the
// order swapped every pair), jbig2dec against itself as the control, by the wall clock and
// by processor time, with both programs' peak memory and the load average beside each row.
// Before the pairs, both outputs of each page are compared byte for byte.
//
// Run: build/release/bench/lectio-jbig2-process_bench [PAIRS], or --write FOLDER for the
// data files alone (NAME.page, NAME.globals), for profiling.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Jbig2BenchData.h"
#include "ProcessPairs.h"

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Commands {
  std::vector<std::string> ours, peer;
  fs::path ourPicture, peerPicture;
};

// Both programs on one page written under `dir`, each to its own output file.
Commands commandsFor(const fs::path& dir, const std::string& name, const jbig2bench::Data& data,
                     int width, int height) {
  const fs::path page = dir / (name + ".page"), globals = dir / (name + ".globals");
  writeFile(page, data.page);
  Commands c;
  c.ourPicture = dir / (name + "-ours.pbm");
  c.peerPicture = dir / (name + "-jbig2dec.pbm");
  c.ours = {LECTIO_JBIG2_DECODE, c.ourPicture.string(), std::to_string(width),
            std::to_string(height), page.string()};
  c.peer = {"jbig2dec", "-q", "-e", "-t", "pbm", "-o", c.peerPicture.string()};
  if (!data.globals.empty()) {
    writeFile(globals, data.globals);
    c.ours.push_back(globals.string());
    c.peer.push_back(globals.string());
  }
  c.peer.push_back(page.string());
  return c;
}

// Runs both once and compares their pictures.
bool sameOutput(const Commands& c) {
  if (!benchprocess::RunMeasured(c.ours).ok || !benchprocess::RunMeasured(c.peer).ok) return false;
  const std::string ours = readFile(c.ourPicture), peer = readFile(c.peerPicture);
  return !ours.empty() && ours == peer;
}

}  // namespace

int main(int argc, char** argv) {
  const bool writeOnly = argc == 3 && std::string(argv[1]) == "--write";
  const int pairs = argc > 1 && !writeOnly ? std::max(1, std::atoi(argv[1])) : 9;
  const fs::path dir = writeOnly ? fs::path(argv[2])
                                 : fs::temp_directory_path() / ("lectio-jbig2-process-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path report = dir / "time.txt";
  struct Case {
    const char* name;
    const char* fileName;
    const jbig2bench::Data& data;
    int width, height;
  };
  const Case cases[] = {
      {"generic region", "generic", jbig2bench::genericData(), jbig2bench::kWidth, jbig2bench::kHeight},
      {"text region", "text", jbig2bench::textData(), jbig2bench::kWidth, jbig2bench::kHeight},
      {"8 x 8 empty page", "empty", jbig2bench::emptyPageData(), 8, 8}};
  if (!writeOnly) benchprocess::PrintPeerHeader("jbig2dec");
  bool ok = true;
  for (const Case& c : cases) {
    const Commands commands = commandsFor(dir, c.fileName, c.data, c.width, c.height);
    if (writeOnly) continue;
    if (!sameOutput(commands)) {
      std::printf("%-28s the two pictures differ, or a program failed\n", c.name);
      ok = false;
      continue;
    }
    ok &= benchprocess::PeerRow(c.name, commands.ours, commands.peer, pairs, report);
  }
  if (!writeOnly) fs::remove_all(dir);
  return ok ? 0 : 1;
}
