// Page 1 of documents of 100, 10,000 and 100,000 pages drawn by `lectio-render` and by
// `mutool draw`, as whole processes in interleaved pairs, with mutool against itself as the
// control and the load average beside each ratio; then both programs' peak memory, and a
// range of pages drawn by one process of each. The documents are written by this program:
// a balanced page tree of 64 kids a node, each page with its own content stream of text in
// a standard font and a filled rectangle.
//
// Run: build/release/bench/lectio-pageone_bench [PAIRS [LECTIO-RENDER]], or --write FOLDER for
// the documents alone (another lectio-render,
// such as an earlier build's, in place of this build's)
#include "ProcessPairs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kFanout = 64;

// A PDF of `pages` pages in a balanced tree, written with a classic cross-reference table.
class TreeWriter {
 public:
  explicit TreeWriter(int pages) : pages_(pages) {}

  std::string Write() {
    // 1 catalog, 2 font, 3 root; the rest numbered as they are made.
    body_ = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    offsets_.assign(4, 0);
    Put(2, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::vector<int> level;
    for (int n = 1; n <= pages_; ++n) level.push_back(MakePage(n));
    std::vector<int> counts(level.size(), 1);
    while (level.size() > kFanout) {
      std::vector<int> up, upCounts;
      for (size_t i = 0; i < level.size(); i += kFanout) {
        const size_t end = std::min(level.size(), i + kFanout);
        int count = 0;
        for (size_t k = i; k < end; ++k) count += counts[k];
        up.push_back(MakeNode(level, i, end, count));
        upCounts.push_back(count);
      }
      level.swap(up);
      counts.swap(upCounts);
    }
    Put(3, NodeDictionary(level, 0, level.size(), pages_));
    Put(1, "<< /Type /Catalog /Pages 3 0 R >>");
    return Finish();
  }

 private:
  int Next() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size()) - 1;
  }

  void Put(int number, const std::string& object) {
    offsets_[size_t(number)] = body_.size();
    body_ += std::to_string(number) + " 0 obj\n" + object + "\nendobj\n";
  }

  int MakePage(int n) {
    const std::string content = "0.2 0.4 0.8 rg 72 72 200 100 re f BT /F1 24 Tf 72 700 Td (Page " +
                                std::to_string(n) + " of a long document) Tj ET";
    const int stream = Next();
    Put(stream, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                    "\nendstream");
    // Written at the end; readers find pages through the kids, so no /Parent is kept.
    const int page = Next();
    pendingPages_.push_back({page, stream});
    return page;
  }

  static std::string NodeDictionary(const std::vector<int>& kids, size_t begin, size_t end,
                                    int count) {
    std::string dict = "<< /Type /Pages /Count " + std::to_string(count) + " /Kids [";
    for (size_t k = begin; k < end; ++k) dict += std::to_string(kids[k]) + " 0 R ";
    return dict + "] >>";
  }

  int MakeNode(const std::vector<int>& kids, size_t begin, size_t end, int count) {
    const int node = Next();
    Put(node, NodeDictionary(kids, begin, end, count));
    return node;
  }

  // Pages are written last, each with the resources and box it needs.
  std::string Finish() {
    for (const auto& p : pendingPages_)
      Put(p.page, "<< /Type /Page /MediaBox [0 0 612 792] /Contents " +
                      std::to_string(p.stream) + " 0 R /Resources << /Font << /F1 2 0 R >> >> >>");
    const size_t xref = body_.size();
    body_ += "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t i = 1; i < offsets_.size(); ++i) {
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets_[i]);
      body_ += line;
    }
    body_ += "trailer\n<< /Size " + std::to_string(offsets_.size()) +
             " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return body_;
  }

  struct PendingPage {
    int page;
    int stream;
  };
  int pages_;
  std::string body_;
  std::vector<size_t> offsets_;
  std::vector<PendingPage> pendingPages_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write") {  // the documents alone, for profiling
    for (int pages : {100, 10000, 100000})
      std::ofstream(fs::path(argv[2]) / ("pages-" + std::to_string(pages) + ".pdf"),
                    std::ios::binary)
          << TreeWriter(pages).Write();
    return 0;
  }
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const fs::path dir = fs::temp_directory_path() / ("lectio-pageone-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path report = dir / "time.txt";
  const std::string ours = argc > 2 ? argv[2] : LECTIO_RENDER;
  benchprocess::PrintHeader();
  bool ok = true;
  for (int pages : {100, 10000, 100000}) {
    const fs::path pdf = dir / ("pages-" + std::to_string(pages) + ".pdf");
    std::ofstream(pdf, std::ios::binary) << TreeWriter(pages).Write();
    const std::string out = (dir / "ours.png").string(), peer = (dir / "mutool.png").string();
    ok &= benchprocess::Row("page 1 of " + std::to_string(pages), {ours, pdf.string(), "1", "72", out},
              {"mutool", "draw", "-q", "-r", "72", "-o", peer, pdf.string(), "1"}, pairs, report);
    if (pages == 100) {
      const std::string outs = (dir / "ours-%d.png").string(), peers = (dir / "mutool-%d.png").string();
      ok &= benchprocess::Row("pages 1-100 of 100, 72 dpi", {ours, pdf.string(), "1-100", "72", outs},
                {"mutool", "draw", "-q", "-r", "72", "-o", peers, pdf.string(), "1-100"}, pairs,
                report);
    }
  }
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
