// A whole PDF file from object bodies: object k is the k-th body (from 1), the
// cross-reference table is exact and the trailer's Root is object 1.
#ifndef LECTIO_CONTENT_TESTS_MINIMAL_PDF_H
#define LECTIO_CONTENT_TESTS_MINIMAL_PDF_H

#include <cstdio>
#include <string>
#include <vector>

namespace contenttest {

// A stream object's body: the dictionary's entries (without Length) and the bytes.
inline std::string streamObject(const std::string& entries, const std::string& bytes) {
  return "<<" + entries + " /Length " + std::to_string(bytes.size()) + ">>\nstream\n" + bytes +
         "\nendstream";
}

inline std::string minimalPdf(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<</Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R>>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace contenttest

#endif  // LECTIO_CONTENT_TESTS_MINIMAL_PDF_H
