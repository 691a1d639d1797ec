// Page trees as whole processes beside mutool: page 1, the middle page and the last page of
// documents of 100, 10,000 and 100,000 pages drawn by `lectio-render` against
// `mutool draw`, and every object read by `lectio-corpus` against `mutool clean -d`, in
// interleaved pairs with mutool against itself as the control, by the wall clock and by
// processor time, with both programs' peak memory and the load average beside each row.
// The documents are written by this program: the pages in one flat "Kids" list, or in a
// balanced tree of 4 kids a node, each page with its own small content stream and the
// resources and box inherited from the root; each with a classic cross-reference table and
// with its objects in object streams (no filters) behind a cross-reference stream. A form
// document of 10,000 pages (one text-field widget a page, every widget in the AcroForm's
// "Fields"), written both ways, shows what a page's widgets cost.
//
// Run: build/release/bench/lectio-pagetree-process_bench [PAIRS [MAX-PAGES]], or
// --write FOLDER for the documents alone.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchPdf.h"
#include "ProcessPairs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFanout = 4;

// The objects of a document (object n is objects[n - 1]): 1 catalog, 2 root, 3 font, then
// each page's content and page, then the inner nodes of a balanced tree.
std::vector<std::string> treeObjects(int pages, bool flat) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::vector<int> level, counts;
  for (int n = 1; n <= pages; ++n) {
    const std::string content = "0.2 0.4 0.8 rg 72 72 200 100 re f BT /F1 24 Tf 72 700 Td (Page " +
                                std::to_string(n) + " of a long document) Tj ET";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
    objects.push_back("<< /Type /Page /Contents " + std::to_string(objects.size()) + " 0 R >>");
    level.push_back(static_cast<int>(objects.size()));
    counts.push_back(1);
  }
  auto node = [](const std::vector<int>& kids, size_t from, size_t to, int count,
                 const std::string& extra) {
    std::string dict = "<< /Type /Pages " + extra + "/Count " + std::to_string(count) + " /Kids [";
    for (size_t k = from; k < to; ++k) dict += std::to_string(kids[k]) + " 0 R ";
    return dict + "] >>";
  };
  while (!flat && level.size() > size_t(kFanout)) {
    std::vector<int> up, upCounts;
    for (size_t i = 0; i < level.size(); i += kFanout) {
      const size_t end = std::min(level.size(), i + kFanout);
      int count = 0;
      for (size_t k = i; k < end; ++k) count += counts[k];
      objects.push_back(node(level, i, end, count, ""));
      up.push_back(static_cast<int>(objects.size()));
      upCounts.push_back(count);
    }
    level.swap(up);
    counts.swap(upCounts);
  }
  objects[1] = node(level, 0, level.size(), pages,
                    "/MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> ");
  return objects;
}

// The same pages as a form: each page lists one text-field widget that names its page
// ("P"), every widget is a field of the AcroForm's "Fields", and one appearance stream
// serves them all.
std::vector<std::string> formObjects(int pages) {
  std::vector<std::string> objects = treeObjects(pages, false);
  const std::string body = "BT /F1 12 Tf 2 6 Td (Field) Tj ET";
  objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 200 24] /Resources << /Font << /F1 3 "
                    "0 R >> >> /Length " + std::to_string(body.size()) + " >>\nstream\n" + body +
                    "\nendstream");
  const std::string appearance = std::to_string(objects.size());
  std::string fields;
  const size_t count = objects.size();
  for (size_t i = 0; i < count; ++i) {
    if (objects[i].rfind("<< /Type /Page /Contents", 0) != 0) continue;
    const std::string widget = std::to_string(objects.size() + 1);
    objects.push_back("<< /Type /Annot /Subtype /Widget /Rect [72 600 272 624] /F 4 /FT /Tx /T (f" +
                      widget + ") /V (Field) /DA (/F1 12 Tf 0 g) /P " + std::to_string(i + 1) +
                      " 0 R /AP << /N " + appearance + " 0 R >> >>");
    objects[i].insert(objects[i].size() - 2, "/Annots [" + widget + " 0 R] ");
    fields += widget + " 0 R ";
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields +
               "] /DR << /Font << /F1 3 0 R >> >> >> >>";
  return objects;
}

