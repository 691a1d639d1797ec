// Helpers of the document tests: small PDFs written from object bodies, opened
// from memory or from a file, with the reports they make.
#ifndef LECTIO_DOCUMENT_TESTS_DOCUMENTTESTSUPPORT_H
#define LECTIO_DOCUMENT_TESTS_DOCUMENTTESTSUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "document/PdfDocument.h"

namespace doctest {

// A PDF whose object n is objects[n - 1], with a correct cross-reference table
// and the trailer "/Root 1 0 R" plus trailerExtra.
std::string buildPdf(const std::vector<std::string>& objects, const std::string& trailerExtra = "");

// The same objects packed into object streams of at most perStream objects each, with a
// cross-reference stream (no filters), so that a fetch goes through an object stream.
std::string buildPdfWithObjectStreams(const std::vector<std::string>& objects, size_t perStream);

// The usual start of a test document: the catalog (object 1, with catalogExtra)
// over the page tree root (object 2, the body given).
std::vector<std::string> catalogAndPages(const std::string& pagesBody,
                                         const std::string& catalogExtra = "");

// A document over bytes (kept alive by the holder) and the reports it made.
struct OpenedDocument {
  std::string bytes;
  std::unique_ptr<PdfDocument> doc;
  std::string reports;
};
std::unique_ptr<OpenedDocument> openBytes(const std::string& bytes, const char* userPassword = nullptr);
std::unique_ptr<OpenedDocument> openFile(const std::string& path, const char* userPassword = nullptr);

}  // namespace doctest

#endif  // LECTIO_DOCUMENT_TESTS_DOCUMENTTESTSUPPORT_H
