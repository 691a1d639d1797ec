/*
 * Assembles PDF files in memory from object bodies, with the byte offsets worked out, and opens
 * bytes or files while keeping what the opening writes to stderr. Bodies are numbered from 1 in
 * list order, and both builders name object 1 as the root, so the catalog must come first; the
 * pages object that it points to must be second.
 */
#include "document/tests/DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "core/GString.h"
#include "core/MemStream.h"
#include "core/PdfObject.h"

namespace doctest {

std::string buildPdf(const std::vector<std::string>& objects, const std::string& trailerExtra) {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  // The table has one entry more than there are objects, because entry 0 is the head of the free
  // list.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    // Each entry must be exactly 20 bytes, counting the space before the newline, since readers
    // find an entry by multiplying.
    snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " +
         trailerExtra + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// Packs perStream bodies, which must not be 0, into each uncompressed object stream. Five bodies
// at two per stream give streams 6 to 8 and cross-reference stream 9; body 5 is then index 0 of
// stream 8. Bodies that are streams themselves may not be packed this way.
std::string buildPdfWithObjectStreams(const std::vector<std::string>& objects, size_t perStream) {
  std::string out = "%PDF-1.7\n";
  const size_t count = objects.size();
  const size_t streams = (count + perStream - 1) / perStream;
  const size_t xrefNumber = count + streams + 1;
  std::vector<size_t> streamOffsets;
  for (size_t s = 0; s < streams; ++s) {
    std::string header, body;
    const size_t first = s * perStream, last = std::min(count, first + perStream);
    for (size_t i = first; i < last; ++i) {
      // Offsets count from the start of the body part, which is why /First is the header's length.
      header += std::to_string(i + 1) + " " + std::to_string(body.size()) + " ";
      body += objects[i] + "\n";
    }
    streamOffsets.push_back(out.size());
    out += std::to_string(count + s + 1) + " 0 obj\n<< /Type /ObjStm /N " +
           std::to_string(last - first) + " /First " + std::to_string(header.size()) +
           " /Length " + std::to_string(header.size() + body.size()) + " >>\nstream\n" +
           header + body + "\nendstream\nendobj\n";
  }
  std::string rows;
  // Writes 7 bytes, high byte first, to match /W [1 4 2].
  auto row = [&rows](int type, size_t field2, int field3) {
    rows += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>(field2 >> shift & 0xff);
    rows += static_cast<char>(field3 >> 8 & 0xff);
    rows += static_cast<char>(field3 & 0xff);
  };
  // Rows must follow object numbers: 0, the bodies, the object streams, then the cross-reference
  // stream itself.
  row(0, 0, 65535);
  for (size_t i = 0; i < count; ++i) row(2, count + i / perStream + 1, static_cast<int>(i % perStream));
  for (size_t offset : streamOffsets) row(1, offset, 0);
  const size_t xref = out.size();
  row(1, xref, 0);
  out += std::to_string(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " +
         std::to_string(xrefNumber + 1) + " /W [1 4 2] /Root 1 0 R /Length " +
         std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
  out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::vector<std::string> catalogAndPages(const std::string& pagesBody,
                                         const std::string& catalogExtra) {
  return {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>", pagesBody};
}

namespace {

// Keeps no password (null) distinct from an empty one.
std::unique_ptr<GString> maybeString(const char* s) {
  return std::unique_ptr<GString>(s ? new GString(s) : nullptr);
}

}  // namespace

std::unique_ptr<OpenedDocument> openBytes(const std::string& bytes, const char* userPassword) {
  auto opened = std::make_unique<OpenedDocument>();
  opened->bytes = bytes;
  PdfObject noDict;
  noDict.initNull();
  // Points at the copy held in the result, so the caller's string may go away.
  auto* stream = new MemStream(opened->bytes.data(), 0,
                               static_cast<unsigned>(opened->bytes.size()), &noDict);
  auto user = maybeString(userPassword);
  testing::internal::CaptureStderr();
  opened->doc = std::make_unique<PdfDocument>(stream, nullptr, user.get());
  opened->reports = testing::internal::GetCapturedStderr();
  return opened;
}

// Success is not checked; callers must ask the document.
std::unique_ptr<OpenedDocument> openFile(const std::string& path, const char* userPassword) {
  auto opened = std::make_unique<OpenedDocument>();
  GString name(path.c_str());
  auto user = maybeString(userPassword);
  testing::internal::CaptureStderr();
  opened->doc = std::make_unique<PdfDocument>(&name, nullptr, user.get());
  opened->reports = testing::internal::GetCapturedStderr();
  return opened;
}

}  // namespace doctest
