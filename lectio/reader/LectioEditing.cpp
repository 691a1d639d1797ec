// Lectio::CLectio's editing calls: they forward to the writer through the editing bridge.
#include <lectio/Lectio.h>

#include <pictor/IRenderer.h>
#include <tessel/File.h>
#include <tessel/SystemPath.h>

#include <memory>

#include "core/GString.h"
#include "core/PdfObject.h"
#include "core/Stream.h"
#include "core/WStringToGString.h"
#include "document/PdfDocument.h"
#include "reader/EditingBridge.h"
#include "reader/LectioPrivate.h"

namespace Lectio {

namespace {

// Reopens the loaded file read-write (writable) or read-only with the password.
bool reopen(PdfDocument* doc, bool writable, const std::wstring& password) {
  const std::unique_ptr<GString> pw(WStringToGString(password));
  return doc->reopenForUpdate(writable, pw.get(), pw.get());
}

// The loaded document's bytes, whole, into path: an update into another file is appended
// behind them, as it would be behind the loaded file.
bool copyDocumentBytes(PdfDocument* doc, const std::wstring& path) {
  NSFile::CFileBinary file;
  if (!file.CreateFileW(path)) return false;
  PdfObject none;
  none.initNull();
  const std::unique_ptr<BaseStream> whole(doc->getBaseStream()->makeSubStream(0, false, 0, &none));
  if (!whole) return false;
  whole->reset();
  bool written = true;
  char block[65536];
  for (int n; written && (n = whole->readBlock(block, sizeof block)) > 0;)
    written = file.WriteFile(block, static_cast<unsigned long>(n));
  whole->close();
  file.CloseFile();
  return written;
}

}  // namespace

bool CLectioPrivate::isLoadedFile(const std::wstring& path) const {
  using NSFile::CUtf8Converter;
  if (CUtf8Converter::GetUtf8StringFromUnicode(path) ==
      CUtf8Converter::GetUtf8StringFromUnicode(sourcePath))
    return true;
  return NSSystemPath::NormalizePath(path) == NSSystemPath::NormalizePath(sourcePath);
}

bool CLectio::EditPdf(IRenderer* renderer, const std::wstring& path,
                      const std::wstring& password) {
  CLectioPrivate* p = m_pInternal;
  long type = 0;
  if (!renderer || renderer->get_Type(&type) != 0 || type != c_nPDFWriter || !p->document)
    return false;
  if (p->isLoadedFile(path)) {
    if (!reopen(p->document.get(), true, password)) return false;
  } else if (!copyDocumentBytes(p->document.get(), path)) {
    return false;
  }
  p->editingRenderer = NSPictor::GrObjectShare(renderer);
  p->editingWriter = EditingWriterFor(renderer);
  if (!p->editingWriter) return false;
  p->editingPassword = password;
  return StartEditing(p->document.get(), *p->editingWriter, path, password);
}

bool CLectio::EditPage(int page) {
  CLectioPrivate* p = m_pInternal;
  if (!p->editingWriter || !p->document) return false;
  return EditPageThrough(p->document.get(), *p->editingWriter, page);
}

bool CLectio::AddPage(int page) {
  CLectioPrivate* p = m_pInternal;
  return p->editingWriter && p->document && p->editingWriter->AddPage(page);
}

bool CLectio::DeletePage(int page) {
  CLectioPrivate* p = m_pInternal;
  return p->editingWriter && p->document && p->editingWriter->DeletePage(page);
}

bool CLectio::EditClose(const std::wstring& password) {
  CLectioPrivate* p = m_pInternal;
  if (!p->editingWriter || !p->document) return false;
  // Asked before the close: the writer forgets its path once the update is written.
  const std::wstring destination = p->editingWriter->GetEditPdfPath();
  const bool written = CloseEditing(p->document.get(), *p->editingWriter);
  if (!p->isLoadedFile(destination)) return written;
  // The file was replaced whole: read the new one, and load its fonts afresh. Without a
  // password here, an encrypted file is read with the one the edit opened it with.
  const bool reopened =
      reopen(p->document.get(), false, password.empty() ? p->editingPassword : password);
  p->fontList.Clear();
  p->images.Clear();
  const long size = NSFile::CFileBinary::GetFileSize(p->sourcePath);
  if (size >= 0) p->fileSize = size;
  return written && reopened;
}

}  // namespace Lectio
