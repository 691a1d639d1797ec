#include "document/tests/DocumentTestSupport.h"

#include <gtest/gtest.h>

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
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " +
         trailerExtra + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::vector<std::string> catalogAndPages(const std::string& pagesBody,
                                         const std::string& catalogExtra) {
  return {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>", pagesBody};
}

namespace {

std::unique_ptr<GString> maybeString(const char* s) {
  return std::unique_ptr<GString>(s ? new GString(s) : nullptr);
}

}  // namespace

std::unique_ptr<OpenedDocument> openBytes(const std::string& bytes, const char* userPassword) {
  auto opened = std::make_unique<OpenedDocument>();
  opened->bytes = bytes;
  PdfObject noDict;
  noDict.initNull();
  auto* stream = new MemStream(opened->bytes.data(), 0,
                               static_cast<unsigned>(opened->bytes.size()), &noDict);
  auto user = maybeString(userPassword);
  testing::internal::CaptureStderr();
  opened->doc = std::make_unique<PdfDocument>(stream, nullptr, user.get());
  opened->reports = testing::internal::GetCapturedStderr();
  return opened;
}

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