// Streams stay direct objects of the file (an object stream holds no streams); every other
// object goes into object streams of at most 200 objects.
std::string objectStreamFile(const std::vector<std::string>& objects) {
  constexpr size_t kPerStream = 200;
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  struct Row {
    int type;
    size_t field2;
    int field3;
  };
  std::vector<Row> rows(objects.size() + 1, Row{0, 0, 65535});
  std::vector<size_t> packed;
  for (size_t i = 0; i < objects.size(); ++i) {
    if (objects[i].find("stream\n") != std::string::npos) {
      rows[i + 1] = {1, out.size(), 0};
      out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    } else {
      packed.push_back(i);
    }
  }
  int next = static_cast<int>(objects.size()) + 1;
  for (size_t first = 0; first < packed.size(); first += kPerStream) {
    const size_t last = std::min(packed.size(), first + kPerStream);
    std::string header, body;
    for (size_t k = first; k < last; ++k) {
      header += std::to_string(packed[k] + 1) + " " + std::to_string(body.size()) + " ";
      rows[packed[k] + 1] = {2, size_t(next), static_cast<int>(k - first)};
      body += objects[packed[k]] + "\n";
    }
    rows.push_back({1, out.size(), 0});
    out += std::to_string(next++) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(last - first) +
           " /First " + std::to_string(header.size()) + " /Length " +
           std::to_string(header.size() + body.size()) + " >>\nstream\n" + header + body +
           "\nendstream\nendobj\n";
  }
  const size_t xref = out.size();
  rows.push_back({1, xref, 0});
  std::string data;
  for (const Row& row : rows) {
    data += static_cast<char>(row.type);
    for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>(row.field2 >> shift & 0xff);
    data += static_cast<char>(row.field3 >> 8 & 0xff);
    data += static_cast<char>(row.field3 & 0xff);
  }
  out += std::to_string(next) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(next + 1) +
         " /W [1 4 2] /Root 1 0 R /Length " + std::to_string(data.size()) + " >>\nstream\n" +
         data + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

struct Document {
  std::string name;
  fs::path file;
  int pages;
};

std::vector<Document> writeDocuments(const fs::path& dir, int maxPages) {
  std::vector<Document> written;
  for (int pages : {100, 10000, 100000}) {
    if (pages > maxPages) continue;
    for (const bool flat : {true, false}) {
      const std::vector<std::string> objects = treeObjects(pages, flat);
      for (const bool streams : {false, true}) {
        const std::string name = std::string(flat ? "flat" : "balanced") + " " +
                                 std::to_string(pages) + (streams ? " objstm" : " classic");
        std::string file = name;
        std::replace(file.begin(), file.end(), ' ', '-');
        const fs::path path = dir / (file + ".pdf");
        std::ofstream(path, std::ios::binary) << (streams ? objectStreamFile(objects) : benchdata::ClassicPdf(objects));
        written.push_back({name, path, pages});
      }
    }
  }
  for (int pages : {10000}) {
    if (pages > maxPages) continue;
    const std::vector<std::string> objects = formObjects(pages);
    for (const bool streams : {false, true}) {
      const std::string kind = streams ? "objstm" : "classic";
      const std::string name = "form balanced " + std::to_string(pages) + " " + kind;
      const fs::path path = dir / ("form-balanced-" + std::to_string(pages) + "-" + kind + ".pdf");
      std::ofstream(path, std::ios::binary)
          << (streams ? objectStreamFile(objects) : benchdata::ClassicPdf(objects));
      written.push_back({name, path, pages});
    }
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write") {
    writeDocuments(argv[2], 100000);
    return 0;
  }
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int maxPages = argc > 2 ? std::atoi(argv[2]) : 100000;
  const fs::path dir =
      fs::temp_directory_path() / ("lectio-pagetree-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path report = dir / "time.txt";
  const std::string out = (dir / "ours.png").string(), peer = (dir / "mutool.png").string();
  const std::string cleaned = (dir / "clean.pdf").string();
  benchprocess::PrintPeerHeader("mutool");
  bool ok = true;
  for (const Document& doc : writeDocuments(dir, maxPages)) {
    for (const int n : {1, doc.pages / 2, doc.pages}) {
      ok &= benchprocess::PeerRow(
          doc.name + " p" + std::to_string(n),
          {LECTIO_RENDER, doc.file.string(), std::to_string(n), "72", out},
          {"mutool", "draw", "-q", "-r", "72", "-o", peer, doc.file.string(), std::to_string(n)},
          pairs, report);
    }
    ok &= benchprocess::PeerRow(doc.name + " all objects", {LECTIO_CORPUS, doc.file.string()},
                                {"mutool", "clean", "-d", doc.file.string(), cleaned}, pairs,
                                report);
  }
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
