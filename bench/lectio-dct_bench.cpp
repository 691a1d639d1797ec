// Baseline JPEG decoding as whole processes: `lectio-dct-decode IN OUT.ppm` (Lectio's DCT
// decoder) beside libjpeg-turbo's `djpeg -dct int -nosmooth -outfile OUT.ppm IN` (its
// integer transform and no smooth upsampling, the settings closest to ours) in interleaved
// pairs by the wall clock and by processor time, djpeg against itself as the control, the
// load average and both programs' peak memory beside each row. The JPEGs are written by this program with libjpeg-turbo
// (photo-like content, quality 85, 2 x 2 chroma subsampling).
//
// Run: build/release/bench/lectio-dct_bench [PAIRS], or --write FOLDER for the JPEGs alone
// (for profiling).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchImages.h"
#include "ProcessPairs.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    int width, height;
  } sizes[] = {{"baseline 2000 x 1500", 2000, 1500}, {"baseline 4000 x 3000", 4000, 3000}};
  if (argc == 3 && std::string(argv[1]) == "--write") {
    for (const auto& size : sizes) {
      const fs::path jpeg = fs::path(argv[2]) / ("baseline-" + std::to_string(size.width) + "x" +
                                                 std::to_string(size.height) + ".jpg");
      std::ofstream(jpeg, std::ios::binary) << benchdata::jpegImage(size.width, size.height, false);
    }
    return 0;
  }
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const fs::path dir = fs::temp_directory_path() / ("lectio-dct-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path report = dir / "time.txt";
  benchprocess::PrintPeerHeader("djpeg");
  bool ok = true;
  for (const auto& size : sizes) {
    const fs::path jpeg = dir / "in.jpg";
    std::ofstream(jpeg, std::ios::binary) << benchdata::jpegImage(size.width, size.height, false);
    const std::string ours = (dir / "ours.ppm").string(), peer = (dir / "djpeg.ppm").string();
    ok &= benchprocess::PeerRow(size.what, {LECTIO_DCT_DECODE, jpeg.string(), ours},
                            {"djpeg", "-dct", "int", "-nosmooth", "-outfile", peer, jpeg.string()},
                            pairs, report);
  }
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
