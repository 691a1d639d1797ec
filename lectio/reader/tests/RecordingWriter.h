// A stand-in for the writer that records what the editing bridge hands it.
// Owner: the test that makes it; one thread; never fails.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "reader/EditingWriter.h"

namespace readertest {

// Records what the bridge hands the writer.
class RecordingWriter : public Lectio::EditingWriter {
 public:
  bool EditPdf(const std::wstring& path, int lastXRefOffset, int objectCount,
               const std::wstring& catalog, int catalogNumber, const std::wstring& encrypt,
               const std::wstring& password, int algorithm, int signatureNumber) override {
    // Filled by position, so the order here must match the members of Start; swapping two
    // neighbours of the same type would still compile. A second call replaces the whole record but
    // leaves the lists below as they were.
    started = {path, lastXRefOffset, objectCount, catalog, catalogNumber, encrypt, password,
               algorithm, signatureNumber};
    return true;
  }
  void CreatePageTree(const std::wstring& node, int number) override {
    trees.push_back(node);
    treeNumbers.push_back(number);
  }
  // Gives the same pair for every page index; a test sets pageRef beforehand to choose the answer.
  std::pair<int, int> GetPageRef(int) override { return pageRef; }
  bool EditPage(const std::wstring& page, int number) override {
    editedPage = page;
    // The page is recorded even when the answer is false: number 0 gives false, 1 gives true.
    return number > 0;
  }
  bool AddPage(int) override { return true; }
  bool DeletePage(int) override { return true; }
  void ReserveFieldName(const std::wstring& name) override { fieldNames.push_back(name); }
  bool EditObject(const std::wstring& object, int) override {
    editedObjects.push_back(object);
    return true;
  }
  // Empty until EditPdf has been called.
  std::wstring GetEditPdfPath() override { return started.path; }
  bool EditClose(const std::wstring& trailerText, const std::wstring& infoText) override {
    trailer = trailerText;
    info = infoText;
    return true;
  }

  struct Start {
    std::wstring path;
    int offset = 0, objectCount = 0;
    std::wstring catalog;
    int catalogNumber = 0;
    std::wstring encrypt, password;
    int algorithm = -2, signature = -1;
  } started;
  // Runs parallel to treeNumbers: entry i of both comes from the same CreatePageTree call.
  std::vector<std::wstring> trees;
  std::vector<int> treeNumbers;
  std::pair<int, int> pageRef{0, 0};
  // Each holds only the latest call's text, while the vectors keep every call in order.
  std::wstring editedPage, trailer, info;
  std::vector<std::wstring> editedObjects, fieldNames;
};

}  // namespace readertest
