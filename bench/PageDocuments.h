// One-page documents a process bench writes and then draws with `lectio-render` and with
// `mutool draw`, each at its resolutions, a row a document and resolution. Called from a
// benchmark's main thread.
#pragma once

#include "ProcessPairs.h"

#include <string>
#include <vector>

namespace benchprocess {

struct PageDocument {
  const char* name;
  std::string pdf;  // empty: it could not be made
  std::vector<const char*> dpis;
};

// Writes each document as NAME.pdf in the bench's folder; false, naming what `missing`
// says, for any that could not be made.
inline bool WriteDocuments(const DocumentBench& bench, const std::vector<PageDocument>& docs,
                           const char* missing) {
  bool ok = true;
  for (const PageDocument& d : docs) ok &= WriteDocument(bench, d.name, d.pdf, missing);
  return ok;
}

// A `PageRow` a written document and resolution (of the documents the bench's ROW argument
// names, when given); with `cpu`, processor time beside the wall clock.
inline bool DrawDocuments(const DocumentBench& bench, const std::vector<PageDocument>& docs,
                          bool cpu = false) {
  bool ok = true;
  for (const PageDocument& d : docs) {
    if (d.pdf.empty() || !bench.Wanted(d.name)) continue;
    const std::string pdf = (bench.dir / (std::string(d.name) + ".pdf")).string();
    for (const char* dpi : d.dpis) ok &= PageRow(bench, d.name, pdf, dpi, cpu);
  }
  return ok;
}

}  // namespace benchprocess
