// The writer's editing entry points as the editing bridge calls them: Scribo's
// CPdfRenderer appends one incremental update behind an existing file, rebuilding
// each object the reader hands it as PdfObjectXml text.
//
// Owner: EditingWriterFor's answer belongs to the caller; the renderer it wraps stays
// the caller's. Thread: the reader's. Failure: the answers below.
#ifndef LECTIO_READER_EDITINGWRITER_H
#define LECTIO_READER_EDITINGWRITER_H

#include <memory>
#include <string>
#include <utility>

class IRenderer;

namespace Lectio {

class EditingWriter {
 public:
  virtual ~EditingWriter() = default;

  // objectCount: the last used object number + 1; encrypt: empty when not encrypted;
  // algorithm: -1 none, 0 RC4, 1 AES-128, 2 AES-256. True when the update started.
  virtual bool EditPdf(const std::wstring& path, int lastXRefOffset, int objectCount,
                       const std::wstring& catalog, int catalogNumber,
                       const std::wstring& encrypt, const std::wstring& password,
                       int algorithm, int signatureNumber) = 0;
  virtual void CreatePageTree(const std::wstring& node, int number) = 0;
  // Object number and generation of a page; number 0 when there is none.
  virtual std::pair<int, int> GetPageRef(int page) = 0;
  virtual bool EditPage(const std::wstring& page, int number) = 0;
  virtual bool AddPage(int page) = 0;
  virtual bool DeletePage(int page) = 0;
  // A root field name of the file, which new fields must not repeat.
  virtual void ReserveFieldName(const std::wstring& name) = 0;
  // Another of the file's dictionaries or arrays at its own number; the writer takes the
  // destinations to deleted pages off it.
  virtual bool EditObject(const std::wstring& object, int number) = 0;
  virtual std::wstring GetEditPdfPath() = 0;
  // info: empty when the document has none. True when the update was written.
  virtual bool EditClose(const std::wstring& trailer, const std::wstring& info) = 0;
};

// The editing entry points of Scribo's CPdfRenderer (get_Type 1); null for any other
// renderer.
std::unique_ptr<EditingWriter> EditingWriterFor(IRenderer* renderer);

}  // namespace Lectio

#endif  // LECTIO_READER_EDITINGWRITER_H
