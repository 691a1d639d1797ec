/*
 * Lets editing code drive a CPdfRenderer through the EditingWriter interface. EditingWriterFor
 * checks the renderer it is given and wraps it in an adapter whose methods pass arguments and
 * results through unchanged. The adapter holds no state but the renderer pointer, so any order the
 * editing steps need is left to the caller and the renderer.
 */
#include "reader/EditingWriter.h"

#include <scribo/PdfRenderer.h>

namespace Lectio {

namespace {

// Forwards each step to the renderer's own editing operations.
class ScriboEditingWriter : public EditingWriter {
 public:
  // The pointer is borrowed: destroying the writer leaves the renderer alone, and the renderer
  // must outlive the writer.
  explicit ScriboEditingWriter(CPdfRenderer* renderer) : m_renderer(renderer) {}

  bool EditPdf(const std::wstring& path, int lastXRefOffset, int objectCount,
               const std::wstring& catalog, int catalogNumber, const std::wstring& encrypt,
               const std::wstring& password, int algorithm, int signatureNumber) override {
    return m_renderer->EditPdf(path, lastXRefOffset, objectCount, catalog, catalogNumber,
                               encrypt, password, algorithm, signatureNumber);
  }
  void CreatePageTree(const std::wstring& node, int number) override {
    m_renderer->CreatePageTree(node, number);
  }
  std::pair<int, int> GetPageRef(int page) override { return m_renderer->GetPageRef(page); }
  bool EditPage(const std::wstring& page, int number) override {
    return m_renderer->EditPage(page, number);
  }
  bool AddPage(int page) override { return m_renderer->AddPage(page); }
  bool DeletePage(int page) override { return m_renderer->DeletePage(page); }
  void ReserveFieldName(const std::wstring& name) override { m_renderer->ReserveFieldName(name); }
  bool EditObject(const std::wstring& object, int number) override {
    return m_renderer->EditObject(object, number);
  }
  std::wstring GetEditPdfPath() override { return m_renderer->GetEditPdfPath(); }
  bool EditClose(const std::wstring& trailer, const std::wstring& info) override {
    return m_renderer->EditClose(trailer, info);
  }

 private:
  CPdfRenderer* m_renderer;  // the caller's; the reader holds a reference while editing
};

}  // namespace

std::unique_ptr<EditingWriter> EditingWriterFor(IRenderer* renderer) {
  long type = 0;
  // The null test must come first, as get_Type is called through the pointer; a nonzero result
  // from it counts as not a PDF writer, whatever type holds.
  if (!renderer || renderer->get_Type(&type) != 0 || type != c_nPDFWriter) return nullptr;
  // Another renderer may claim the type; only Scribo's own class has the operations.
  auto* pdf = dynamic_cast<CPdfRenderer*>(renderer);
  if (!pdf) return nullptr;
  return std::make_unique<ScriboEditingWriter>(pdf);
}

}  // namespace Lectio
