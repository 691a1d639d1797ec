// lectio-interp-corpus: draws every page of the PDFs given (files, or folders
// searched for *.pdf and *.pdf.gz) through Lectio's interpreter onto the
// recording device and compares paths, text and images with `mutool trace` of
// the same page (same order; device boxes, glyph positions and sizes, and
// device colours within 0.01; fonts, Unicode text, image sizes, kinds and
// colour spaces equal). A page agrees when every kind agrees.
// Prints one tab-separated line per file:
//   file, pages, pages that agree, pages whose paths / text / images agree,
//   paths and glyphs compared, first disagreement
// and a total line. With --differences, every disagreeing page's first
// difference of each kind follows its file on lines starting with "  ".
// Run by hand, under the sanitizer build, on Debian's manuals:
//   lectio-interp-corpus /usr/share/doc
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/GString.h"
#include "document/PdfDocument.h"
#include "document/tests/ContentTraceComparison.h"
#include "kel_test/RunCommand.h"

namespace {

namespace fs = std::filesystem;
constexpr double kTolerance = 0.01;

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void collect(const fs::path& root, std::vector<std::string>* files) {
  std::error_code error;
  if (fs::is_regular_file(root, error)) {
    files->push_back(root.string());
    return;
  }
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().string();
    if (it->is_regular_file(error) && (endsWith(name, ".pdf") || endsWith(name, ".pdf.gz"))) {
      files->push_back(name);
    }
  }
}

struct Totals {
  int files = 0, pages = 0, agreeing = 0;
  int pathPages = 0, textPages = 0, imagePages = 0;
  size_t paths = 0, glyphs = 0;
};

bool showDifferences = false;

void compareFile(const std::string& original, const std::string& scratch, Totals* totals) {
  std::string file = original;
  if (endsWith(original, ".gz")) {
    file = scratch;
    const std::string command =
        "zcat " + contenttrace::shellQuoted(original) + " > " + contenttrace::shellQuoted(scratch);
    if (kel_test::RunCommand(command).exitCode != 0) {
      printf("%s\t-\t-\t-\tcannot decompress\n", original.c_str());
      return;
    }
  }
  const std::vector<contenttrace::PageTrace> judged = contenttrace::mutoolTrace(file);
  GString name(file.c_str());
  PdfDocument doc(&name, nullptr, nullptr);
  if (!doc.isOk()) {
    printf("%s\t-\t-\t-\tdoes not open\n", original.c_str());
    return;
  }
  const int pages = doc.getNumPages();
  Totals counts;
  std::string first;
  std::vector<std::string> differences;
  for (int page = 1; page <= pages; ++page) {
    const contenttrace::PageTrace ours = contenttrace::lectioTrace(&doc, page);
    if (static_cast<size_t>(page) > judged.size()) {
      if (first.empty()) first = "page " + std::to_string(page) + ": mutool gave no trace";
      continue;
    }
    const contenttrace::Comparison result =
        contenttrace::compare(ours, judged[size_t(page - 1)], kTolerance);
    counts.paths += result.paths.compared;
    counts.glyphs += result.text.compared;
    counts.pathPages += result.paths.agree;
    counts.textPages += result.text.agree;
    counts.imagePages += result.images.agree;
    if (result.agree) {
      ++counts.agreeing;
      continue;
    }
    const std::string where = "page " + std::to_string(page) + ": ";
    if (first.empty()) first = where + result.firstDifference;
    for (const contenttrace::KindComparison* kind : {&result.paths, &result.text, &result.images}) {
      if (!kind->agree) differences.push_back(where + kind->firstDifference);
    }
  }
  printf("%s\t%d\t%d\t%d/%d/%d\t%zu/%zu\t%s\n", original.c_str(), pages, counts.agreeing,
         counts.pathPages, counts.textPages, counts.imagePages, counts.paths, counts.glyphs, first.c_str());
  if (showDifferences) {
    for (const std::string& difference : differences) printf("  %s\n", difference.c_str());
  }
  fflush(stdout);
  ++totals->files;
  totals->pages += pages;
  totals->agreeing += counts.agreeing;
  totals->pathPages += counts.pathPages;
  totals->textPages += counts.textPages;
  totals->imagePages += counts.imagePages;
  totals->paths += counts.paths;
  totals->glyphs += counts.glyphs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: lectio-interp-corpus [--differences] FOLDER_OR_FILE...\n");
    return 2;
  }
  contenttrace::ReaderSettings settings;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--differences") {
      showDifferences = true;
    } else {
      collect(argv[i], &files);
    }
  }
  const std::string scratch =
      (fs::temp_directory_path() / ("lectio-interp-corpus-" + std::to_string(getpid()) + ".pdf"))
          .string();
  Totals totals;
  for (const std::string& file : files) compareFile(file, scratch, &totals);
  std::error_code ignored;
  fs::remove(scratch, ignored);
  printf("total\t%d files\t%d pages\t%d agree\tpaths %d, text %d, images %d agree\t"
         "%zu paths, %zu glyphs compared\n",
         totals.files, totals.pages, totals.agreeing, totals.pathPages, totals.textPages,
         totals.imagePages, totals.paths, totals.glyphs);
  return 0;
}
