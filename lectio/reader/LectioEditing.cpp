// Lectio::CLectio's editing calls: they forward to the writer through the editing bridge.
#include <lectio/Lectio.h>

#include <pictor/IRenderer.h>
#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/NativePath.h>
#include <tessel/SystemPath.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "core/GString.h"
#include "core/PdfObject.h"
#include "core/Stream.h"
#include "core/WStringToGString.h"
#include "document/PdfDocument.h"
#include "reader/DeletedPageLeads.h"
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
// behind them, as it would be behind the loaded file. The copy goes through a temporary file
// renamed over path, so a path that is the loaded file after all is never emptied while read.
bool copyDocumentBytes(PdfDocument* doc, const std::wstring& path) {
  NSFile::CFileReplacement replacement(path);
  if (replacement.Status() != NSFile::EFileReplace::Done) return false;
  PdfObject none;
  none.initNull();
  const std::unique_ptr<BaseStream> whole(doc->getBaseStream()->makeSubStream(0, false, 0, &none));
  if (!whole) return false;
  whole->reset();
  bool written = true;
  char block[65536];
  for (int n; written && (n = whole->readBlock(block, sizeof block)) > 0;)
    written = replacement.Write(block, static_cast<size_t>(n));
  whole->close();
  return written && replacement.Commit() == NSFile::EFileReplace::Done;
}

// Empty (which names no file) for a path holding a NUL.
std::filesystem::path nativePath(const std::wstring& path) {
  std::string native;
  return NSFile::ToNativePath(path, native) ? std::filesystem::path(native)
                                            : std::filesystem::path();
}

}  // namespace

bool CLectioPrivate::isLoadedFile(const std::wstring& path) const {
  using NSFile::CUtf8Converter;
  if (CUtf8Converter::GetUtf8StringFromUnicode(path) ==
      CUtf8Converter::GetUtf8StringFromUnicode(sourcePath))
    return true;
  if (NSSystemPath::NormalizePath(path) == NSSystemPath::NormalizePath(sourcePath)) return true;
  // Another spelling of the same file (relative and absolute, a symbolic or a hard link).
  std::error_code error;
  return !sourcePath.empty() &&
         std::filesystem::equivalent(nativePath(path), nativePath(sourcePath), error) && !error;
}

bool CLectio::EditPdf(IRenderer* renderer, const std::wstring& path,
                      const std::wstring& password) try {
  CLectioPrivate* p = m_pInternal;
  long type = 0;
  if (!renderer || p->drawing || renderer->get_Type(&type) != 0 || type != c_nPDFWriter ||
      !p->document)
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
  p->deletedPages.clear();
  return StartEditing(p->document.get(), *p->editingWriter, path, password);
} catch (...) {
  return false;
}

bool CLectio::EditPage(int page) try {
  CLectioPrivate* p = m_pInternal;
  if (!p->editingWriter || !p->document || p->drawing) return false;
  return EditPageThrough(p->document.get(), *p->editingWriter, page);
} catch (...) {
  return false;
}

bool CLectio::AddPage(int page) try {
  CLectioPrivate* p = m_pInternal;
  return p->editingWriter && p->document && !p->drawing && p->editingWriter->AddPage(page);
} catch (...) {
  return false;
}

bool CLectio::DeletePage(int page) try {
  CLectioPrivate* p = m_pInternal;
  if (!p->editingWriter || !p->document || p->drawing) return false;
  return DeletePageThrough(*p->editingWriter, page, &p->deletedPages);
} catch (...) {
  return false;
}

bool CLectio::EditClose(const std::wstring& password) try {
  CLectioPrivate* p = m_pInternal;
  if (!p->editingWriter || !p->document || p->drawing) return false;
  // Asked before the close: the writer forgets its path once the update is written.
  const std::wstring destination = p->editingWriter->GetEditPdfPath();
  // Asked before the close too: the writer renames a new file over the destination, which
  // then is another file than the loaded one when the two names were hard links.
  const bool inPlace = p->isLoadedFile(destination);
  HandOverLeadsToDeletedPages(p->document->getXRef(), *p->editingWriter, p->deletedPages);
  const bool written = CloseEditing(p->document.get(), *p->editingWriter);
  if (!inPlace) return written;
  // The file was replaced whole: read the new one, and load its fonts afresh. Without a
  // password here, an encrypted file is read with the one the edit opened it with.
  const bool reopened =
      reopen(p->document.get(), false, password.empty() ? p->editingPassword : password);
  p->fontList.Clear();
  p->images.Clear();
  const long size = NSFile::CFileBinary::GetFileSize(p->sourcePath);
  if (size >= 0) p->fileSize = size;
  return written && reopened;
} catch (...) {
  return false;
}

}  // namespace Lectio
