// Writing the document: header, objects, cross-reference data and trailer, and the safe
// replacement of the caller's file.
#include "document/Document.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include <tessel/FileReplace.h>
#include <tessel/StringExt.h>
#include <win/FileChangeLock.h>

#include "document/Catalog.h"
#include "document/EncryptDict.h"
#include "document/Info.h"
#include "objects/Encrypt.h"
#include "objects/FileStream.h"
#include "objects/Objects.h"
#include "objects/Stream.h"
#include "objects/Xref.h"

namespace Scribo {

namespace fs = std::filesystem;

bool CDocument::SetDocumentID(const std::wstring& id) {
  for (const wchar_t c : id) {
    const uint32_t unit = uint32_t(c);
    // A line end would end the comment and let the rest become PDF syntax; a NUL or a
    // blank ends the text readers take; a surrogate has no UTF-8 form.
    if (unit == 0 || unit == '\r' || unit == '\n' || unit == '\t' || unit == ' ' ||
        (unit >= 0xD800 && unit <= 0xDFFF) || unit > 0x10FFFF)
      return false;
  }
  if (NSStringExt::WideToUtf8(id).size() > kDocumentIdMax) return false;
  m_wsDocumentID = id;
  return true;
}

bool CDocument::SaveToStream(CStream* stream) {
  if (!stream || !m_pLastXref || m_bProtectionRefused) return false;
  FlushJbig2Global();
  CEncrypt* encrypt = nullptr;
  if (m_bEncrypted) {
    if (!PrepareEncryption()) return false;
    encrypt = m_pEncryptDict->GetEncrypt();
  }
  const char* header = m_bPDFA ? "%PDF-1.4\r%\xCD\xCA\xD2\xA9\r" : "%PDF-1.7\r%\xCD\xCA\xD2\xA9\r";
  stream->WriteStr(header);
  if (!m_wsDocumentID.empty()) {
    stream->WriteStr("%DocumentID ");
    stream->WriteStr(NSStringExt::WideToUtf8(m_wsDocumentID));
    stream->WriteChar('\r');
  }
  CDictObject* trailer = GetTrailer();
  if (trailer && m_pCatalog) trailer->Add("Root", m_pCatalog);
  if (trailer && m_pInfo) trailer->Add("Info", m_pInfo);
  m_pLastXref->WriteToStream(stream, encrypt, m_bXrefStream);
  return !encrypt || !encrypt->Failed();
}

bool CDocument::SaveToFile(const std::wstring& path, bool create) {
  // The one place a save meets memory exhaustion: the caller gets false, never an exception.
  try {
    return WriteFile(path, create);
  } catch (const std::exception&) {
    return false;
  }
}

bool CDocument::WriteFile(const std::wstring& path, bool create) {
  if (!m_pLastXref || path.empty()) return false;
  if (!create) {
    // The file is read, appended to and signed in place: another instance's change of it waits.
    const KelFileChangeLock lock(path, KelFileChangeLock::EKind::File);
    if (!lock.Held()) return false;
    CFileStream file;
    if (!file.OpenFile(path, false)) return false;
    const int64_t originalSize = file.Tell();
    const bool written = SaveToStream(&file);
    file.Close();
    if (written && !file.Failed() && SignAll(path, m_pLastXref->GetWrittenNextId(), m_bXrefStream))
      return true;
    // A failed append is cut off again, so the file stays what it was before.
    std::error_code error;
    fs::resize_file(fs::path(NSStringExt::WideToUtf8(path)), static_cast<uintmax_t>(originalSize),
                    error);
    return false;
  }

  const NSFile::EFileReplace replaced =
      NSFile::ReplaceFileWith(path, [this](const std::wstring& temporary) {
        CFileStream file;
        if (!file.OpenFile(temporary, true)) return false;
        const bool written = SaveToStream(&file);
        file.Close();
        // Signed in the temporary file, so a signature that does not fit leaves the caller's
        // file as it was.
        return written && !file.Failed() &&
               SignAll(temporary, m_pLastXref->GetWrittenNextId(), m_bXrefStream);
      });
  return replaced == NSFile::EFileReplace::Done;
}

}  // namespace Scribo
