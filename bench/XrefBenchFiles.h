// The large file the object-reading benchmarks read, and the work they time: a 6,625-page
// PDF assembled with `qpdf --empty --pages` from real manuals that Debian ships, once per
// machine, in classic and object-stream form; Lectio opening it, loading every page and
// reading every object and stream; and zlib's inflate over the same Flate data, the floor.
// Called from one thread.
#pragma once

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/GString.h"
#include "core/PdfObject.h"
#include "core/Stream.h"
#include "core/XRefTable.h"
#include "document/PdfCatalog.h"
#include "document/PdfDocument.h"

namespace xrefbench {

namespace fs = std::filesystem;

inline constexpr int kCopies = 125;  // of each manual: 125 x (36 + 17) = 6,625 pages
inline const char* const kManuals[] = {"/usr/share/doc/libtasn1-doc/libtasn1.pdf",
                                "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf"};

inline fs::path workDir() {
  const fs::path dir = fs::temp_directory_path() / "lectio-xref-bench";
  fs::create_directories(dir);
  return dir;
}

inline bool run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// The assembled file: 0 classic, 1 object streams. Made once per machine.
inline const fs::path& bigPdf(int layout) {
  static fs::path files[2];
  if (!files[layout].empty()) return files[layout];
  const fs::path dir = workDir();
  const fs::path classic = dir / "big-classic.pdf", objstm = dir / "big-objstm.pdf";
  if (!fs::exists(classic) || !fs::exists(objstm)) {
    // Distinct file names, so that qpdf copies every page with all it uses.
    std::string pages;
    for (int i = 0; i < kCopies; ++i)
      for (int m = 0; m < 2; ++m) {
        const fs::path copy =
            dir / ("part-" + std::to_string(i) + "-" + std::to_string(m) + ".pdf");
        if (!fs::exists(copy)) fs::copy_file(kManuals[m], copy);
        pages += " '" + copy.string() + "'";
      }
    run("qpdf --empty --object-streams=disable --pages" + pages + " -- '" + classic.string() + "'");
    run("qpdf --object-streams=generate '" + classic.string() + "' '" + objstm.string() + "'");
  }
  files[0] = classic;
  files[1] = objstm;
  return files[layout];
}

// Fetches every object of the table in turn and hands it to `visit` before freeing it.
template <typename Visit>
inline void forEachObject(XRefTable& xref, Visit visit) {
  for (int num = 0; num < xref.getEntryCount(); ++num) {
    const XRefEntry* entry = xref.getEntry(num);
    if (entry->kind == 0 || entry->offset < 0) continue;
    PdfObject obj;
    xref.fetch(num, entry->kind == 1 ? entry->generation : 0, &obj);
    visit(obj);
    obj.free();
  }
}

// Opens the file as a document, loads every page as a reader does, then fetches
// every object, reading each stream through its filters.
inline long long fetchEverything(const fs::path& file) {
  GString name(file.c_str());
  PdfDocument doc(&name, nullptr, nullptr);
  if (!doc.isOk()) return -1;
  for (int n = 1; n <= doc.getNumPages(); ++n) doc.getCatalog()->getPage(n);
  long long bytes = 0;
  std::vector<char> buffer(1 << 16);
  forEachObject(*doc.getXRef(), [&](PdfObject& obj) {
    if (!obj.isStream()) return;
    Stream* stream = obj.getStream();
    stream->reset();
    int n;
    while ((n = stream->readBlock(buffer.data(), static_cast<int>(buffer.size()))) > 0) bytes += n;
    stream->close();
  });
  return bytes;
}

// The raw bytes of every Flate-encoded stream of the file, as stored, read once.
inline std::vector<std::string> flatePayloads(const fs::path& file) {
  std::vector<std::string> payloads;
  GString name(file.c_str());
  PdfDocument doc(&name, nullptr, nullptr);
  if (!doc.isOk()) return payloads;
  std::vector<char> buffer(1 << 16);
  forEachObject(*doc.getXRef(), [&](PdfObject& obj) {
    if (!obj.isStream() || obj.getStream()->getKind() != streamKindFlate) return;
    Stream* raw = obj.getStream()->getUndecodedStream();
    raw->reset();
    std::string bytes;
    int n;
    while ((n = raw->readBlock(buffer.data(), static_cast<int>(buffer.size()))) > 0)
      bytes.append(buffer.data(), static_cast<size_t>(n));
    payloads.push_back(std::move(bytes));
  });
  return payloads;
}

// zlib inflating one payload into a 64 KiB buffer; gives the bytes produced.
inline long long inflateOne(const char* payload, size_t size) {
  static unsigned char out[1 << 16];
  long long total = 0;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return 0;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload));
  z.avail_in = static_cast<uInt>(size);
  int status;
  do {  // ends at the stream's end, or when damaged or cut short
    z.next_out = out;
    z.avail_out = sizeof out;
    status = inflate(&z, Z_NO_FLUSH);
    total += static_cast<long long>(sizeof out - z.avail_out);
  } while (status == Z_OK);
  inflateEnd(&z);
  return total;
}

inline long long inflateAll(const std::vector<std::string>& payloads) {
  long long total = 0;
  for (const std::string& payload : payloads) total += inflateOne(payload.data(), payload.size());
  return total;
}

}  // namespace xrefbench
